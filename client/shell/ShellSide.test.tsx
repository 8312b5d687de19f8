import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setNotice, useNoticeStore } from '../core/notices';
import { signOut, useLoadStore } from '../core/session/session';
import { useAppStore } from '../core/store';
import { fakeFetch, flush, type FakeCall } from '../core/testing/fakeFetch';
import { installFakeShell, removeFakeShell, type FakeShell } from '../framework/test/fakeShell';
import { resetDeepLinksForTests } from './deepLinks';
import { ShellOverlays, useShellSide } from './ShellSide';
import { windowShown } from './shellEvents';
import { useShellStore } from './shellSideState';
import { endVoiceSession, stopScreenShareAfterFailure, useVoiceStore } from '../voice/voiceSession';
import { closeOverlay } from '../core/overlays';

// The shell's events act on voice; its calls are counted, the quiet leave runs as it is.
vi.mock('../voice/voiceSession', async (original) => {
  const voice = await original<typeof import('../voice/voiceSession')>();
  return {
    ...voice,
    endVoiceSession: vi.fn(voice.endVoiceSession),
    stopScreenShareAfterFailure: vi.fn(async () => undefined),
  };
});

const user = { id: 'u1', username: 'demo', discriminator: '0001', email: 'demo@zorvant.test', verified: true };

function Host() {
  useShellSide();
  return <ShellOverlays />;
}

let shell: FakeShell;
let joins: string[];

function signedIn(token = 'a1') {
  useAppStore.setState({ session: { accessToken: token, refreshToken: 'r1' }, user });
  useLoadStore.setState({ loading: false, loadError: null });
}

function signedOut() {
  useAppStore.setState({ session: null, user: null });
  useLoadStore.setState({ loading: false, loadError: null });
}

/** Waits until the async subscriptions and reads of the listening are in place. */
async function settle() {
  for (let i = 0; i < 5; i++) await act(flush);
}

beforeAll(async () => {
  // The listening loads these on demand; loaded once here, each case's steps settle in a few turns.
  await Promise.all([
    import('../framework/deepLink'),
    import('../framework/event'),
    import('../framework/window'),
    import('../framework/app'),
    import('../framework/core'),
    import('../framework/updater'),
    import('../framework/webviewWindow'),
  ]);
});

beforeEach(() => {
  vi.useRealTimers();
  resetDeepLinksForTests();
  // Each case is a page of its own, which has not asked for its window yet.
  windowShown.current = false;
  setNotice(null);
  useShellStore.setState({ clientVersion: '', availableUpdateVersion: null, updaterBusy: false });
  closeOverlay('whatsNew');
  localStorage.setItem('zorvant_whats_new_seen', '0.2.56');
  shell = installFakeShell();
  for (const command of ['plugin:window|show', 'plugin:updater|check', 'stop_native_screen_share'])
    shell.answers.set(command, () => null);
  shell.answers.set('plugin:app|version', () => '0.2.56');
  shell.answers.set('plugin:event|listen', () => null);
  joins = [];
  fakeFetch((call: FakeCall) => {
    const m = /\/invites\/([^/]+)\/join$/.exec(call.path);
    if (call.method === 'POST' && m) {
      joins.push(decodeURIComponent(m[1]));
      return { json: { id: `s-${m[1]}`, name: 'Игровая', owner_id: 'u2', verified: false } };
    }
    return { status: 404, json: { error: { message: 'нет' } } };
  });
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.unstubAllGlobals();
  useAppStore.setState({ servers: [] });
});

// One step of a trace: the start's link (read through the plugin), an event, a sign-in or refresh, an answer.
type Step =
  | { start: string[] | null }
  | { event: 'deep-link' | 'deep-link://new-url'; payload: unknown }
  | { signIn: string }
  | { signOut: true }
  | { answer: boolean };

interface Trace {
  name: string;
  signedInAtStart: boolean;
  steps: Step[];
  joins: string[];
  notice?: string | null;
}

const link = 'zorvant://invite/igrovaya-go';

