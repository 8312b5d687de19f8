import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useState } from 'react';
import { ErrorBoundary, VIEW_FAILED } from './ErrorBoundary';
import { lazyWhileOpen } from './lazyView';
import { closeOverlay, openOverlay, overlayNow } from '../overlays';

declare module '../overlays' {
  interface OverlayKinds {
    boundaryProbe: string;
  }
}

afterEach(() => {
  cleanup();
  closeOverlay('boundaryProbe');
  vi.restoreAllMocks();
});

/** Draws its record's name; a record without one throws, as a view that trusted odd data would. */
function NameRow({ record }: { record: { name?: { first: string } } }) {
  return <p>{record.name!.first.toUpperCase()}</p>;
}

function Page({ record }: { record: { name?: { first: string } } }) {
  const [count, setCount] = useState(0);
  return (
    <>
      <ErrorBoundary name="chat">
        <NameRow record={record} />
      </ErrorBoundary>
      <button type="button" onClick={() => setCount((n) => n + 1)}>
        нажато {count}
      </button>
    </>
  );
}

describe('ErrorBoundary', () => {
  it('shows a short line in place of a view that throws; the rest of the window keeps working', () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(<Page record={{ name: undefined }} />);
    expect(screen.getByRole('alert').textContent).toContain(VIEW_FAILED);
    fireEvent.click(screen.getByText('нажато 0'));
    expect(screen.getByText('нажато 1')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Перезагрузить страницу' })).toBeTruthy();
    // The line names the view and the kind of error only: never the error's own text.
    const ours = log.mock.calls.map((c) => String(c[0])).filter((line) => line.startsWith('[view]'));
    expect(ours).toEqual(['[view] chat failed: TypeError']);
  });

  it('draws the view again on «Повторить», which works once its data does', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const record: { name?: { first: string } } = {};
    render(<Page record={record} />);
    record.name = { first: 'вера' };
    fireEvent.click(screen.getByRole('button', { name: 'Повторить' }));
    expect(screen.getByText('ВЕРА')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('offers to close an overlay that throws, and the next opening draws it afresh', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    let fail = true;
    function Probe() {
      if (fail) throw new Error('odd record');
      return <p>открыто</p>;
    }
    const Overlay = lazyWhileOpen(['boundaryProbe'], async () => Probe);
    render(<Overlay />);
    await act(async () => openOverlay('boundaryProbe', 'x'));
    await screen.findByRole('alert');
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    expect(overlayNow('boundaryProbe')).toBeUndefined();
    fail = false;
    await act(async () => openOverlay('boundaryProbe', 'y'));
    expect(await screen.findByText('открыто')).toBeTruthy();
  });
});
