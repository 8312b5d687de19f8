import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import { connectionLabel, maskSocketUrl, REALTIME_UNAVAILABLE, startRealtime, type RealtimeAppState, type SocketLike } from './realtime';
import { createLiveStore, UNREAD_CHANNELS_KEY, type FeedMessage } from './realtimeState';

class FakeSocket implements SocketLike {
  readyState = 0;
  onopen: ((e: Event) => void) | null = null;
  onclose: ((e: CloseEvent) => void) | null = null;
  onerror: ((e: Event) => void) | null = null;
  onmessage: ((e: MessageEvent) => void) | null = null;
  closedByClient = false;
  constructor(readonly url: string) {}
  open() {
    this.readyState = 1;
    this.onopen?.(new Event('open'));
  }
  fail() {
    this.readyState = 3;
    this.onerror?.(new Event('error'));
    this.drop(1006);
  }
  drop(code = 1000) {
    this.readyState = 3;
    this.onclose?.({ code, reason: '', wasClean: code === 1000 } as CloseEvent);
  }
  send(frame: unknown) {
    this.onmessage?.({ data: typeof frame === 'string' ? frame : JSON.stringify(frame) } as MessageEvent);
  }
  close() {
    this.closedByClient = true;
    this.drop(1000);
  }
}

const message = (id: string, channel = 'c1', author = 'u2'): FeedMessage => ({
  id,
  channel_id: channel,
  author_id: author,
  content: `hi ${id}`,
  attachments: [],
});

function setup(token: string | null = 'secret-A') {
  const app = createStore<RealtimeAppState>()((set) => ({
    session: token ? { accessToken: token } : null,
    user: { id: 'me', username: 'mira' },
    servers: [],
    messages: [],
    activeChannelId: 'c1',
    setUser: (user) => set({ user }),
    setServers: (servers) => set({ servers }),
    setMessages: (messages) => set({ messages }),
    setMentionCounts: vi.fn(),
    setActiveZone: vi.fn(),
  }));
  const live = createLiveStore();
  const sockets: FakeSocket[] = [];
  let noticeText: string | null = null;
  const notice = {
    current: () => noticeText,
    set: vi.fn((t: string | null) => void (noticeText = t)),
    show: vi.fn((t: string) => void (noticeText = t)),
  };
  const api = {
    websocketUrl: (t: string) => `ws://127.0.0.1:8787/ws?token=${encodeURIComponent(t)}`,
    mentionCounts: vi.fn(async (_t: string): Promise<unknown> => [{ channel_id: 'c2', count: 1 }]),
    listFriendRequests: vi.fn(async (_t: string): Promise<unknown> => [{ id: 'fr1' }]),
  };
  const log = { info: vi.fn(), error: vi.fn() };
  const notify = vi.fn();
  const sound = vi.fn();
  const desktopNotification = vi.fn(async () => undefined);
  const started = startRealtime({
    store: app,
    live,
    api,
    notice,
    log,
    notify,
    sound,
    desktopNotification,
    openSocket: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    },
  });
  const last = () => sockets[sockets.length - 1];
  const setToken = (t: string | null) => app.setState({ session: t ? { accessToken: t } : null });
  return { app, live, sockets, last, notice, api, log, notify, sound, desktopNotification, setToken, ...started, get noticeText() { return noticeText; }, setNotice: (t: string | null) => void (noticeText = t) };
}

let env: ReturnType<typeof setup>;
beforeEach(() => vi.useFakeTimers({ now: 1_700_000_000_000 }));
afterEach(() => {
  env?.stop();
  vi.useRealTimers();
});