const traces: Trace[] = [
  {
    name: 'a start with a link, signed in',
    signedInAtStart: true,
    steps: [{ start: [link] }, { answer: true }],
    joins: ['igrovaya-go'],
  },
  {
    name: 'a start with a link, signed out: joined after sign-in',
    signedInAtStart: false,
    steps: [{ start: [link] }, { signIn: 'a1' }, { answer: true }],
    joins: ['igrovaya-go'],
  },
  {
    name: 'a second start with one link: both deliveries, one join',
    signedInAtStart: true,
    steps: [
      { start: null },
      { event: 'deep-link://new-url', payload: [link] },
      { event: 'deep-link', payload: link },
      { answer: true },
    ],
    joins: ['igrovaya-go'],
  },
  {
    name: 'a second start with two arguments: the application event alone',
    signedInAtStart: true,
    steps: [{ start: null }, { event: 'deep-link', payload: 'zorvant://invite/lounge2026' }, { answer: true }],
    joins: ['lounge2026'],
  },
  {
    name: 'capitals with a query behind the code',
    signedInAtStart: true,
    steps: [{ start: null }, { event: 'deep-link://new-url', payload: ['ZORVANT://INVITE/AbC?x=1'] }, { answer: true }],
    joins: ['AbC'],
  },
  {
    name: 'a further path segment',
    signedInAtStart: true,
    steps: [{ start: ['zorvant://invite/AbC/extra'] }, { answer: true }],
    joins: ['AbC'],
  },
  {
    name: 'a percent-encoded code',
    signedInAtStart: true,
    steps: [{ start: ['zorvant://invite/a%2Db'] }, { answer: true }],
    joins: ['a-b'],
  },
  {
    name: 'a bad escape',
    signedInAtStart: true,
    steps: [{ start: null }, { event: 'deep-link', payload: 'zorvant://invite/a%E0%A4%A' }],
    joins: [],
    notice: 'Не удалось открыть приглашение',
  },
  {
    name: 'a bad escape, then a good link still opens (the join clears the notice)',
    signedInAtStart: true,
    steps: [
      { start: null },
      { event: 'deep-link', payload: 'zorvant://invite/a%E0%A4%A' },
      { event: 'deep-link', payload: link },
      { answer: true },
    ],
    joins: ['igrovaya-go'],
    notice: null,
  },
  {
    name: 'a code outside the allowed characters is refused before any request',
    signedInAtStart: true,
    steps: [{ start: ['zorvant://invite/a%20b'] }],
    joins: [],
    notice: 'Неверный код приглашения',
  },
  { name: 'the bare prefix does nothing', signedInAtStart: true, steps: [{ start: ['zorvant://invite/'] }], joins: [] },
  { name: 'the user declines', signedInAtStart: true, steps: [{ start: [link] }, { answer: false }], joins: [] },
  {
    name: 'a token refresh does not act on the link again',
    signedInAtStart: true,
    steps: [{ start: [link] }, { answer: true }, { signIn: 'a2' }],
    joins: ['igrovaya-go'],
  },
  {
    name: 'a token refresh after «Отмена» does not ask again',
    signedInAtStart: true,
    steps: [{ start: [link] }, { answer: false }, { signIn: 'a2' }],
    joins: [],
  },
  {
    name: 'after «Отмена» a later second start with the same link asks again',
    signedInAtStart: true,
    steps: [
      { start: null },
      { event: 'deep-link://new-url', payload: [link] },
      { event: 'deep-link', payload: link },
      { answer: false },
      { start: [link] },
      { event: 'deep-link', payload: link },
      { event: 'deep-link://new-url', payload: [link] },
      { answer: true },
    ],
    joins: ['igrovaya-go'],
  },
  {
    name: 'a question that a sign-out closed is asked again at the next sign-in',
    signedInAtStart: true,
    steps: [{ start: [link] }, { signOut: true }, { signIn: 'a3' }, { answer: true }],
    joins: ['igrovaya-go'],
  },
  {
    name: 'signed out, a second start is not handled then, its link is joined at the next sign-in',
    signedInAtStart: false,
    steps: [
      { start: null },
      { event: 'deep-link', payload: link },
      { start: [link] },
      { signIn: 'a1' },
      { answer: true },
    ],
    joins: ['igrovaya-go'],
  },
];

describe.each(traces)('deep links: $name', ({ signedInAtStart, steps, joins: expected, notice }) => {
  it('joins as expected', async () => {
    let current: string[] | null = null;
    shell.answers.set('plugin:deep-link|get_current', () => current);
    if (signedInAtStart) signedIn();
    else signedOut();
    const first = steps[0];
    if ('start' in first) current = first.start;
    render(<Host />);
    await settle();
    for (const step of steps.slice(1)) {
      if ('start' in step) current = step.start;
      else if ('event' in step) act(() => shell.emit(step.event, step.payload));
      else if ('signIn' in step) act(() => signedIn(step.signIn));
      else if ('signOut' in step) await act(() => signOut());
      else {
        const name = step.answer ? 'Присоединиться' : 'Отмена';
        fireEvent.click(screen.getByRole('button', { name }));
      }
      await settle();
    }
    expect(joins).toEqual(expected);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    if (notice !== undefined) expect(useNoticeStore.getState().notice).toBe(notice);
    if (expected.length) expect(useAppStore.getState().activeServerId).toBe(`s-${expected[0]}`);
  });
});

