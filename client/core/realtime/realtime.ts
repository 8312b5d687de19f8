// The realtime feed: one receive-only socket per access token, reopened on the back-off, whose
// frames go through the pure dispatcher into the stores as they are at that moment.
import { api, refreshRefusedToken } from '../api';
import { setNotice, showNotice, useNoticeStore } from '../notices';
import { notifyOnMessage, sendDesktopNotification } from '../notifications';
import { readFeatureFeed, writeFeatureFeed } from './featureFeed';
import {
  dispatchRealtimeFrames,
  parseRealtimeFrame,
  pruneTyping,
  type DispatchPatch,
  type DispatchState,
  type RealtimeEffect,
} from './realtimeDispatch';
import { useLiveStore, type RealtimeStatus } from './realtimeState';
import { reloadDeclaredStores } from '../declareStore';
import { leaveSession, SESSION_ENDED } from '../session/session';
import { playSound } from '../sounds';
import { useAppStore } from '../store';
import { setUnreadChannels, useUnreadStore } from './unread';
import { openOverlay, overlayNow } from '../overlays';
import { sessionToken } from '../sessionRequest';

export const FIRST_RETRY_MS = 1_000;
export const MAX_RETRY_MS = 15_000;
export const TYPING_PRUNE_MS = 1_000;
/**
 * An open socket counts as the feed being back once it has carried a frame or stayed up this long:
 * a service that accepts the socket and closes it at once (an expired token) must not reset the
 * back-off, nor start a catch-up per attempt.
 */
export const STABLE_OPEN_MS = 3_000;
export const REALTIME_UNAVAILABLE = 'Realtime-соединение недоступно';
/** The service's close codes: the token is not (or no longer) good; the session was ended. */
export const CLOSE_UNAUTHORIZED = 4001;
export const CLOSE_SESSION_ENDED = 4003;

/**
 * What a close of the live connection leads to: 4001 refreshes the token (the new token then opens
 * a connection of its own) and retries meanwhile, 4003 ends the session, any other close retries.
 */
export function closeAction(code: number): 'refresh' | 'end-session' | 'retry' {
  if (code === CLOSE_UNAUTHORIZED) return 'refresh';
  if (code === CLOSE_SESSION_ENDED) return 'end-session';
  return 'retry';
}

export interface SocketLike {
  readonly readyState: number;
  onopen: ((event: Event) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  close(): void;
}

export interface RealtimeOptions {
  openSocket?: (url: string) => SocketLike;
  now?: () => number;
  log?: Pick<Console, 'info' | 'error' | 'warn'>;
  /** Runs the application of the frames received meanwhile (default: `frameTask`). */
  schedule?: (task: () => void) => void;
}

let taskPort: MessagePort | null = null;
const postedTasks: (() => void)[] = [];

/**
 * Runs `task` as a task of its own after the tasks already queued. It is a posted message, not a
 * timer: a hidden page's timer throttling and a paused clock do not hold it back.
 */
export function postTask(task: () => void): void {
  if (!taskPort) {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => postedTasks.shift()?.();
    taskPort = channel.port2;
  }
  postedTasks.push(task);
  taskPort.postMessage(null);
}

// A frame that the engine does not draw within this time (a window it keeps from drawing) no longer waits.
const FRAME_WAIT_MS = 100;

/**
 * Runs `task` just before the next frame is drawn, so that whatever arrives within one frame is
 * applied and drawn once. A hidden page draws no frames: there the task is a task of its own
 * (`postTask`), and in a page that is shown but not drawn it runs after `FRAME_WAIT_MS`.
 */
export function frameTask(task: () => void): void {
  if (typeof requestAnimationFrame === 'undefined' || document.visibilityState === 'hidden') {
    postTask(task);
    return;
  }
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    task();
  };
  const frame = requestAnimationFrame(run);
  const timer = setTimeout(run, FRAME_WAIT_MS);
}

/** The address with the token's value hidden; only the masked form is ever logged. */
export function maskSocketUrl(url: string): string {
  return url.replace(/token=[^&]*/, 'token=***');
}

