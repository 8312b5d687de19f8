import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setNotice, useNoticeStore } from '../core/notices';
import { fakeFetch, flush, type Reply } from '../core/testing/fakeFetch';
import { installFakeShell, removeFakeShell, type FakeShell } from '../framework/test/fakeShell';
import { ShellOverlays, UpdatePill } from './ShellSide';
import { useShellStore } from './shellSideState';
import {
  checkWhatsNew,
  downloadPage,
  installUpdate,
  openReleaseNotes,
  probeForUpdate,
  startUpdateProbes,
  WHATS_NEW_SEEN_KEY,
} from './updates';
import { useVoiceStore } from '../voice/voiceSession';
import { splitNotes, WhatsNew } from './WhatsNew';
import { applyWhatsNewTheme, WhatsNewPage } from './WhatsNewPage';
import { closeAllOverlays, overlayNow } from '../core/overlays';

let shell: FakeShell;
const notice = () => useNoticeStore.getState().notice;
const update = { rid: 7, currentVersion: '0.2.56', version: '0.2.57', date: '', body: 'Папки' };

function manifest(reply: Reply | (() => Reply)) {
  return fakeFetch(() => (typeof reply === 'function' ? reply() : reply));
}

async function turns(n = 6) {
  for (let i = 0; i < n; i++) await act(flush);
}

beforeAll(async () => {
  await Promise.all([
    import('../framework/updater'),
    import('../framework/process'),
    import('../framework/webviewWindow'),
    import('../framework/window'),
  ]);
});

beforeEach(() => {
  setNotice(null);
  useShellStore.setState({
    clientVersion: '',
    availableUpdateVersion: null,
    updaterBusy: false,
  });
  closeAllOverlays();
  shell = installFakeShell();
  document.documentElement.removeAttribute('data-theme');
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the what's-new card", () => {
  it.each([
    ['Папки; звук ;; темы', ['Папки', 'звук', 'темы']],
    ['Одна строка без разделителя', ['Одна строка без разделителя']],
    ['Только одно;', ['Только одно']],
    ['  ;  ; ', []],
    ['', []],
  ])('splits %j into %j', (notes, items) => {
    expect(splitNotes(notes)).toEqual(items);
  });

  it.each([
    ['a; b; c', 'list', ['a', 'b', 'c']],
    ['  Только одно;', 'paragraph', ['  Только одно;']],
  ])('shows %j as a %s', (notes, form, texts) => {
    const close = vi.fn();
    render(<WhatsNew version="0.2.57" notes={notes} onClose={close} />);
    if (form === 'list')
      expect([...document.querySelectorAll('.whats-new-list li')].map((li) => li.textContent)).toEqual(texts);
    else {
      expect(document.querySelector('.whats-new-list')).toBeNull();
      expect(document.querySelector('.whats-new-text')?.textContent).toBe(texts[0]);
    }
    expect(screen.getByText('Версия 0.2.57')).toBeTruthy();
    fireEvent.click(document.querySelector('.whats-new')!);
    expect(close).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.gallery-backdrop')!);
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    fireEvent.click(screen.getByRole('button', { name: 'Понятно' }));
    expect(close).toHaveBeenCalledTimes(3);
  });

  it("stands alone on the what's-new page, with the theme of its query, and closes its window", async () => {
    window.history.replaceState(null, '', '/whatsnew.html?version=0.2.57&notes=a%3B+b&theme=light');
    applyWhatsNewTheme();
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    shell.answers.set('plugin:window|close', () => {
      throw 'refused';
    });
    const closeSpy = vi.spyOn(window, 'close').mockImplementation(() => {});
    render(<WhatsNewPage />);
    expect(document.querySelector('.whats-new-standalone .whats-new')).not.toBeNull();
    expect(document.querySelector('.gallery-backdrop')).toBeNull();
    expect([...document.querySelectorAll('.whats-new-list li')].map((li) => li.textContent)).toEqual(['a', 'b']);
    fireEvent.click(screen.getByRole('button', { name: 'Понятно' }));
    await vi.waitFor(() => expect(closeSpy).toHaveBeenCalled());
    expect(shell.calls.map((c) => c.command)).toEqual(['plugin:window|close']);
    document.documentElement.removeAttribute('data-theme');
    window.history.replaceState(null, '', '/');
    applyWhatsNewTheme();
    expect(document.documentElement.getAttribute('data-theme')).toBeNull();
  });
});