describe('deep links', () => {
  it('asks for one invite at a time and shows a failed join with the service text', async () => {
    shell.answers.set('plugin:deep-link|get_current', () => null);
    fakeFetch(() => ({ status: 403, json: { error: { message: 'Вы забанены на этом сервере' } } }));
    signedIn();
    render(<Host />);
    await settle();
    act(() => {
      shell.emit('deep-link', 'zorvant://invite/one');
      shell.emit('deep-link', 'zorvant://invite/two');
    });
    expect(screen.getByRole('alertdialog').textContent).toContain('«one»');
    fireEvent.click(screen.getByRole('button', { name: 'Отмена' }));
    await settle();
    expect(screen.getByRole('alertdialog').textContent).toContain('«two»');
    fireEvent.click(screen.getByRole('button', { name: 'Присоединиться' }));
    await settle();
    expect(useNoticeStore.getState().notice).toBe('Вы забанены на этом сервере');
  });

  it('ends its subscriptions at sign-out', async () => {
    shell.answers.set('plugin:deep-link|get_current', () => null);
    signedIn();
    render(<Host />);
    await settle();
    expect(shell.listeners('deep-link')).toBe(1);
    expect(shell.listeners('deep-link://new-url')).toBe(1);
    act(() => signedOut());
    await settle();
    expect(shell.listeners('deep-link')).toBe(0);
    expect(shell.listeners('deep-link://new-url')).toBe(0);
  });
});

describe('showing the main window', () => {
  const shows = () => shell.calls.filter((c) => c.command === 'plugin:window|show').length;

  it.each([
    ['no session: at once', false, null, 1],
    ['a session whose load ends with a user', true, 'user', 1],
    ['a session whose load fails: left to the fallback', true, 'error', 0],
  ] as const)('%s', async (_name, withSession, outcome, expected) => {
    if (withSession) {
      useAppStore.setState({ session: { accessToken: 'a1', refreshToken: 'r1' }, user: null });
      useLoadStore.setState({ loading: true, loadError: null });
    } else signedOut();
    shell.answers.set('plugin:deep-link|get_current', () => null);
    render(<Host />);
    await settle();
    if (withSession) expect(shows()).toBe(0);
    act(() => {
      if (outcome === 'user') {
        useAppStore.setState({ user });
        useLoadStore.setState({ loading: false });
      } else if (outcome === 'error') useLoadStore.setState({ loading: false, loadError: 'Сервис недоступен' });
    });
    await settle();
    expect(shows()).toBe(expected);
    if (expected === 1) {
      // Later changes (a reload after a token refresh, sign-out) never show it again.
      act(() => useLoadStore.setState({ loading: true }));
      act(() => useLoadStore.setState({ loading: false }));
      act(() => signedOut());
      await settle();
      expect(shows()).toBe(1);
    }
  });
});

describe('the window background', () => {
  // The sheet's page background of each theme, as the built page has it.
  const sheet = document.createElement('style');
  sheet.textContent = ':root { --body-bg: #141414; } :root[data-theme="light"] { --body-bg: #f3e6c6; }';
  const backgrounds = () =>
    shell.calls.filter((c) => c.command === 'plugin:webview|set_webview_background_color').map((c) => c.args);

  beforeEach(() => {
    document.head.append(sheet);
    shell.answers.set('plugin:deep-link|get_current', () => null);
    shell.answers.set('plugin:webview|set_webview_background_color', () => null);
  });
  afterEach(() => sheet.remove());

  it("tells the shell the page's background at start and at every change of the theme", async () => {
    useAppStore.setState({ themeMode: 'light' });
    signedOut();
    render(<Host />);
    await settle();
    expect(backgrounds()).toEqual([{ color: '#f3e6c6' }]);
    act(() => useAppStore.setState({ themeMode: 'dark' }));
    await settle();
    expect(backgrounds()).toEqual([{ color: '#f3e6c6' }, { color: '#141414' }]);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });

  it('tells nothing while the sheet gives the page no colour', async () => {
    sheet.remove();
    signedOut();
    render(<Host />);
    await settle();
    expect(backgrounds()).toEqual([]);
  });
});

