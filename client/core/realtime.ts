// The realtime feed: one receive-only socket per access token, reopened on the back-off, whose
// frames go through the pure dispatcher into the stores of the moment.
import { dispatchRealtimeFrame, parseRealtimeFrame, pruneTyping, type DispatchPatch, type DispatchState, type RealtimeEffect } from './realtimeDispatch';
import { liveStore, type FeedMessage, type FeedServer, type FeedUser, type RealtimeStatus } from './realtimeState';
import { notifyOnMessage, sendDesktopNotification } from './notifications';
import { playSound } from './sounds';

export const FIRST_RETRY_MS = 1_000;
export const MAX_RETRY_MS = 15_000;
export const TYPING_PRUNE_MS = 1_000;
export const REALTIME_UNAVAILABLE = 'Realtime-соединение недоступно';

/** The part of the application store that the feed reads and writes, always at the moment of use. */
export interface RealtimeAppState {
  session: { accessToken: string } | null;
  user: FeedUser | null;
  servers: FeedServer[];
  messages: FeedMessage[];
  activeChannelId: string | null;
  setUser(user: FeedUser | null): void;
  setServers(servers: FeedServer[]): void;
  setMessages(messages: FeedMessage[]): void;
  setMentionCounts(counts: unknown[]): void;
  setActiveZone(zone: 'home'): void;
}

export interface RealtimeAppStore {
  getState(): RealtimeAppState;
  subscribe(listener: (state: RealtimeAppState, previous: RealtimeAppState) => void): () => void;
}

export interface RealtimeApi {
  websocketUrl(token: string): string;
  mentionCounts(token: string): Promise<unknown>;
  listFriendRequests(token: string): Promise<unknown>;
}

/** The notice line of the chat panel: the plain form, the timed form and what it shows now. */
export interface NoticeLine {
  current(): string | null;
  set(text: string | null): void;
  show(text: string): void;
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
  store: RealtimeAppStore;
  api: RealtimeApi;
  notice: NoticeLine;
  live?: typeof liveStore;
  openSocket?: (url: string) => SocketLike;
  now?: () => number;
  log?: Pick<Console, 'info' | 'error'>;
  notify?: (message: FeedMessage) => void;
  desktopNotification?: typeof sendDesktopNotification;
  sound?: (event: string) => void;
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

interface Connection {
  token: string;
  shut: boolean;
  socket: SocketLike | null;
  timer: ReturnType<typeof setTimeout> | null;
  delay: number;
}

export class RealtimeFeed {
  private connection: Connection | null = null;
  private readonly live: typeof liveStore;
  private readonly now: () => number;
  private readonly log: Pick<Console, 'info' | 'error'>;

  constructor(private readonly options: RealtimeOptions) {
    this.live = options.live ?? liveStore;
    this.now = options.now ?? Date.now;
    this.log = options.log ?? console;
  }

  get token(): string | null {
    return this.connection?.token ?? null;
  }

  /** Follows the session's access token: a new token replaces the whole connection. */
  setToken(token: string | null | undefined): void {
    const next = token || null;
    if (next !== null && next === this.connection?.token && !this.connection.shut) return;
    this.shutConnection();
    if (next === null) {
      this.live.getState().setRealtimeStatus('offline');
      return;
    }
    const connection: Connection = { token: next, shut: false, socket: null, timer: null, delay: FIRST_RETRY_MS };
    this.connection = connection;
    this.connect(connection);
  }

  stop(): void {
    this.shutConnection();
  }

  private shutConnection(): void {
    const old = this.connection;
    if (!old) return;
    this.connection = null;
    old.shut = true;
    if (old.timer !== null) clearTimeout(old.timer);
    old.timer = null;
    old.socket?.close();
  }

  private connect(connection: Connection): void {
    connection.timer = null;
    if (connection.shut) return;
    const realUrl = this.options.api.websocketUrl(connection.token);
    const url = maskSocketUrl(realUrl);
    this.log.info('[realtime] connecting to', url);
    this.live.getState().setRealtimeStatus('connecting');
    let socket: SocketLike;
    try {
      socket = (this.options.openSocket ?? ((u: string) => new WebSocket(u) as SocketLike))(realUrl);
    } catch (error) {
      // A malformed address throws at once; treat it like a failed attempt so the back-off still runs.
      this.log.error('[realtime] error', error instanceof Error ? error.name : 'error', { readyState: 3, url });
      this.failed(connection, true);
      return;
    }
    connection.socket = socket;

    socket.onopen = () => {
      this.log.info('[realtime] connected');
      if (connection.shut) return;
      connection.delay = FIRST_RETRY_MS;
      this.live.getState().setRealtimeStatus('online');
      if (this.options.notice.current() === REALTIME_UNAVAILABLE) this.options.notice.set(null);
    };
    socket.onclose = (event) => {
      this.log.info('[realtime] closed', { code: event.code, reason: event.reason, wasClean: event.wasClean });
      if (connection.shut) return;
      this.failed(connection, false);
    };
    socket.onerror = (event) => {
      this.log.error('[realtime] error', event.type, { readyState: socket.readyState, url });
      if (connection.shut) return;
      this.live.getState().setRealtimeStatus('offline');
      this.options.notice.set(REALTIME_UNAVAILABLE);
    };
    socket.onmessage = (event) => {
      if (connection.shut) return;
      this.handleFrame(parseRealtimeFrame(event.data), connection.token);
    };
  }