export function connectionLabel(networkOnline: boolean, status: RealtimeStatus): { text: string; dotClass: string } {
  if (!networkOnline) return { text: 'Нет сети', dotClass: 'is-offline' };
  if (status === 'online') return { text: 'Realtime', dotClass: 'is-online' };
  if (status === 'connecting') return { text: 'Подключение', dotClass: 'is-connecting' };
  return { text: 'Нет realtime', dotClass: 'is-offline' };
}

const setStatus = (realtimeStatus: RealtimeStatus) => useLiveStore.setState({ realtimeStatus });

// Mention counts reload once per new message; with one request in flight the frames meanwhile fold
// into one trailing request, so an older answer can never land after a newer one.
const mentionReload = { running: false, trailing: null as string | null };

function reloadMentionCounts(token: string): void {
  if (mentionReload.running) {
    mentionReload.trailing = token;
    return;
  }
  mentionReload.running = true;
  api
    .mentionCounts(token)
    .then(
      (counts) => {
        if (sessionToken() === token) useAppStore.getState().setMentionCounts(counts);
      },
      () => undefined,
    )
    .finally(() => {
      mentionReload.running = false;
      const next = mentionReload.trailing;
      mentionReload.trailing = null;
      if (next !== null) reloadMentionCounts(next);
    });
}

/** Reloads a list with the session's token; an answer after sign-out, or for a replaced token, is dropped. */
function reloadForSession<T>(load: (token: string) => Promise<T>, apply: (answer: T) => void): void {
  const current = sessionToken();
  if (!current) return;
  load(current).then(
    (answer) => {
      if (sessionToken() === current) apply(answer);
    },
    () => undefined,
  );
}

function runEffect(effect: RealtimeEffect, token: string): void {
  switch (effect.kind) {
    case 'notify':
      void notifyOnMessage(effect.message);
      return;
    case 'reloadMentionCounts':
      reloadMentionCounts(token);
      return;
    case 'reloadFriendRequests':
      reloadForSession(
        (t) => api.listFriendRequests(t),
        (friendRequests) => writeFeatureFeed({ friendRequests }),
      );
      return;
    case 'reloadDms':
      reloadForSession(
        (t) => api.listDms(t),
        (dmChannels) => writeFeatureFeed({ dmChannels }),
      );
      return;
    case 'sound':
      playSound(effect.event);
      return;
    case 'notice':
      showNotice(effect.text);
      return;
    case 'desktopNotification':
      void sendDesktopNotification({
        title: effect.title,
        body: effect.body,
        tag: effect.tag,
        onClick: () => useAppStore.getState().setActiveZone(effect.clickZone),
      });
      return;
  }
}

/** Every store the frames touch, read at the moment of the frame: the core's own, and the features' through their handlers. */
function readDispatchState(): DispatchState {
  const app = useAppStore.getState();
  const live = useLiveStore.getState();
  return {
    ...readFeatureFeed(),
    accessToken: app.session?.accessToken || null,
    user: app.user,
    servers: app.servers,
    profileUser: overlayNow('userProfile') ?? null,
    typing: live.typing,
    unreadChannels: useUnreadStore.getState().unreadChannels,
    presenceMap: live.presenceMap,
  };
}

function writeDispatchPatch(patch: DispatchPatch): void {
  const app = useAppStore.getState();
  if (patch.servers) app.setServers(patch.servers);
  if (patch.user) app.setUser(patch.user);
  if (patch.unreadChannels) setUnreadChannels(patch.unreadChannels);
  const { typing, presenceMap, profileUser } = patch;
  if (typing || presenceMap) useLiveStore.setState({ ...(typing && { typing }), ...(presenceMap && { presenceMap }) });
  if (profileUser) openOverlay('userProfile', profileUser);
  writeFeatureFeed(patch);
}

/**
 * Applies parsed frames that arrived together, in order: the stores are written once for all of
 * them, then their effects run. `token` is the connection's own, which the mention counts use.
 */
export function handleRealtimeFrames(frames: readonly unknown[], token: string, now: number = Date.now()): void {
  if (frames.length === 0) return;
  const { patch, effects } = dispatchRealtimeFrames(readDispatchState(), frames, now);
  writeDispatchPatch(patch);
  for (const effect of effects) runEffect(effect, token);
}

