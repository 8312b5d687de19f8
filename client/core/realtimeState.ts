// Live state that the realtime feed fills, plus the shared lists of other subsystems that its frames
// touch. Kept as its own vanilla store so the application store can merge or wrap it later.
import { createStore } from 'zustand/vanilla';

export type RealtimeStatus = 'offline' | 'connecting' | 'online';
export type PresenceStatus = 'online' | 'idle' | 'dnd' | 'offline';

export interface Presence {
  activityName: string | null;
  streaming: boolean;
  /** A presence status as the service sent it, or null while none is known. */
  status: string | null;
}

export interface TypingEntry {
  username: string;
  /** Milliseconds since 1970; the entry counts only while now is earlier. */
  expiresAt: number;
}

/** Channel id -> user id -> entry. Maps, because object keys that look like integers lose insertion order. */
export type TypingMap = ReadonlyMap<string, ReadonlyMap<string, TypingEntry>>;

export interface FeedAttachment {
  id: string;
  file_name: string;
  size_bytes: number;
  content_type: string;
  storage_url: string;
}

/** The fields of the service's message record that the feed reads; the rest is stored as received. */
export interface FeedMessage {
  id: string;
  channel_id: string;
  author_id: string;
  content: string;
  updated_at?: string | null;
  attachments?: FeedAttachment[] | null;
}

export interface FeedPin {
  message_id: string;
  channel_id: string;
  content?: string;
  updated_at?: string | null;
}

export interface AttachmentView {
  id: string;
  name: string;
  size: number;
  type: string;
  url: string;
  spoiler: boolean;
}

export interface FeedMember {
  user_id: string;
  verified?: boolean;
  role_ids?: string[];
}

export interface FeedUser {
  id: string;
  username: string;
  verified?: boolean;
}

export interface FeedServer {
  id: string;
  verified?: boolean;
}

export const UNREAD_CHANNELS_KEY = 'zorvant_unread_channels';

export interface LiveState {
  realtimeStatus: RealtimeStatus;
  /** The browser's own network flag; it only changes the connection label. */
  networkOnline: boolean;
  typing: TypingMap;
  unreadChannels: string[];
  presenceMap: Record<string, Presence>;
  channelPins: FeedPin[];
  reactionSummaries: Record<string, unknown[]>;
  attachmentsByMessage: Record<string, AttachmentView[]>;
  serverMembers: FeedMember[];
  profileUser: FeedUser | null;
  friendRequests: unknown[];
  friendStatuses: Record<string, string>;
}

export interface LiveActions {
  setRealtimeStatus(status: RealtimeStatus): void;
  setNetworkOnline(online: boolean): void;
  setUnreadChannels(list: string[]): void;
  addUnreadChannel(channelId: string): void;
  removeUnreadChannel(channelId: string): void;
  /** Replaces any of the live fields; `unreadChannels` is written through to storage. */
  patchLive(patch: Partial<LiveState>): void;
}

export type LiveStore = LiveState & LiveActions;

function readUnreadChannels(): string[] {
  try {
    const text = globalThis.localStorage?.getItem(UNREAD_CHANNELS_KEY);
    if (!text) return [];
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed.filter((v): v is string => typeof v === 'string') : [];
  } catch {
    return [];
  }
}

function writeUnreadChannels(list: string[]): void {
  try {
    globalThis.localStorage?.setItem(UNREAD_CHANNELS_KEY, JSON.stringify(list));
  } catch {
    // A refused write (quota) leaves the list in memory only.
  }
}

export function initialLiveState(): LiveState {
  return {
    realtimeStatus: 'offline',
    networkOnline: typeof navigator === 'undefined' ? true : navigator.onLine !== false,
    typing: new Map(),
    unreadChannels: readUnreadChannels(),
    presenceMap: {},
    channelPins: [],
    reactionSummaries: {},
    attachmentsByMessage: {},
    serverMembers: [],
    profileUser: null,
    friendRequests: [],
    friendStatuses: {},
  };
}

export function createLiveStore() {
  return createStore<LiveStore>()((set, get) => ({
    ...initialLiveState(),
    setRealtimeStatus: (realtimeStatus) => set({ realtimeStatus }),
    setNetworkOnline: (networkOnline) => set({ networkOnline }),
    setUnreadChannels: (unreadChannels) => {
      writeUnreadChannels(unreadChannels);
      set({ unreadChannels });
    },
    addUnreadChannel: (channelId) => {
      const current = get().unreadChannels;
      if (!current.includes(channelId)) get().setUnreadChannels([...current, channelId]);
    },
    removeUnreadChannel: (channelId) => {
      const current = get().unreadChannels;
      if (current.includes(channelId)) get().setUnreadChannels(current.filter((id) => id !== channelId));
    },
    patchLive: (patch) => {
      if (patch.unreadChannels) writeUnreadChannels(patch.unreadChannels);
      set(patch);
    },
  }));
}

/** The page's one live store. */
export const liveStore = createLiveStore();
