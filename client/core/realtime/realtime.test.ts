import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, setRefreshHook, socketBaseUrl } from '../api';
import { setNotice, useNoticeStore } from '../notices';
import { notifyOnMessage, sendDesktopNotification } from '../notifications';
import {
  closeAction,
  connectionLabel,
  frameTask,
  loadFrameCheck,
  maskSocketUrl,
  postTask,
  REALTIME_UNAVAILABLE,
  STABLE_OPEN_MS,
  startRealtime,
  type SocketLike,
} from './realtime';
import { initialLiveState, useLiveStore } from './realtimeState';
import { declareSessionData } from '../declareStore';
import { SESSION_ENDED } from '../session/session';
import { playSound } from '../sounds';
import { useAppStore } from '../store';
import { openServerChannels } from '../testing/openChannels';
import { setUnreadChannels, UNREAD_KEY, useUnreadStore } from './unread';
import { useConversationsStore } from '../../home/conversations/conversations';
import { useFriendsStore } from '../../home/friends/friends';
// The open channel and the members reach the feed through the servers feature's handler.
import '../../servers/activeServer';
import type { Message } from '../records';
import { useChannelMessagesStore } from '../../messages/list/channelMessages';

vi.mock('../notifications', () => ({
  notifyOnMessage: vi.fn(async () => undefined),
  sendDesktopNotification: vi.fn(async () => undefined),
}));
vi.mock('../sounds', () => ({ playSound: vi.fn() }));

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
  /** A frame on its own: received, then applied by the feed's next task. */
  send(frame: unknown) {
    this.receive(frame);
    vi.advanceTimersByTime(0);
  }
  receive(frame: unknown) {
    this.onmessage?.({ data: typeof frame === 'string' ? frame : JSON.stringify(frame) } as MessageEvent);
  }
  close() {
    this.closedByClient = true;
    this.drop(1000);
  }
}

const message = (id: string, channel = 'c1', author = 'u2') =>
  ({ id, channel_id: channel, author_id: author, content: `hi ${id}`, attachments: [], created_at: '' }) as Message;

function setup(token: string | null = 'secret-A') {
  openServerChannels('c1', 'c2', 'c3');
  useAppStore.setState({
    session: token ? { accessToken: token, refreshToken: 'r' } : null,
    user: { id: 'me', username: 'mira', discriminator: '0001', email: '', verified: false },
    servers: [],
    activeChannelId: 'c1',
    activeZone: 'server',
    mentionCounts: [],
  });
  useChannelMessagesStore.setState({ messages: [] });
  useLiveStore.setState(initialLiveState());
  setUnreadChannels([]);
  useFriendsStore.setState({ friendRequests: [], friendStatuses: {} });
  setNotice(null);
  vi.mocked(notifyOnMessage).mockClear();
  vi.mocked(sendDesktopNotification).mockClear();
  vi.mocked(playSound).mockClear();
  const mentionCounts = vi.spyOn(api, 'mentionCounts').mockResolvedValue([{ channel_id: 'c2', count: 1 }]);
  const listFriendRequests = vi.spyOn(api, 'listFriendRequests').mockResolvedValue([{ id: 'fr1' } as never]);
  // What the features reload after a reconnect.
  vi.spyOn(api, 'listMessages').mockResolvedValue([]);
  vi.spyOn(api, 'listPinnedMessages').mockResolvedValue([]);
  vi.spyOn(api, 'listOnlineFriends').mockResolvedValue([]);
  const sockets: FakeSocket[] = [];
  const log = { info: vi.fn(), error: vi.fn(), warn: vi.fn() };
  const stop = startRealtime({
    log,
    // Batches on the test's clock, so that advancing it applies them.
    schedule: (task) => setTimeout(task, 0),
    openSocket: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    },
  });
  return {
    sockets,
    log,
    stop,
    mentionCounts,
    listFriendRequests,
    last: () => sockets[sockets.length - 1],
    setToken: (t: string | null) => useAppStore.getState().setSession(t ? { accessToken: t, refreshToken: 'r' } : null),
    notice: () => useNoticeStore.getState().notice,
    status: () => useLiveStore.getState().realtimeStatus,
  };
}