/** Applies one parsed frame at once. */
export function handleRealtimeFrame(frame: unknown, token: string, now: number = Date.now()): void {
  if (frame !== undefined) handleRealtimeFrames([frame], token, now);
}

// The frame checks are a chunk of their own, with the record checks: the first socket opens once it is here.
let frameCheck: typeof import('./frameCheck') | null = null;

export async function loadFrameCheck(): Promise<void> {
  frameCheck ??= await import('./frameCheck');
}

interface Connection {
  token: string;
  shut: boolean;
  socket: SocketLike | null;
  timer: ReturnType<typeof setTimeout> | null;
  delay: number;
  /** Frames received since the last batch was applied; a task to apply them is on its way. */
  pending: unknown[];
  /** The open socket has carried a frame or stayed up for `STABLE_OPEN_MS`. */
  stable: boolean;
  stableTimer: ReturnType<typeof setTimeout> | null;
  /** The open socket is a reconnect: once it proves stable, what the frames missed is reloaded. */
  catchUpDue: boolean;
}

export class RealtimeFeed {
  private connection: Connection | null = null;
  /** A connection of this session has opened: every later open is a reconnect that may have missed frames. */
  private openedBefore = false;
  private readonly now: () => number;
  private readonly log: Pick<Console, 'info' | 'error' | 'warn'>;
  private readonly openSocket: (url: string) => SocketLike;
  private readonly schedule: (task: () => void) => void;

  constructor(options: RealtimeOptions = {}) {
    this.schedule = options.schedule ?? frameTask;
    this.now = options.now ?? Date.now;
    this.log = options.log ?? console;
    this.openSocket = options.openSocket ?? ((url) => new WebSocket(url));
  }

  /** Follows the session's access token: a new token replaces the whole connection. */
  setToken(token: string | null | undefined): void {
    const next = token || null;
    if (next !== null && next === this.connection?.token) return;
    this.stop();
    if (next === null) {
      // Signed out: the next session's first open is a first open again.
      this.openedBefore = false;
      setStatus('offline');
      return;
    }
    const connection: Connection = {
      token: next,
      shut: false,
      socket: null,
      timer: null,
      delay: FIRST_RETRY_MS,
      pending: [],
      stable: false,
      stableTimer: null,
      catchUpDue: false,
    };
    this.connection = connection;
    this.connect(connection);
  }

  /** Shuts the live connection: no state changes and no retries from it any more. */
  stop(): void {
    const old = this.connection;
    if (!old) return;
    this.connection = null;
    old.shut = true;
    if (old.timer !== null) clearTimeout(old.timer);
    old.timer = null;
    this.unsettle(old);
    old.pending = [];
    old.socket?.close();
  }

