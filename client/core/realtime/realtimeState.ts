// Live state that only the realtime feed writes: the connection, the browser's network flag, the
// typing map and the presence map of other users. In memory only; it lives as long as the page.
import { declareStore } from '../declareStore';
import type { User } from '../records';

export type RealtimeStatus = 'offline' | 'connecting' | 'online';

export interface Presence {
  activityName: string | null;
  streaming: boolean;
  /** The status as the service sent it, or null while none is known. */
  status: string | null;
}

export interface TypingEntry {
  username: string;
  /** Milliseconds since 1970; the entry counts only while now is earlier. */
  expiresAt: number;
}

/** Channel id -> user id -> entry. Maps, because object keys that look like integers lose insertion order. */
export type TypingMap = ReadonlyMap<string, ReadonlyMap<string, TypingEntry>>;

export interface LiveState {
  realtimeStatus: RealtimeStatus;
  /** The browser's own network flag; it only changes the connection label. */
  networkOnline: boolean;
  typing: TypingMap;
  presenceMap: Record<string, Presence>;
}

declare module '../overlays' {
  interface OverlayKinds {
    /** The user shown by the open profile dialog; the feed keeps its verified mark current. */
    userProfile: User;
  }
}

export function initialLiveState(): LiveState {
  return {
    realtimeStatus: 'offline',
    networkOnline: typeof navigator === 'undefined' ? true : navigator.onLine !== false,
    typing: new Map(),
    presenceMap: {},
  };
}

export const useLiveStore = declareStore<LiveState>('live', {
  signOut: 'bySession',
  sample: {
    presenceMap: { f: { activityName: 'игра', streaming: false, status: 'dnd' } },
    typing: new Map([['c1', new Map([['f', { username: 'f', expiresAt: Date.now() + 5000 }]])]]),
  },
})(initialLiveState);
