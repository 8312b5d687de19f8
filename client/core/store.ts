/**
 * The session's own data: the session, the user, the server list, the active ids, the theme and the
 * presence; each feature holds its own. The fields that survive a restart are kept in local storage.
 */
import { declareStore } from './declareStore';
import type { ActivityMode, MentionCount, PresenceStatus, Server, Session, ThemeMode, User, Zone } from './records';
import { isPresenceStatus, readStorage, removeStorage, writeStorage } from './storage';

export const SESSION_KEY = 'zorvant_session';
export const THEME_KEY = 'zorvant_theme';
export const PRESENCE_KEY = 'zorvant_presence_status';
export const ACTIVITY_MODE_KEY = 'zorvant_activity_mode';
export const ACTIVITY_TEXT_KEY = 'zorvant_activity_text';
export const ACTIVE_SERVER_KEY = 'zorvant_active_server_id';
export const ACTIVE_CHANNEL_KEY = 'zorvant_active_channel_id';

const ACTIVITY_TEXT_LIMIT = 64;

export interface AppFields {
  session: Session | null;
  user: User | null;
  servers: Server[];
  mentionCounts: MentionCount[];
  themeMode: ThemeMode;
  presenceStatus: PresenceStatus;
  activityMode: ActivityMode;
  activityText: string;
  activeServerId: string | null;
  activeChannelId: string | null;
  activeZone: Zone;
  voiceFocusOpen: boolean;
}

export interface AppSetters {
  setSession: (session: Session | null) => void;
  setUser: (user: User | null) => void;
  setServers: (servers: Server[]) => void;
  setMentionCounts: (counts: MentionCount[]) => void;
  setThemeMode: (mode: ThemeMode) => void;
  setPresenceStatus: (status: PresenceStatus) => void;
  setActivityMode: (mode: ActivityMode) => void;
  setActivityText: (text: string) => void;
  setActiveServerId: (id: string | null) => void;
  setActiveChannelId: (id: string | null) => void;
  setActiveZone: (zone: Zone) => void;
  setVoiceFocusOpen: (open: boolean) => void;
}

export type AppState = AppFields & AppSetters;

/** A session counts only when it holds two non-empty token strings. */
export function isSession(value: unknown): value is Session {
  if (!value || typeof value !== 'object') return false;
  const { accessToken, refreshToken } = value as Record<string, unknown>;
  return (
    typeof accessToken === 'string' && accessToken !== '' && typeof refreshToken === 'string' && refreshToken !== ''
  );
}

function parseSession(text: string | null): Session | null {
  if (!text) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  return isSession(parsed) ? { accessToken: parsed.accessToken, refreshToken: parsed.refreshToken } : null;
}

/** The pair in local storage now, as another page of this client may have just stored it; writes nothing. */
export function peekStoredSession(): Session | null {
  return parseSession(readStorage(SESSION_KEY));
}

/**
 * Reads the stored session. One left in session storage by an older build moves to local storage.
 * A text that is not JSON, or not a usable pair, is no session and stays where it is. A pair that is
 * stored as it should be is not written again: another page may store a newer one meanwhile.
 */
export function readStoredSession(): Session | null {
  let text = readStorage(SESSION_KEY);
  let fromSessionStorage = false;
  if (text === null) {
    try {
      text = sessionStorage.getItem(SESSION_KEY);
      fromSessionStorage = text !== null;
    } catch {
      text = null;
    }
  }
  const session = parseSession(text);
  if (!session) return null;
  const normal = JSON.stringify(session);
  if (fromSessionStorage || text !== normal) writeStorage(SESSION_KEY, normal);
  if (fromSessionStorage) {
    try {
      sessionStorage.removeItem(SESSION_KEY);
    } catch {
      /* read-only session storage: the copy in local storage wins from now on */
    }
  }
  return session;
}

function oneOf<T extends string>(value: string | null, allowed: readonly T[], fallback: T): T {
  return value !== null && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

const cutActivityText = (text: string) => text.slice(0, ACTIVITY_TEXT_LIMIT);

/** The store's fields as a fresh page load reads them. */
export function initialFields(): AppFields {
  const presence = readStorage(PRESENCE_KEY);
  return {
    // A document of the shell's own origin (a scheme no browser serves) without the shell's global is
    // a passing one: the web engine now and then gives a new document none of the page's scripts,
    // and the shell loads its page again at once. It leaves the stored session to that page: its
    // start would refresh the pair, and the new pair would be lost with the document.
    session: globalThis.location?.protocol === 'app:' && !window.__ZORVANT_SHELL__ ? null : readStoredSession(),
    user: null,
    servers: [],
    mentionCounts: [],
    themeMode: oneOf(readStorage(THEME_KEY), ['dark', 'light'], 'light'),
    presenceStatus: isPresenceStatus(presence) ? presence : 'online',
    activityMode: oneOf(readStorage(ACTIVITY_MODE_KEY), ['playing', 'listening', 'watching'], 'playing'),
    activityText: cutActivityText(readStorage(ACTIVITY_TEXT_KEY) ?? ''),
    activeServerId: readStorage(ACTIVE_SERVER_KEY),
    activeChannelId: readStorage(ACTIVE_CHANNEL_KEY),
    activeZone: 'server',
    voiceFocusOpen: false,
  };
}

function storeId(key: string, id: string | null) {
  if (id) writeStorage(key, id);
  else removeStorage(key);
}

export const useAppStore = declareStore<AppState>('app', {
  signOut: 'bySession',
  sample: {
    activeChannelId: 'c1',
    mentionCounts: [{ channel_id: 'c1', count: 1 }],
  },
})((set) => ({
  ...initialFields(),
  setSession: (session) => {
    if (session) writeStorage(SESSION_KEY, JSON.stringify(session));
    else removeStorage(SESSION_KEY);
    set({ session });
  },
  setUser: (user) => set({ user }),
  setServers: (servers) => set({ servers }),
  setMentionCounts: (mentionCounts) => set({ mentionCounts }),
  setThemeMode: (themeMode) => {
    writeStorage(THEME_KEY, themeMode);
    set({ themeMode });
  },
  setPresenceStatus: (presenceStatus) => {
    writeStorage(PRESENCE_KEY, presenceStatus);
    set({ presenceStatus });
  },
  setActivityMode: (activityMode) => {
    writeStorage(ACTIVITY_MODE_KEY, activityMode);
    set({ activityMode });
  },
  setActivityText: (text) => {
    const activityText = cutActivityText(text);
    if (activityText.trim() === '') removeStorage(ACTIVITY_TEXT_KEY);
    else writeStorage(ACTIVITY_TEXT_KEY, activityText);
    set({ activityText });
  },
  setActiveServerId: (activeServerId) => {
    storeId(ACTIVE_SERVER_KEY, activeServerId);
    set({ activeServerId });
  },
  setActiveChannelId: (activeChannelId) => {
    storeId(ACTIVE_CHANNEL_KEY, activeChannelId);
    set({ activeChannelId });
  },
  setActiveZone: (activeZone) => set({ activeZone }),
  setVoiceFocusOpen: (voiceFocusOpen) => set({ voiceFocusOpen }),
}));

/** The store itself, for code outside the views (answers, timers, the feed). */
export const AppStore = useAppStore;

/** Sets the page's theme attribute and the colour scheme of the web view's own controls. */
export function applyTheme(mode: ThemeMode): void {
  const root = document.documentElement;
  root.setAttribute('data-theme', mode);
  root.style.colorScheme = mode;
}
