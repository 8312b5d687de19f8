import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import { setNotice, useNoticeStore } from '../notices';
import { CHUNK_LOAD_FAILED, lazyAction, lazyView, lazyWhile } from './lazyView';

afterEach(() => {
  cleanup();
  setNotice(null);
});

function Greeting({ name }: { name: string }) {
  return <p>Привет, {name}</p>;
}

/** A load that waits until the test lets it go, failing the first `failures` times. */
function gatedLoad(failures = 0) {
  const gates: { resolve: () => void; reject: () => void }[] = [];
  const load = vi.fn(
    () =>
      new Promise<typeof Greeting>((resolve, reject) => {
        const attempt = load.mock.calls.length;
        gates.push({
          resolve: () => (attempt <= failures ? reject(new Error('offline')) : resolve(Greeting)),
          reject: () => reject(new Error('offline')),
        });
      }),
  );
  const release = () => act(async () => gates.at(-1)!.resolve());
  return { load, release };
}

describe('lazyView', () => {
  it('draws its stand-in until the chunk arrives, then the view with its props; later draws are at once', async () => {
    const { load, release } = gatedLoad();
    const View = lazyView(load, <span>загрузка</span>);
    const { unmount } = render(<View name="Вера" />);
    expect(screen.getByText('загрузка')).toBeTruthy();
    await release();
    expect(screen.getByText('Привет, Вера')).toBeTruthy();
    unmount();
    render(<View name="Дима" />);
    expect(screen.getByText('Привет, Дима')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('shows the Russian error when the chunk cannot be fetched, and draws the view after a retry that works', async () => {
    const { load, release } = gatedLoad(1);
    const View = lazyView(load);
    render(<View name="Вера" />);
    await release();
    expect(screen.getByRole('alert').textContent).toContain(CHUNK_LOAD_FAILED);
    fireEvent.click(screen.getByRole('button', { name: 'Повторить' }));
    expect(screen.queryByRole('alert')).toBeNull();
    await release();
    expect(screen.getByText('Привет, Вера')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('fetches once for every view drawn while the chunk is on its way', async () => {
    const { load, release } = gatedLoad();
    const View = lazyView(load);
    render(
      <>
        <View name="А" />
        <View name="Б" />
      </>,
    );
    await release();
    expect(screen.getByText('Привет, А')).toBeTruthy();
    expect(screen.getByText('Привет, Б')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });
});

describe('lazyWhile', () => {
  it('fetches nothing while hidden and draws the view once shown', async () => {
    const { load, release } = gatedLoad();
    const shown = create(() => ({ on: false }));
    const useShown = () => shown((s) => s.on);
    const show = (on: boolean) => shown.setState({ on });
    const View = lazyWhile(useShown, load);
    render(<View name="Вера" />);
    expect(load).not.toHaveBeenCalled();
    act(() => show(true));
    await release();
    expect(screen.getByText('Привет, Вера')).toBeTruthy();
    act(() => show(false));
    expect(screen.queryByText('Привет, Вера')).toBeNull();
  });
});

describe('lazyAction', () => {
  it('calls the action with its arguments once its chunk has arrived', async () => {
    const action = vi.fn();
    await lazyAction<[string, number]>(async () => action)('канал', 2);
    expect(action).toHaveBeenCalledWith('канал', 2);
  });

  it('shows the Russian error as the notice when the chunk cannot be fetched, and tries again at the next call', async () => {
    const action = vi.fn();
    const load = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValue(action);
    const run = lazyAction<[]>(load);
    await run();
    expect(useNoticeStore.getState().notice).toBe(CHUNK_LOAD_FAILED);
    expect(action).not.toHaveBeenCalled();
    await run();
    expect(action).toHaveBeenCalledTimes(1);
  });
});
