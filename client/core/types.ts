/** Records of the service that the core reads (wire fields in the service's snake case). */

export interface TokenPair {
  access_token: string;
  refresh_token: string;
}

export interface User {
  id: string;
  username: string;
  discriminator: string;
  email: string;
  verified: boolean;
  bio?: string | null;
  banner_url?: string | null;
  profile_frame_url?: string | null;
  avatar_url?: string | null;
  avatar_frame_url?: string | null;
  profile_background_url?: string | null;
  server_tag?: string | null;
  server_tag_icon_url?: string | null;
  server_tag_id?: string | null;
  created_at?: string;
  server_count?: number;
}

export interface MentionCount {
  channel_id: string;
  count: number;
}

export interface SoundOverride {
  event: string;
  url: string;
}

export interface Announcement {
  id: string;
  [field: string]: unknown;
}

export interface BootstrapInfo {
  announcements: Announcement[];
  feature_flags?: unknown;
  sounds?: SoundOverride[];
}

/** The client's own record of the token pair, kept in the store and under `zorvant_session`. */
export interface Session {
  accessToken: string;
  refreshToken: string;
}

export type ThemeMode = 'dark' | 'light';
export type PresenceStatus = 'online' | 'idle' | 'dnd' | 'offline';
export type ActivityMode = 'playing' | 'listening' | 'watching';
export type Zone = 'server' | 'home' | 'settings' | 'quests' | 'discover';
export type NotificationMode = 'all' | 'mentions' | 'none';

export interface GameInfo {
  name: string;
  cover_url?: string;
}