describe('shell events', () => {
  beforeEach(() => {
    shell.answers.set('plugin:deep-link|get_current', () => null);
    vi.mocked(endVoiceSession).mockClear();
    vi.mocked(stopScreenShareAfterFailure).mockClear();
  });

  it('closing the window stops a native share, leaves voice quietly and forgets the channel', async () => {
    useVoiceStore.setState({ joinedVoiceChannelId: 'v1', voiceMuted: true });
    localStorage.setItem('zorvant_voice_channel_id', 'v1');
    shell.answers.set('stop_native_screen_share', () => {
      throw 'no helper runs';
    });
    signedIn();
    render(<Host />);
    await settle();
    act(() => shell.emit('zorvant://window-closing', null));
    await settle();
    expect(shell.calls.some((c) => c.command === 'stop_native_screen_share')).toBe(true);
    expect(endVoiceSession).toHaveBeenCalledTimes(1);
    expect(useVoiceStore.getState()).toMatchObject({ joinedVoiceChannelId: null, voiceMuted: false });
    expect(localStorage.getItem('zorvant_voice_channel_id')).toBeNull();
    expect(useNoticeStore.getState().notice).toBeNull();
  });

  it.each([
    ['dnd', 'dnd'],
    ['invisible', 'online'],
    [42, 'online'],
  ])('a tray status %j sets the own status to %s', async (payload, expected) => {
    signedIn();
    useAppStore.setState({ presenceStatus: 'online' });
    render(<Host />);
    await settle();
    act(() => shell.emit('zorvant://presence-status', payload));
    expect(useAppStore.getState().presenceStatus).toBe(expected);
  });

  it.each([
    ['capture failed: GDI unsupported', 'Этот источник не снимается'],
    ['capture failed: gdi', 'Демонстрация экрана остановилась: источник недоступен.'],
    [null, 'Демонстрация экрана остановилась: источник недоступен.'],
  ])('a helper failure %j shows its notice and stops the share', async (payload, notice) => {
    signedIn();
    render(<Host />);
    await settle();
    act(() => shell.emit('zorvant://screenshare-failed', payload));
    await vi.waitFor(() => expect(useNoticeStore.getState().notice).toContain(notice));
    expect(stopScreenShareAfterFailure).toHaveBeenCalledTimes(1);
    expect(shell.calls.some((c) => c.command === 'stop_native_screen_share')).toBe(false);
  });

  it('keeps the web view menu for text fields only', async () => {
    signedIn();
    render(
      <>
        <Host />
        <input aria-label="поле" />
        <div contentEditable="true" suppressContentEditableWarning>
          <span>внутри</span>
        </div>
        <p>текст</p>
      </>,
    );
    await settle();
    const prevented = (el: Element) => !fireEvent.contextMenu(el);
    expect(prevented(screen.getByLabelText('поле'))).toBe(false);
    expect(prevented(screen.getByText('внутри'))).toBe(false);
    expect(prevented(screen.getByText('текст'))).toBe(true);
  });

  it('reads the version once and shows it in its display form', async () => {
    const { clientVersionLabel } = await import('./shellSideState');
    signedIn();
    render(<Host />);
    await settle();
    expect(useShellStore.getState().clientVersion).toBe('0.2.56');
    expect(clientVersionLabel(useShellStore.getState().clientVersion)).toBe('Зорвант 0.2.56');
    expect(clientVersionLabel('')).toBe('Зорвант —');
    expect(shell.calls.filter((c) => c.command === 'plugin:app|version')).toHaveLength(1);
  });

  it.each([
    ['crashed', 'Страница приложения аварийно завершилась — приложение загружено заново.'],
    ['replaced', 'Вместо приложения в окне открылась другая страница — приложение загружено заново.'],
  ])('a page the shell loaded again (%s) says why once, and its address loses the mark', async (reason, notice) => {
    window.history.replaceState(null, '', `/index.html?restored=${reason}&x=1#top`);
    try {
      signedIn();
      render(<Host />);
      await vi.waitFor(() => expect(useNoticeStore.getState().notice).toBe(notice));
      expect(window.location.pathname + window.location.search + window.location.hash).toBe('/index.html?x=1#top');
      cleanup();
      setNotice(null);
      render(<Host />);
      await settle();
      expect(useNoticeStore.getState().notice).toBeNull();
    } finally {
      window.history.replaceState(null, '', '/');
    }
  });

  it('registers nothing outside the shell', async () => {
    removeFakeShell();
    signedIn();
    render(<Host />);
    await settle();
    expect(useShellStore.getState().clientVersion).toBe('');
    expect(fireEvent.contextMenu(document.body)).toBe(true);
  });
});