  private connect(connection: Connection): void {
    connection.timer = null;
    if (connection.shut) return;
    if (frameCheck === null) {
      loadFrameCheck().then(
        () => this.connect(connection),
        (error: unknown) => {
          this.log.error(`[realtime] frame checks not loaded: ${error instanceof Error ? error.name : 'error'}`);
          if (!connection.shut) this.retry(connection);
        },
      );
      return;
    }
    const { checkRealtimeFrame } = frameCheck;
    const address = api.websocketUrl(connection.token);
    const url = maskSocketUrl(address);
    this.log.info('[realtime] connecting to', url);
    setStatus('connecting');
    let socket: SocketLike;
    try {
      socket = this.openSocket(address);
    } catch (error) {
      // An address the platform refuses throws at once; count it as a failed attempt so the back-off runs.
      this.log.error(`[realtime] error: ${error instanceof Error ? error.name : 'error'}, readyState 3, ${url}`);
      setNotice(REALTIME_UNAVAILABLE);
      this.retry(connection);
      return;
    }
    connection.socket = socket;

    socket.onopen = () => {
      this.log.info('[realtime] connected');
      if (connection.shut) return;
      setStatus('online');
      if (useNoticeStore.getState().notice === REALTIME_UNAVAILABLE) setNotice(null);
      // Frames sent while the feed was down (or between two tokens' sockets) are gone: the catch-up
      // follows once this socket proves to be back.
      connection.catchUpDue = this.openedBefore;
      this.openedBefore = true;
      connection.stable = false;
      connection.stableTimer = setTimeout(() => this.settle(connection), STABLE_OPEN_MS);
    };
    socket.onclose = (event) => {
      this.log.info(`[realtime] closed: code ${event.code}${event.wasClean ? '' : ', not clean'}`);
      if (connection.shut) return;
      connection.socket = null;
      connection.stable = false;
      this.unsettle(connection);
      const action = closeAction(event.code);
      if (action === 'end-session') {
        this.stop();
        leaveSession(SESSION_ENDED);
        return;
      }
      this.retry(connection);
      // The new token replaces this connection; until it comes, the back-off goes on.
      if (action === 'refresh') void refreshRefusedToken(connection.token);
    };
    socket.onerror = (event) => {
      // One line of text: the shell's log shows an object argument only as "[object Object]".
      this.log.error(`[realtime] error: ${event.type}, readyState ${socket.readyState}, ${url}`);
      if (connection.shut) return;
      setStatus('offline');
      setNotice(REALTIME_UNAVAILABLE);
    };
    // Each frame is a task of its own; the frames that arrive before the next animation frame
    // are applied together, so a burst writes the stores and draws once per frame drawn.
    socket.onmessage = (event) => {
      if (connection.shut) return;
      if (!connection.stable) this.settle(connection);
      const frame = checkRealtimeFrame(parseRealtimeFrame(event.data), this.log);
      if (frame === undefined) return;
      connection.pending.push(frame);
      if (connection.pending.length === 1) this.schedule(() => this.applyPending(connection));
    };
  }

  /** The open socket is the feed back: the back-off starts again from its first wait, and a reconnect catches up. */
  private settle(connection: Connection): void {
    if (connection.shut || connection.stable || connection.socket === null) return;
    const catchUp = connection.catchUpDue;
    this.unsettle(connection);
    connection.stable = true;
    connection.delay = FIRST_RETRY_MS;
    if (catchUp) this.catchUp(connection.token);
  }

  private unsettle(connection: Connection): void {
    if (connection.stableTimer !== null) clearTimeout(connection.stableTimer);
    connection.stableTimer = null;
    connection.catchUpDue = false;
  }

  /** Reloads what the frames missed: the mention counts here, the rest by the features' hooks. */
  private catchUp(token: string): void {
    reloadMentionCounts(token);
    reloadDeclaredStores(token);
  }

  private applyPending(connection: Connection): void {
    const frames = connection.pending;
    connection.pending = [];
    if (!connection.shut) handleRealtimeFrames(frames, connection.token, this.now());
  }

  /** Schedules the next attempt after the current delay, then doubles the delay up to the cap. */
  private retry(connection: Connection): void {
    setStatus('offline');
    connection.timer = setTimeout(() => this.connect(connection), connection.delay);
    connection.delay = Math.min(connection.delay * 2, MAX_RETRY_MS);
  }
}

/**
 * Starts the page's feed: follows the store's access token, keeps the browser's network flag and
 * prunes the typing map every second. Returns the stop function for the page's end.
 */
export function startRealtime(options: RealtimeOptions = {}): () => void {
  const now = options.now ?? Date.now;
  const feed = new RealtimeFeed(options);

  const onOnline = () => useLiveStore.setState({ networkOnline: true });
  const onOffline = () => useLiveStore.setState({ networkOnline: false });
  window.addEventListener('online', onOnline);
  window.addEventListener('offline', onOffline);

  const prune = setInterval(() => {
    const typing = useLiveStore.getState().typing;
    const next = pruneTyping(typing, now());
    if (next !== typing) useLiveStore.setState({ typing: next });
  }, TYPING_PRUNE_MS);

  feed.setToken(sessionToken());
  const unsubscribe = useAppStore.subscribe((state, previous) => {
    const token = state.session?.accessToken || null;
    if (token !== (previous.session?.accessToken || null)) feed.setToken(token);
  });

  return () => {
    unsubscribe();
    clearInterval(prune);
    window.removeEventListener('online', onOnline);
    window.removeEventListener('offline', onOffline);
    feed.stop();
  };
}