describe('the connection', () => {
  it('retries after 1, 2, 4, 8 and 15 seconds, and from 1 second again after an open', () => {
    env = setup();
    const waits: number[] = [];
    for (let i = 0; i < 6; i += 1) {
      const count = env.sockets.length;
      env.last().fail();
      let waited = 0;
      while (env.sockets.length === count) {
        vi.advanceTimersByTime(500);
        waited += 500;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([1_000, 2_000, 4_000, 8_000, 15_000, 15_000]);
    env.last().open();
    env.last().drop(1001);
    expect(env.live.getState().realtimeStatus).toBe('offline');
    vi.advanceTimersByTime(999);
    const count = env.sockets.length;
    vi.advanceTimersByTime(1);
    expect(env.sockets.length).toBe(count + 1);
  });

  it('moves to a new token: the old socket closes, is logged, and never retries', () => {
    env = setup();
    env.last().open();
    expect(env.live.getState().realtimeStatus).toBe('online');
    const old = env.last();
    env.setToken('secret-B');
    expect(old.closedByClient).toBe(true);
    expect(env.log.info).toHaveBeenCalledWith('[realtime] closed', { code: 1000, reason: '', wasClean: true });
    expect(env.live.getState().realtimeStatus).toBe('connecting');
    expect(env.sockets).toHaveLength(2);
    expect(env.last().url).toContain('token=secret-B');
    vi.advanceTimersByTime(60_000);
    expect(env.sockets).toHaveLength(2);
  });

  it('cancels a retry pending for the old token', () => {
    env = setup();
    env.last().fail();
    env.setToken('secret-B');
    vi.advanceTimersByTime(60_000);
    expect(env.sockets.map((s) => s.url.split('token=')[1])).toEqual(['secret-A', 'secret-B']);
  });

  it('goes offline on sign-out and reconnects nothing', () => {
    env = setup();
    env.last().open();
    env.setToken(null);
    expect(env.live.getState().realtimeStatus).toBe('offline');
    vi.advanceTimersByTime(60_000);
    expect(env.sockets).toHaveLength(1);
    expect(connectionLabel(true, env.live.getState().realtimeStatus).text).toBe('Нет realtime');
  });

  it('opens nothing without a session', () => {
    env = setup(null);
    expect(env.sockets).toHaveLength(0);
    expect(env.live.getState().realtimeStatus).toBe('offline');
  });

  it('never writes the token to the console; errors log the event type only', () => {
    env = setup();
    env.last().fail();
    vi.advanceTimersByTime(1_000);
    env.last().open();
    const lines = JSON.stringify([...env.log.info.mock.calls, ...env.log.error.mock.calls]);
    expect(lines).not.toContain('secret-A');
    expect(env.log.info).toHaveBeenCalledWith('[realtime] connecting to', 'ws://127.0.0.1:8787/ws?token=***');
    expect(env.log.error).toHaveBeenCalledWith('[realtime] error', 'error', { readyState: 3, url: 'ws://127.0.0.1:8787/ws?token=***' });
  });

  it('clears its own notice on the next open, but not a notice that replaced it', () => {
    env = setup();
    env.last().fail();
    expect(env.noticeText).toBe(REALTIME_UNAVAILABLE);
    vi.advanceTimersByTime(1_000);
    env.last().open();
    expect(env.noticeText).toBeNull();

    env.last().fail();
    env.setNotice('Сообщение удалено');
    vi.advanceTimersByTime(1_000);
    env.last().open();
    expect(env.noticeText).toBe('Сообщение удалено');
  });

  it('raises no notice for a clean close', () => {
    env = setup();
    env.last().open();
    env.last().drop(1000);
    expect(env.notice.set).not.toHaveBeenCalled();
  });

  it('follows the browser network flag for the label only', () => {
    env = setup();
    env.last().open();
    window.dispatchEvent(new Event('offline'));
    const s = env.live.getState();
    expect(s.realtimeStatus).toBe('online');
    expect(connectionLabel(s.networkOnline, s.realtimeStatus)).toEqual({ text: 'Нет сети', dotClass: 'is-offline' });
    window.dispatchEvent(new Event('online'));
    expect(env.live.getState().networkOnline).toBe(true);
  });
});

describe('frames through the connection', () => {
  it('applies frames one after the other so that each takes effect', () => {
    env = setup();
    env.last().open();
    env.last().send({ op: 'message.create', d: { message: message('m1') } });
    env.last().send({ op: 'message.create', d: { message: message('m2') } });
    env.last().send({ op: 'message.create', d: { message: message('m9', 'c2') } });
    env.last().send({ op: 'message.create', d: { message: message('m8', 'c3') } });
    expect(env.app.getState().messages.map((m) => m.id)).toEqual(['m1', 'm2']);
    expect(env.live.getState().unreadChannels).toEqual(['c2', 'c3']);
    expect(JSON.parse(localStorage.getItem(UNREAD_CHANNELS_KEY)!)).toEqual(['c2', 'c3']);
    expect(env.notify).toHaveBeenCalledTimes(4);
  });

  it('reads the open channel when each frame arrives', () => {
    env = setup();
    env.last().open();
    env.app.setState({ activeChannelId: 'c2' });
    env.last().send({ op: 'message.create', d: { message: message('m1', 'c2') } });
    expect(env.app.getState().messages.map((m) => m.id)).toEqual(['m1']);
  });

  it('reloads mention counts with the connection token and ignores a failure', async () => {
    env = setup();
    env.last().open();
    env.last().send({ op: 'message.create', d: { message: message('m1', 'c1', 'me') } });
    await vi.runOnlyPendingTimersAsync();
    expect(env.api.mentionCounts).toHaveBeenCalledWith('secret-A');
    expect(env.app.getState().setMentionCounts).toHaveBeenCalledWith([{ channel_id: 'c2', count: 1 }]);
    expect(env.notify).not.toHaveBeenCalled();

    env.api.mentionCounts.mockRejectedValueOnce(new Error('HTTP 500'));
    env.last().send({ op: 'message.create', d: { message: message('m2') } });
    await vi.runOnlyPendingTimersAsync();
    expect(env.app.getState().setMentionCounts).toHaveBeenCalledTimes(1);
  });

  it('handles a friend request: list, sound, notice and a notification whose click opens home', async () => {
    env = setup();
    env.last().open();
    env.last().send({ op: 'friend.request', d: { from_username: 'lev', from_discriminator: '0042' } });
    await vi.runOnlyPendingTimersAsync();
    expect(env.live.getState().friendRequests).toEqual([{ id: 'fr1' }]);
    expect(env.sound).toHaveBeenCalledWith('friend-request');
    expect(env.notice.show).toHaveBeenCalledWith('lev#0042 хочет добавить вас в друзья');
    const sent = env.desktopNotification.mock.calls[0] as unknown as [{ tag: string; onClick: () => void }];
    expect(sent[0].tag).toBe('zorvant:friend-request');
    sent[0].onClick();
    expect(env.app.getState().setActiveZone).toHaveBeenCalledWith('home');
  });

  it('drops frames that still reach a shut connection, and non-text or null messages', () => {
    env = setup();
    const old = env.last();
    old.open();
    const handler = old.onmessage!;
    env.setToken('secret-B');
    handler({ data: JSON.stringify({ op: 'message.create', d: { message: message('late') } }) } as MessageEvent);
    env.last().onmessage!({ data: new Blob(['x']) } as MessageEvent);
    env.last().send('null');
    expect(env.app.getState().messages).toEqual([]);
  });

  it('prunes a typing entry at most one second after it expires', () => {
    env = setup();
    env.last().open();
    env.last().send({ op: 'typing.start', d: { channel_id: 'c1', user_id: 'u2', username: 'Лев' } });
    vi.advanceTimersByTime(7_999);
    expect(env.live.getState().typing.get('c1')?.has('u2')).toBe(true);
    vi.advanceTimersByTime(1_001);
    expect(env.live.getState().typing.size).toBe(0);
  });

  it('leaves the typing map as the same value while nothing expires', () => {
    env = setup();
    const listener = vi.fn();
    env.live.subscribe(listener);
    vi.advanceTimersByTime(5_000);
    expect(listener).not.toHaveBeenCalled();
  });
});

describe('labels and masking', () => {
  it.each([
    [false, 'online', 'Нет сети', 'is-offline'],
    [true, 'online', 'Realtime', 'is-online'],
    [true, 'connecting', 'Подключение', 'is-connecting'],
    [true, 'offline', 'Нет realtime', 'is-offline'],
  ] as const)('network %s, %s: %s', (net, status, text, dotClass) => {
    expect(connectionLabel(net, status)).toEqual({ text, dotClass });
  });

  it.each([
    ['wss://h/ws?token=abc', 'wss://h/ws?token=***'],
    ['wss://h/ws?a=1&token=abc&b=2', 'wss://h/ws?a=1&token=***&b=2'],
    ['wss://h/ws?token=', 'wss://h/ws?token=***'],
  ])('masks %s', (url, masked) => {
    expect(maskSocketUrl(url)).toBe(masked);
  });
});