describe('the start-up check', () => {
  const windowCalls = () => shell.calls.filter((c) => c.command === 'plugin:webview|create_webview_window');

  it.each([
    ['the manifest names the running version', { json: { version: '0.2.56', notes: 'Папки; звук' } }, 'Папки; звук'],
    ['the manifest names no version', { json: { notes: 'Без версии' } }, 'Без версии'],
    ['a newer version is out', { json: { version: '0.2.57', notes: 'Чужие' } }, 'Клиент обновлён до версии 0.2.56.'],
    ['the manifest fails', { status: 500 }, 'Клиент обновлён до версии 0.2.56.'],
    ['the manifest is not JSON', { text: '<html>' }, 'Клиент обновлён до версии 0.2.56.'],
  ])('%s: opens the window once with its notes after 1.5 s', async (_name, reply, notes) => {
    vi.useFakeTimers();
    const { calls } = manifest(reply as Reply);
    shell.answers.set('plugin:webview|create_webview_window', () => null);
    document.documentElement.setAttribute('data-theme', 'light');
    checkWhatsNew('0.2.56');
    await vi.advanceTimersByTimeAsync(1499);
    expect(calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    vi.useRealTimers();
    await turns();
    expect(calls[0].url).toBe(__ZORVANT_UPDATE_URL__);
    expect(windowCalls()).toHaveLength(1);
    const options = windowCalls()[0].args.options as Record<string, unknown>;
    expect(options).toMatchObject({
      label: 'whatsnew',
      title: 'Что нового · Зорвант',
      width: 520,
      height: 620,
      resizable: false,
      center: true,
      alwaysOnTop: true,
    });
    const query = new URLSearchParams(String(options.url).replace(/^whatsnew\.html\?/, ''));
    expect([...query.keys()]).toEqual(['version', 'notes', 'theme']);
    expect(query.get('notes')).toBe(notes);
    expect(query.get('theme')).toBe('light');
    expect(localStorage.getItem(WHATS_NEW_SEEN_KEY)).toBe('0.2.56');
    // The next start with the same version shows nothing.
    checkWhatsNew('0.2.56');
    await new Promise((r) => setTimeout(r, 1600));
    expect(windowCalls()).toHaveLength(1);
  });

  it('shows the card when the window is open already, and stops quietly when the version changes first', async () => {
    manifest({ json: { version: '0.2.56', notes: 'x' } });
    shell.answers.set('plugin:webview|create_webview_window', () => {
      throw 'a window with the label whatsnew already exists';
    });
    vi.useFakeTimers();
    const cancel = checkWhatsNew('0.2.55');
    cancel();
    await vi.advanceTimersByTimeAsync(2000);
    expect(windowCalls()).toHaveLength(0);
    checkWhatsNew('0.2.56');
    await vi.advanceTimersByTimeAsync(1500);
    vi.useRealTimers();
    await turns();
    expect(overlayNow('whatsNew')).toEqual({ version: '0.2.56', notes: 'x' });
    expect(localStorage.getItem(WHATS_NEW_SEEN_KEY)).toBe('0.2.56');
  });
});

describe('release notes', () => {
  it.each([
    [
      'the running version',
      '0.2.56',
      { json: { version: '0.2.56', notes: 'a; b' } },
      { version: '0.2.56', notes: 'a; b' },
    ],
    [
      'a newer manifest: its own version beside its notes',
      '0.2.56',
      { json: { version: '0.2.57', notes: 'Новое' } },
      { version: '0.2.57', notes: 'Новое' },
    ],
    ['a manifest without a version', '0.2.56', { json: { notes: 'n' } }, { version: '0.2.56', notes: 'n' }],
    ['in a browser', '', { json: { version: '0.2.57' } }, { version: '0.2.57', notes: '' }],
  ])('%s', async (_name, running, reply, card) => {
    removeFakeShell();
    useShellStore.setState({ clientVersion: running });
    manifest(reply as Reply);
    await openReleaseNotes();
    expect(overlayNow('whatsNew')).toEqual(card);
  });

  it('a manifest request without an answer says so in Russian', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(() => Promise.reject(new TypeError('Failed to fetch'))),
    );
    await openReleaseNotes();
    expect(notice()).toBe('Нет связи с сервером');
  });

  it.each([
    [{ status: 503 }, 'манифест недоступен: 503'],
    [{ text: 'not json' }, ''],
  ])('a failed manifest %j shows its notice', async (reply, text) => {
    manifest(reply as Reply);
    await openReleaseNotes();
    expect(overlayNow('whatsNew')).toBeUndefined();
    if (text) expect(notice()).toBe(text);
    else expect(notice()).toMatch(/\S/);
  });
});

