import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '../../core/testing/fakeFetch';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../framework/test/fakeShell';
import { ScreenSourcePicker, type ScreenSourcePickerProps } from './ScreenSourcePicker';
import { captureSourcesOf, type CaptureSource } from './screenSources';

const JPEG = 'data:image/jpeg;base64,/9j/4AAQ';

const source = (patch: Partial<CaptureSource> & Pick<CaptureSource, 'id' | 'kind'>): CaptureSource => ({
  title: patch.kind === 'screen' ? `Экран ${patch.id}` : `Окно ${patch.id}`,
  app_name: '',
  thumbnail: JPEG,
  is_primary: false,
  ...patch,
});

const TWO_SCREENS_AND_WINDOWS = [
  source({ id: 11, kind: 'screen', title: 'Экран 1' }),
  source({ id: 12, kind: 'screen', title: 'Экран 2', is_primary: true }),
  source({ id: 501, kind: 'window', title: 'Отчёт — Редактор', app_name: 'editor' }),
  source({ id: 502, kind: 'window', title: '  Терминал  ', thumbnail: null }),
];

let shell: FakeShell;
let list: unknown;
let props: ScreenSourcePickerProps;

const tile = (name: RegExp | string) => screen.getByRole<HTMLButtonElement>('button', { name });
const startButton = () => screen.getByRole<HTMLButtonElement>('button', { name: 'Начать показ' });
const tab = (name: string | RegExp) => screen.getByRole('tab', { name });

async function open(patch: Partial<ScreenSourcePickerProps> = {}) {
  props = {
    quality: 'auto',
    fps: 30,
    audio: true,
    onQualityChange: vi.fn(),
    onFpsChange: vi.fn(),
    onAudioChange: vi.fn(),
    onClose: vi.fn(),
    onShare: vi.fn(),
    ...patch,
  };
  const view = render(<ScreenSourcePicker {...props} />);
  await vi.waitFor(() => expect(screen.queryByText('Собираю превью источников…')).toBeNull());
  return view;
}

beforeEach(() => {
  shell = installFakeShell();
  list = TWO_SCREENS_AND_WINDOWS;
  shell.answers.set('list_capture_sources', () => list);
});
afterEach(() => {
  cleanup();
  removeFakeShell();
});

describe("the shell's list", () => {
  it('keeps capture sources only, and previews only as JPEG data', () => {
    expect(
      captureSourcesOf([
        { id: 1, kind: 'screen', title: 'Весь экран', app_name: '', thumbnail: JPEG, is_primary: true },
        { id: 2, kind: 'window', title: 'a', app_name: 'b', thumbnail: 'https://evil.test/x.jpg', is_primary: false },
        { id: -1, kind: 'window', title: 'bad id' },
        { id: 3.5, kind: 'screen' },
        { id: 4, kind: 'tab' },
        null,
      ]),
    ).toEqual([
      { id: 1, kind: 'screen', title: 'Весь экран', app_name: '', thumbnail: JPEG, is_primary: true },
      { id: 2, kind: 'window', title: 'a', app_name: 'b', thumbnail: null, is_primary: false },
    ]);
    expect(captureSourcesOf({ error: 'x' })).toEqual([]);
  });
});