  /** Schedules the next attempt after the current delay, then doubles the delay up to the cap. */
  private failed(connection: Connection, withNotice: boolean): void {
    this.live.getState().setRealtimeStatus('offline');
    if (withNotice) this.options.notice.set(REALTIME_UNAVAILABLE);
    connection.socket = null;
    connection.timer = setTimeout(() => this.connect(connection), connection.delay);
    connection.delay = Math.min(connection.delay * 2, MAX_RETRY_MS);
  }

  /** Applies one parsed frame to the stores as they are now; `token` is the connection's own. */
  handleFrame(frame: unknown, token: string): void {
    if (frame === undefined) return;
    const { patch, effects } = dispatchRealtimeFrame(this.readState(), frame, this.now());
    this.writePatch(patch);
    for (const effect of effects) this.runEffect(effect, token);
  }

  private readState(): DispatchState {
    const app = this.options.store.getState();
    const live = this.live.getState();
    return {
      accessToken: app.session?.accessToken || null,
      activeChannelId: app.activeChannelId,
      user: app.user,
      messages: app.messages,
      servers: app.servers,
      channelPins: live.channelPins,
      reactionSummaries: live.reactionSummaries,
      attachmentsByMessage: live.attachmentsByMessage,
      serverMembers: live.serverMembers,
      profileUser: live.profileUser,
      friendStatuses: live.friendStatuses,
      typing: live.typing,
      unreadChannels: live.unreadChannels,
      presenceMap: live.presenceMap,
    };
  }

  private writePatch(patch: DispatchPatch): void {
    const { user, messages, servers, ...livePatch } = patch;
    const app = this.options.store.getState();
    if (messages) app.setMessages(messages);
    if (servers) app.setServers(servers);
    if (user) app.setUser(user);
    if (Object.keys(livePatch).length > 0) this.live.getState().patchLive(livePatch);
  }

  private runEffect(effect: RealtimeEffect, token: string): void {
    const o = this.options;
    switch (effect.kind) {
      case 'notify':
        (o.notify ?? notifyOnMessage)(effect.message);
        return;
      case 'reloadMentionCounts':
        o.api.mentionCounts(token).then(
          (counts) => {
            if (Array.isArray(counts)) o.store.getState().setMentionCounts(counts);
          },
          () => undefined,
        );
        return;
      case 'reloadFriendRequests': {
        const current = o.store.getState().session?.accessToken;
        if (!current) return;
        o.api.listFriendRequests(current).then(
          (list) => {
            if (Array.isArray(list)) this.live.getState().patchLive({ friendRequests: list });
          },
          () => undefined,
        );
        return;
      }
      case 'sound':
        (o.sound ?? playSound)(effect.event);
        return;
      case 'notice':
        o.notice.show(effect.text);
        return;
      case 'desktopNotification':
        void (o.desktopNotification ?? sendDesktopNotification)({
          title: effect.title,
          body: effect.body,
          tag: effect.tag,
          onClick: () => o.store.getState().setActiveZone(effect.clickZone),
        });
        return;
    }
  }
}

/**
 * Starts the page's feed: follows the store's access token, keeps the browser's network flag and
 * prunes the typing map. Returns the stop function for the page's end.
 */
export function startRealtime(options: RealtimeOptions): { feed: RealtimeFeed; stop: () => void } {
  const live = options.live ?? liveStore;
  const now = options.now ?? Date.now;
  const feed = new RealtimeFeed(options);

  const onOnline = () => live.getState().setNetworkOnline(true);
  const onOffline = () => live.getState().setNetworkOnline(false);
  window.addEventListener('online', onOnline);
  window.addEventListener('offline', onOffline);

  const prune = setInterval(() => {
    const typing = live.getState().typing;
    const next = pruneTyping(typing, now());
    if (next !== typing) live.getState().patchLive({ typing: next });
  }, TYPING_PRUNE_MS);

  feed.setToken(options.store.getState().session?.accessToken);
  const unsubscribe = options.store.subscribe((state, previous) => {
    const token = state.session?.accessToken || null;
    if (token !== (previous.session?.accessToken || null)) feed.setToken(token);
  });

  return {
    feed,
    stop: () => {
      unsubscribe();
      clearInterval(prune);
      window.removeEventListener('online', onOnline);
      window.removeEventListener('offline', onOffline);
      feed.stop();
    },
  };
}