describe('the probe and the pill', () => {
  it('probes after 2.2 s and every 3 minutes inside the shell, shows and clears the pill', async () => {
    vi.useFakeTimers();
    const answers = [update, null];
    shell.answers.set('plugin:updater|check', () => answers.shift() ?? null);
    const stop = startUpdateProbes();
    render(<UpdatePill />);
    await vi.advanceTimersByTimeAsync(2199);
    expect(shell.calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(shell.calls.map((c) => c.command)).toEqual(['plugin:updater|check']);
    const pill = await vi.waitFor(() => screen.getByTitle('Доступно обновление 0.2.57 — нажмите, чтобы установить'));
    expect(pill.className).toBe('server-pill update-pill');
    await vi.advanceTimersByTimeAsync(180_000);
    expect(shell.calls).toHaveLength(2);
    await vi.waitFor(() => expect(document.querySelector('.update-pill')).toBeNull());
    stop();
    await vi.advanceTimersByTimeAsync(400_000);
    expect(shell.calls).toHaveLength(2);
  });

  it('a failed probe keeps what the last one found; no probes in a browser', async () => {
    useShellStore.setState({ availableUpdateVersion: '0.2.57' });
    shell.answers.set('plugin:updater|check', () => {
      throw 'манифест обновлений недоступен: HTTP 500';
    });
    await probeForUpdate();
    expect(useShellStore.getState().availableUpdateVersion).toBe('0.2.57');
    removeFakeShell();
    vi.useFakeTimers();
    startUpdateProbes();
    await vi.advanceTimersByTimeAsync(400_000);
    expect(useShellStore.getState().availableUpdateVersion).toBe('0.2.57');
  });
});

describe('installing', () => {
  const commands = () => shell.calls.map((c) => c.command);

  it('checks, installs in one step, tells the user and restarts 1.8 s later', async () => {
    shell.answers.set('plugin:updater|check', () => update);
    shell.answers.set('plugin:updater|download_and_install', () => null);
    shell.answers.set('plugin:process|restart', () => null);
    vi.useFakeTimers();
    const done = installUpdate();
    await vi.advanceTimersByTimeAsync(0);
    expect(useShellStore.getState().updaterBusy).toBe(true);
    expect(notice()).toBe('Обновление 0.2.57 установлено. Перезапускаю Зорвант…');
    expect(commands()).toEqual(['plugin:updater|check', 'plugin:updater|download_and_install']);
    expect(shell.calls[1].args).toEqual({ rid: 7 });
    await vi.advanceTimersByTimeAsync(1799);
    expect(commands()).not.toContain('plugin:process|restart');
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(commands()).toContain('plugin:process|restart');
    expect(useShellStore.getState().updaterBusy).toBe(false);
  });

  it.each([
    ['no update', () => null, null, 'У вас установлена последняя версия Зорванта'],
    [
      'a refused signature',
      () => update,
      'подпись пакета не сходится: пакет изменён или повреждён',
      `Не удалось обновиться автоматически (подпись пакета не сходится: пакет изменён или повреждён). Скачайте новую версию вручную: ${downloadPage()}`,
    ],
  ])('%s', async (_name, check, installError, text) => {
    shell.answers.set('plugin:updater|check', check);
    shell.answers.set('plugin:updater|download_and_install', () => {
      throw installError;
    });
    await installUpdate();
    expect(notice()).toBe(text);
    expect(useShellStore.getState().updaterBusy).toBe(false);
    expect(commands()).not.toContain('plugin:process|restart');
  });

  it('names the site host without a scheme for the manual download', () => {
    expect(downloadPage('https://zorvantchat.ru')).toBe('zorvantchat.ru/download.html');
    expect(downloadPage('http://127.0.0.1:8787/')).toBe('127.0.0.1:8787/download.html');
  });

  it('asks first while a call runs, and does nothing when the user says no', async () => {
    useVoiceStore.setState({ joinedVoiceChannelId: 'v1' });
    shell.answers.set('plugin:updater|check', () => null);
    render(<ShellOverlays />);
    await act(() => installUpdate());
    expect(commands()).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Отмена' }));
    await turns(); // the answer goes through the updater's chunk
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(commands()).toEqual([]);
    await act(() => installUpdate());
    fireEvent.click(screen.getByRole('button', { name: 'Установить и перезапустить' }));
    await turns();
    expect(commands()).toEqual(['plugin:updater|check']);
    useVoiceStore.setState({ joinedVoiceChannelId: null });
  });

  it('in a browser says that updates live in the installed client', async () => {
    removeFakeShell();
    await installUpdate();
    expect(notice()).toBe('Проверка обновлений доступна только в установленном клиенте');
  });

  it('the pill is disabled while an install runs', () => {
    useShellStore.setState({ availableUpdateVersion: '0.2.57', updaterBusy: true });
    render(<UpdatePill />);
    expect((document.querySelector('.update-pill') as HTMLButtonElement).disabled).toBe(true);
  });
});