describe('the picker', () => {
  it('lists both monitors, selects the primary one and offers the other disabled', async () => {
    await open();
    expect(shell.calls[0]).toEqual({ command: 'list_capture_sources', args: {} });
    expect(tab(/Экраны/).getAttribute('aria-selected')).toBe('true');
    const primary = tile('Экран 2');
    const other = tile('Экран 1');
    expect(primary.classList.contains('is-selected')).toBe(true);
    expect([other.disabled, other.title]).toEqual([true, 'Выбор дополнительного монитора появится позже']);
    expect([primary.disabled, primary.title]).toEqual([false, 'Экран 2']);
    expect(startButton().disabled).toBe(false);
  });

  it('shows windows under their own tab with the application name and a stand-in for a missing preview', async () => {
    await open();
    fireEvent.click(tab(/Окна/));
    const editor = tile(/Отчёт/);
    expect(within(editor).getByText('editor').tagName).toBe('STRONG');
    expect(editor.querySelector('img')?.getAttribute('src')).toBe(JPEG);
    const terminal = tile(/Терминал/);
    expect(terminal.querySelector('img')).toBeNull();
    expect(terminal.querySelector('svg')).not.toBeNull();
    expect(terminal.title).toBe('  Терминал  ');
  });

  it('says so when no window is offered', async () => {
    list = TWO_SCREENS_AND_WINDOWS.filter((s) => s.kind === 'screen');
    await open();
    fireEvent.click(tab(/Окна/));
    expect(screen.getByText('Нет доступных источников.')).toBeTruthy();
  });

  it('keeps a screen chosen on the windows tab and starts it with the stored settings', async () => {
    await open({ quality: '1440p', fps: 60, audio: false });
    fireEvent.click(tab(/Окна/));
    expect(startButton().disabled).toBe(false);
    fireEvent.click(startButton());
    expect(props.onShare).toHaveBeenCalledWith(
      { kind: 'screen', screenId: 12 },
      { quality: '1440p', fps: 60, audio: false },
    );
  });

  it('starts a chosen window by its id', async () => {
    await open();
    fireEvent.click(tab(/Окна/));
    fireEvent.click(tile(/Терминал/));
    fireEvent.click(startButton());
    expect(props.onShare).toHaveBeenCalledWith({ kind: 'window', windowId: 502 }, expect.anything());
  });

  it('cannot start without a selection', async () => {
    list = [source({ id: 11, kind: 'screen' }), source({ id: 501, kind: 'window' })];
    await open();
    expect(startButton().disabled).toBe(true);
  });

  it("leaves other programs' window titles alone while windows are chosen, refreshed and the dialog closes", async () => {
    const view = await open();
    fireEvent.click(tab(/Окна/));
    fireEvent.click(tile(/Отчёт/));
    fireEvent.click(tile(/Терминал/));
    fireEvent.click(screen.getByRole('button', { name: 'Обновить список' }));
    await screen.findByRole('button', { name: /Терминал/ });
    fireEvent.click(tab(/Экраны/));
    fireEvent.click(tile('Экран 2'));
    view.unmount();
    await act(async () => undefined);
    expect(shell.calls.map((c) => c.command)).toEqual(['list_capture_sources', 'list_capture_sources']);
  });

  it('shows a failed list, and the refresh button tries again keeping the selection', async () => {
    shell.answers.set('list_capture_sources', () => {
      throw 'list_capture_sources not allowed';
    });
    await open();
    expect(screen.getByText('Не удалось получить список источников')).toBeTruthy();
    const again = deferred<unknown>();
    shell.answers.set('list_capture_sources', () => again.promise);
    fireEvent.click(screen.getByRole('button', { name: 'Обновить список' }));
    expect(screen.getByText('Собираю превью источников…')).toBeTruthy();
    await act(async () => again.resolve(TWO_SCREENS_AND_WINDOWS));
    expect(tile('Экран 2').classList.contains('is-selected')).toBe(true);

    fireEvent.click(tab(/Окна/));
    fireEvent.click(tile(/Отчёт/));
    shell.answers.set('list_capture_sources', () => TWO_SCREENS_AND_WINDOWS.slice(0, 2));
    fireEvent.click(screen.getByRole('button', { name: 'Обновить список' }));
    await screen.findByText('Нет доступных источников.');
    fireEvent.click(startButton());
    expect(props.onShare).toHaveBeenCalledWith({ kind: 'window', windowId: 501 }, expect.anything());
  });

  it('hands the settings row on: quality, frame rate as a number, system sound', async () => {
    await open();
    const [quality, fps] = screen.getAllByRole<HTMLSelectElement>('combobox');
    expect([...quality.options].map((o) => o.textContent)).toEqual(['Авто', '480p', '720p', '1080p']);
    expect([...fps.options].map((o) => o.textContent)).toEqual(['15', '30', '60']);
    fireEvent.change(quality, { target: { value: '720p' } });
    fireEvent.change(fps, { target: { value: '60' } });
    fireEvent.click(screen.getByRole('checkbox', { name: /Звук системы/ }));
    expect(props.onQualityChange).toHaveBeenCalledWith('720p');
    expect(props.onFpsChange).toHaveBeenCalledWith(60);
    expect(props.onAudioChange).toHaveBeenCalledWith(false);
  });

  it('closes from the backdrop and the close button, not from a click inside', async () => {
    await open();
    fireEvent.click(screen.getByRole('dialog'));
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    fireEvent.click(document.querySelector('.welcome-dialog-backdrop')!);
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });
});