let env: ReturnType<typeof setup>;
// The feed's sockets open once the frame checks are here: loaded before, the tests see them open at once.
beforeAll(() => loadFrameCheck());
beforeEach(() => vi.useFakeTimers({ now: 1_700_000_000_000 }));
afterEach(() => {
  env?.stop();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('the connection', () => {
  it('retries after 1, 2, 4, 8 and 15 seconds, and from 1 second again once an open proved stable', () => {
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
    vi.advanceTimersByTime(STABLE_OPEN_MS);
    env.last().drop(1001);
    expect(env.status()).toBe('offline');
    vi.advanceTimersByTime(999);
    const count = env.sockets.length;
    vi.advanceTimersByTime(1);
    expect(env.sockets.length).toBe(count + 1);
  });

  it('moves to a new token: the old socket closes, is logged, and never retries', () => {
    env = setup();
    env.last().open();
    expect(env.status()).toBe('online');
    const old = env.last();
    env.setToken('secret-B');
    expect(old.closedByClient).toBe(true);
    expect(env.log.info).toHaveBeenCalledWith('[realtime] closed: code 1000');
    expect(env.status()).toBe('connecting');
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
    expect(env.status()).toBe('offline');
    vi.advanceTimersByTime(60_000);
    expect(env.sockets).toHaveLength(1);
    expect(connectionLabel(true, env.status()).text).toBe('Нет realtime');
  });

  it('opens nothing without a session', () => {
    env = setup(null);
    expect(env.sockets).toHaveLength(0);
    expect(env.status()).toBe('offline');
  });

  it('never writes the token to the console; errors log the event type only, as one line of text', () => {
    env = setup();
    env.last().fail();
    vi.advanceTimersByTime(1_000);
    env.last().open();
    const lines = JSON.stringify([...env.log.info.mock.calls, ...env.log.error.mock.calls]);
    expect(lines).not.toContain('secret-A');
    expect(env.log.info).toHaveBeenCalledWith('[realtime] connecting to', `${socketBaseUrl}?token=***`);
    expect(env.log.error).toHaveBeenCalledWith(`[realtime] error: error, readyState 3, ${socketBaseUrl}?token=***`);
    expect(env.log.info).toHaveBeenCalledWith('[realtime] closed: code 1006, not clean');
    // Every argument is text: a shell's log line shows any object only as "[object Object]".
    for (const call of [...env.log.info.mock.calls, ...env.log.error.mock.calls])
      for (const arg of call) expect(typeof arg).toBe('string');
  });

  it('clears its own notice on the next open, but not a notice that replaced it', () => {
    env = setup();
    env.last().fail();
    expect(env.notice()).toBe(REALTIME_UNAVAILABLE);
    vi.advanceTimersByTime(1_000);
    env.last().open();
    expect(env.notice()).toBeNull();

    env.last().fail();
    setNotice('Сообщение удалено');
    vi.advanceTimersByTime(1_000);
    env.last().open();
    expect(env.notice()).toBe('Сообщение удалено');
  });

  it('raises no notice for a clean close', () => {
    env = setup();
    env.last().open();
    env.last().drop(1000);
    expect(env.notice()).toBeNull();
  });

  it('follows the browser network flag for the label only', () => {
    env = setup();
    env.last().open();
    window.dispatchEvent(new Event('offline'));
    const s = useLiveStore.getState();
    expect(s.realtimeStatus).toBe('online');
    expect(connectionLabel(s.networkOnline, s.realtimeStatus)).toEqual({ text: 'Нет сети', dotClass: 'is-offline' });
    window.dispatchEvent(new Event('online'));
    expect(useLiveStore.getState().networkOnline).toBe(true);
  });
});

describe('closes and reconnects', () => {
  it.each([
    [4001, 'refresh'],
    [4003, 'end-session'],
    [1006, 'retry'],
    [1000, 'retry'],
    [4000, 'retry'],
  ] as const)('a close with %i: %s', (code, action) => {
    expect(closeAction(code)).toBe(action);
  });

  it('catches up after every reopen but the first of a session once it proved stable, also across a new token', () => {
    const hook = vi.fn();
    const remove = declareSessionData('reconnect hook', { signOut: 'kept', reconnect: hook });
    env = setup();
    env.last().open();
    vi.advanceTimersByTime(STABLE_OPEN_MS);
    expect(hook).not.toHaveBeenCalled();
    expect(env.mentionCounts).not.toHaveBeenCalled();
    env.last().drop(1006);
    vi.advanceTimersByTime(1_000);
    env.last().open();
    expect(hook).not.toHaveBeenCalled();
    vi.advanceTimersByTime(STABLE_OPEN_MS);
    expect(hook).toHaveBeenCalledWith('secret-A');
    expect(env.mentionCounts).toHaveBeenCalledWith('secret-A');
    // Frames between two tokens' sockets are missed as well; a first frame proves the socket at once.
    env.setToken('secret-B');
    env.last().open();
    env.last().send({ op: 'typing.start', d: { channel_id: 'c1', user_id: 'u2', username: 'Вера' } });
    expect(hook).toHaveBeenLastCalledWith('secret-B');
    // The next account's first open is a first open.
    env.setToken(null);
    env.setToken('secret-C');
    env.last().open();
    vi.advanceTimersByTime(STABLE_OPEN_MS);
    remove();
    expect(hook).toHaveBeenCalledTimes(2);
  });

  it('an open that the service closes at once keeps the back-off and catches up nothing: no storm', () => {
    const hook = vi.fn();
    const remove = declareSessionData('reconnect hook', { signOut: 'kept', reconnect: hook });
    env = setup();
    env.last().open();
    vi.advanceTimersByTime(STABLE_OPEN_MS);
    // An expired token during a refresh outage: every socket opens and is closed with 4001 at once.
    setRefreshHook(async () => null);
    const opens: number[] = [];
    const started = Date.now();
    env.last().drop(4001);
    for (let step = 0; step < 30_000 / 250; step += 1) {
      const socket = env.last();
      if (socket.readyState === 0) {
        opens.push(Date.now() - started);
        socket.open();
        socket.drop(4001);
      }
      vi.advanceTimersByTime(250);
    }
    setRefreshHook(null);
    remove();
    expect(opens).toEqual([1_000, 3_000, 7_000, 15_000]);
    expect(hook).not.toHaveBeenCalled();
    expect(env.mentionCounts).not.toHaveBeenCalled();
  });

  it('a close with 4001 runs the refresh for its token and reconnects with the new one', async () => {
    env = setup();
    env.last().open();
    const refreshed = vi.fn(async (refused: string) => {
      env.setToken('secret-B');
      return refused === 'secret-A' ? 'secret-B' : null;
    });
    setRefreshHook(refreshed);
    env.last().drop(4001);
    await vi.advanceTimersByTimeAsync(0);
    setRefreshHook(null);
    expect(refreshed).toHaveBeenCalledWith('secret-A');
    expect(env.last().url).toContain('token=secret-B');
    vi.advanceTimersByTime(60_000);
    expect(env.sockets).toHaveLength(2);
  });

  it('a close with 4001 whose refresh brings nothing goes on retrying on the back-off', async () => {
    env = setup();
    env.last().open();
    setRefreshHook(async () => null);
    env.last().drop(4001);
    await vi.advanceTimersByTimeAsync(1_000);
    setRefreshHook(null);
    expect(env.sockets).toHaveLength(2);
    expect(env.last().url).toContain('token=secret-A');
  });

  it('a close with 4003 ends the session and says so; nothing reconnects', () => {
    env = setup();
    env.last().open();
    env.last().drop(4003);
    expect(useAppStore.getState()).toMatchObject({ session: null, user: null });
    expect(env.notice()).toBe(SESSION_ENDED);
    vi.advanceTimersByTime(60_000);
    expect(env.sockets).toHaveLength(1);
    expect(env.status()).toBe('offline');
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
    expect(useChannelMessagesStore.getState().messages.map((m) => m.id)).toEqual(['m1', 'm2']);
    expect(useUnreadStore.getState().unreadChannels).toEqual(['c2', 'c3']);
    expect(JSON.parse(localStorage.getItem(UNREAD_KEY)!)).toEqual(['c2', 'c3']);
    expect(notifyOnMessage).toHaveBeenCalledTimes(4);
  });

  it('reads the open channel when each frame arrives', () => {
    env = setup();
    env.last().open();
    useAppStore.setState({ activeChannelId: 'c2' });
    env.last().send({ op: 'message.create', d: { message: message('m1', 'c2') } });
    expect(useChannelMessagesStore.getState().messages.map((m) => m.id)).toEqual(['m1']);
  });

  it('reloads mention counts with the connection token and ignores a failure', async () => {
    env = setup();
    env.last().open();
    env.last().send({ op: 'message.create', d: { message: message('m1', 'c1', 'me') } });
    await vi.runOnlyPendingTimersAsync();
    expect(env.mentionCounts).toHaveBeenCalledWith('secret-A');
    expect(useAppStore.getState().mentionCounts).toEqual([{ channel_id: 'c2', count: 1 }]);
    expect(notifyOnMessage).not.toHaveBeenCalled();

    env.mentionCounts.mockRejectedValueOnce(new Error('HTTP 500'));
    env.last().send({ op: 'message.create', d: { message: message('m2') } });
    await vi.runOnlyPendingTimersAsync();
    expect(useAppStore.getState().mentionCounts).toEqual([{ channel_id: 'c2', count: 1 }]);
    expect(env.mentionCounts).toHaveBeenCalledTimes(2);
  });

  it('handles a friend request: list, sound, notice and a notification whose click opens home', async () => {
    env = setup();
    env.last().open();
    env.last().send({ op: 'friend.request', d: { from_username: 'lev', from_discriminator: '0042' } });
    await vi.advanceTimersByTimeAsync(0);
    expect(useFriendsStore.getState().friendRequests).toEqual([{ id: 'fr1' }]);
    expect(playSound).toHaveBeenCalledWith('friend-request');
    expect(env.notice()).toBe('lev#0042 хочет добавить вас в друзья');
    vi.advanceTimersByTime(4_000);
    expect(env.notice()).toBeNull();
    expect(env.listFriendRequests).toHaveBeenCalledWith('secret-A');
    const [sent] = vi.mocked(sendDesktopNotification).mock.calls[0];
    expect(sent.tag).toBe('zorvant:friend-request');
    sent.onClick!();
    expect(useAppStore.getState().activeZone).toBe('home');
  });

  it('shows a megabyte-long name cut to one line in the notice and the notification', async () => {
    env = setup();
    env.last().open();
    const name = 'л'.repeat(1 << 20);
    env.last().send({ op: 'friend.request', d: { from_username: name, from_discriminator: '0'.repeat(5_000) } });
    await vi.advanceTimersByTimeAsync(0);
    const text = `${'л'.repeat(80)}…#${'0'.repeat(16)}… хочет добавить вас в друзья`;
    expect(env.notice()).toBe(text);
    expect(vi.mocked(sendDesktopNotification).mock.calls[0][0].body).toBe(text);
  });

  it.each([
    ['no user', { from_discriminator: '0042' }],
    ['an empty name', { from_username: '', from_discriminator: '0042' }],
    ['a name that is a number', { from_username: 7, from_discriminator: '0042' }],
  ])('a friend request with %s shows nothing and plays nothing', async (_, d) => {
    env = setup();
    env.last().open();
    env.last().send({ op: 'friend.request', d });
    await vi.advanceTimersByTimeAsync(0);
    expect(playSound).not.toHaveBeenCalled();
    expect(sendDesktopNotification).not.toHaveBeenCalled();
    expect(env.notice()).toBeNull();
  });

  it('carries conversation messages into the open conversation and reloads the list for a new one', async () => {
    env = setup();
    useConversationsStore.setState({ dmChannels: [{ id: 'd1' }], dmMessagesOf: 'd1', dmMessages: [] });
    const listDms = vi.spyOn(api, 'listDms').mockResolvedValue([{ id: 'd9' }, { id: 'd1' }]);
    env.last().open();
    const dm = (id: string, conversation_id: string) => ({
      id,
      conversation_id,
      author_id: 'u2',
      content: id,
      created_at: '',
    });
    env.last().send({ op: 'dm.message.create', d: { message: dm('x1', 'd1') } });
    expect(useConversationsStore.getState().dmMessages.map((m) => m.id)).toEqual(['x1']);
    expect(listDms).not.toHaveBeenCalled();
    env.last().send({ op: 'dm.message.create', d: { message: dm('x2', 'd9') } });
    await vi.advanceTimersByTimeAsync(0);
    expect(listDms).toHaveBeenCalledWith('secret-A');
    expect(useConversationsStore.getState().dmChannels.map((d) => d.id)).toEqual(['d9', 'd1']);
    expect(useConversationsStore.getState().dmMessages.map((m) => m.id)).toEqual(['x1']);
    // No notification, sound or unread mark: a conversation is not a channel.
    expect([notifyOnMessage, playSound].map((fn) => vi.mocked(fn).mock.calls.length)).toEqual([0, 0]);
    expect(useUnreadStore.getState().unreadChannels).toEqual([]);
  });

  it('drops a frame whose records do not fit, logs its op alone, and goes on with the next', () => {
    env = setup();
    env.last().open();
    env.last().send({ op: 'message.create', d: { message: { id: 'm0', channel_id: 'c1', content: 'тайна' } } });
    env.last().send({ op: 'message.update', d: { message: { ...message('m0'), content: null } } });
    env.last().send({ op: 'message.create', d: { message: message('m1') } });
    expect(useChannelMessagesStore.getState().messages.map((m) => m.id)).toEqual(['m1']);
    expect(env.log.warn.mock.calls).toEqual([
      ['[realtime] message.create dropped'],
      ['[realtime] message.update dropped'],
    ]);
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
    expect(useChannelMessagesStore.getState().messages).toEqual([]);
  });

  it('applies frames that arrive together in order with one write of the stores', () => {
    env = setup();
    env.last().open();
    const writes = vi.fn();
    const unsubscribe = useChannelMessagesStore.subscribe(writes);
    env.last().receive({ op: 'message.create', d: { message: message('m1') } });
    env.last().receive({ op: 'message.create', d: { message: message('m2') } });
    env.last().receive({ op: 'message.update', d: { message: { ...message('m1'), content: 'правка' } } });
    env.last().receive({ op: 'message.create', d: { message: message('m3') } });
    expect(useChannelMessagesStore.getState().messages).toEqual([]);
    vi.advanceTimersByTime(0);
    unsubscribe();
    expect(useChannelMessagesStore.getState().messages.map((m) => [m.id, m.content])).toEqual([
      ['m1', 'правка'],
      ['m2', 'hi m2'],
      ['m3', 'hi m3'],
    ]);
    expect(writes).toHaveBeenCalledTimes(1);
    expect(vi.mocked(notifyOnMessage).mock.calls.map(([m]) => m.content)).toEqual(['hi m1', 'hi m2', 'hi m3']);
  });

  describe('frameTask', () => {
    let frames: FrameRequestCallback[];
    beforeEach(() => {
      frames = [];
      vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
      vi.stubGlobal('cancelAnimationFrame', vi.fn());
    });
    afterEach(() => {
      vi.unstubAllGlobals();
      Object.defineProperty(document, 'visibilityState', { configurable: true, value: 'visible' });
    });

    it("runs the feed's batch once, just before the next frame, for every frame that came meanwhile", () => {
      // The feed's default schedule: three frames before the next animation frame, one write.
      env = setup();
      env.stop();
      const writes = vi.fn();
      const stop = startRealtime({
        log: env.log,
        openSocket: (url) => {
          const s = new FakeSocket(url);
          env.sockets.push(s);
          return s;
        },
      });
      env.last().open();
      const unsubscribe = useChannelMessagesStore.subscribe(writes);
      for (const id of ['m1', 'm2', 'm3']) env.last().receive({ op: 'message.create', d: { message: message(id) } });
      vi.advanceTimersByTime(50);
      expect(writes).not.toHaveBeenCalled();
      expect(frames).toHaveLength(1);
      frames[0](0);
      expect(useChannelMessagesStore.getState().messages.map((m) => m.id)).toEqual(['m1', 'm2', 'm3']);
      expect(writes).toHaveBeenCalledTimes(1);
      // The frame's fallback timer finds the batch done.
      vi.advanceTimersByTime(200);
      expect(writes).toHaveBeenCalledTimes(1);
      unsubscribe();
      stop();
    });

    it.each([
      ['a frame comes', (ran: () => boolean) => (frames[0](0), ran()), true],
      ['no frame comes within 100 ms', (ran: () => boolean) => (vi.advanceTimersByTime(100), ran()), true],
      ['99 ms pass without a frame', (ran: () => boolean) => (vi.advanceTimersByTime(99), ran()), false],
    ])('in a shown page runs when %s', (_, then, expected) => {
      let runs = 0;
      frameTask(() => (runs += 1));
      expect(runs).toBe(0);
      expect(then(() => runs > 0)).toBe(expected);
      frames[0]?.(0);
      vi.advanceTimersByTime(200);
      expect(runs).toBe(1);
    });

    it('in a hidden page, which draws no frames, runs as a task of its own', async () => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, value: 'hidden' });
      vi.useRealTimers();
      let ran = false;
      frameTask(() => (ran = true));
      expect(frames).toHaveLength(0);
      await new Promise<void>((resolve) => postTask(resolve));
      expect(ran).toBe(true);
    });
  });

  it('posts its batches as tasks, which a stopped clock does not hold back', async () => {
    const order: number[] = [];
    postTask(() => order.push(1));
    postTask(() => order.push(2));
    expect(order).toEqual([]);
    await new Promise<void>((resolve) => postTask(resolve));
    expect(order).toEqual([1, 2]);
  });

  it('drops the frames not yet applied when the connection is replaced', () => {
    env = setup();
    env.last().open();
    env.last().receive({ op: 'message.create', d: { message: message('m1') } });
    env.setToken('secret-B');
    vi.advanceTimersByTime(0);
    expect(useChannelMessagesStore.getState().messages).toEqual([]);
    expect(notifyOnMessage).not.toHaveBeenCalled();
  });

  it('prunes a typing entry at most one second after it expires', () => {
    env = setup();
    env.last().open();
    env.last().send({ op: 'typing.start', d: { channel_id: 'c1', user_id: 'u2', username: 'Лев' } });
    vi.advanceTimersByTime(7_999);
    expect(useLiveStore.getState().typing.get('c1')?.has('u2')).toBe(true);
    vi.advanceTimersByTime(1_001);
    expect(useLiveStore.getState().typing.size).toBe(0);
  });

  it('leaves the typing map as the same value while nothing expires', () => {
    env = setup();
    const listener = vi.fn();
    useLiveStore.subscribe(listener);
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

describe('reloads that frames start', () => {
  // Each call of the mocked method waits for its own answer.
  function answeredByHand<T>(method: { mockImplementation: (fn: () => Promise<T>) => unknown }) {
    const pending: ((value: T) => void)[] = [];
    method.mockImplementation(() => new Promise<T>((resolve) => pending.push(resolve)));
    return pending;
  }
  const counts = (n: number) => [{ channel_id: 'c2', count: n }];

  it('folds mention-count reloads into one in flight and one trailing, so the newest answer lands last', async () => {
    env = setup();
    env.last().open();
    const pending = answeredByHand(env.mentionCounts);
    for (const id of ['m1', 'm2', 'm3', 'm4', 'm5'])
      env.last().send({ op: 'message.create', d: { message: message(id, 'c2') } });
    expect(env.mentionCounts).toHaveBeenCalledTimes(1);
    pending[0](counts(1));
    await vi.advanceTimersByTimeAsync(0);
    expect(useAppStore.getState().mentionCounts).toEqual(counts(1));
    expect(env.mentionCounts).toHaveBeenCalledTimes(2);
    pending[1](counts(5));
    await vi.advanceTimersByTimeAsync(0);
    expect(useAppStore.getState().mentionCounts).toEqual(counts(5));
    expect(env.mentionCounts).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['a replaced token', 'secret-B'],
    ['sign-out', null],
  ])('drops a mention-count answer after %s', async (_, next) => {
    env = setup();
    env.last().open();
    const pending = answeredByHand(env.mentionCounts);
    env.last().send({ op: 'message.create', d: { message: message('m1', 'c2') } });
    env.setToken(next);
    pending[0](counts(3));
    await vi.advanceTimersByTimeAsync(0);
    expect(useAppStore.getState().mentionCounts).toEqual([]);
  });

  it('drops a friend-request list that arrives after sign-out', async () => {
    env = setup();
    env.last().open();
    const pending = answeredByHand(env.listFriendRequests);
    env.last().send({ op: 'friend.request', d: { from_username: 'lev', from_discriminator: '0042' } });
    env.setToken(null);
    pending[0]([{ id: 'fr-late' } as never]);
    await vi.advanceTimersByTimeAsync(0);
    expect(useFriendsStore.getState().friendRequests).toEqual([]);
  });
});
