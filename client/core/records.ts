/**
 * The service's records as its REST answers and feed frames send them, beside the REST client that
 * returns them; the features and the core name them from here.
 */

// Records of the user and the session that the core reads (wire fields in the service's snake case),
// and the client's own modes.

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

// Records of servers, channels, roles and members as the service sends them.

export type ChannelType = 'text' | 'voice' | 'category' | 'welcome' | 'rules';

export interface Server {
  id: string;
  name: string;
  slug?: string | null;
  description?: string | null;
  icon_url?: string | null;
  banner_url?: string | null;
  owner_id: string;
  verified: boolean;
  discoverable?: boolean;
  category?: string | null;
  tag?: string | null;
  tag_icon_url?: string | null;
}

export interface Channel {
  id: string;
  server_id: string;
  name: string;
  channel_type: ChannelType;
  position?: number;
  topic?: string | null;
  slowmode_seconds?: number;
  is_nsfw?: boolean;
  allowed_role_ids?: string[];
  cover_url?: string | null;
  welcome_enabled?: boolean;
  user_limit?: number | null;
}

export interface Invite {
  code: string;
}

export interface Role {
  id: string;
  name: string;
  color?: string | null;
  permissions?: number;
  position?: number;
  [field: string]: unknown;
}

export interface Member {
  user_id: string;
  username?: string;
  discriminator?: string;
  nickname?: string | null;
  avatar_url?: string | null;
  avatar_frame_url?: string | null;
  profile_background_url?: string | null;
  server_tag?: string | null;
  server_tag_icon_url?: string | null;
  server_tag_id?: string | null;
  verified?: boolean;
  server_muted?: boolean;
  server_deafened?: boolean;
  role_ids?: string[];
  [field: string]: unknown;
}

/** The user's own member profile of a server (the answer of `serverMemberProfile`). */
export type MemberProfile = Record<string, unknown>;

export interface Ban {
  user_id: string;
  username: string;
  discriminator: string;
  reason?: string | null;
}

export interface AuditEntry {
  id: string;
  actor_id: string | null;
  action: string;
  target_user_id: string | null;
  reason?: string | null;
  created_at: string;
}
export type ServerEmoji = { id: string; name: string; image_url: string; [field: string]: unknown };

// Records of messages as the service sends them, and the client's attachment view.

export interface Attachment {
  id: string;
  file_name: string;
  content_type: string;
  size_bytes: number;
  storage_url: string;
  kind?: 'image' | 'video' | 'audio' | 'file';
}

export interface Message {
  id: string;
  channel_id: string;
  author_id: string;
  reply_to_message_id?: string | null;
  content: string;
  system_kind?: string | null;
  attachments: Attachment[];
  created_at: string;
  updated_at?: string | null;
  deleted_at?: string | null;
  [field: string]: unknown;
}

export interface PinnedMessage {
  message_id: string;
  channel_id: string;
  author_id?: string;
  reply_to_message_id?: string | null;
  content: string;
  created_at?: string;
  updated_at?: string | null;
  [field: string]: unknown;
}

export interface ReactionSummary {
  emoji_name: string;
  count: number;
  reacted_by_me: boolean;
}

export interface ReactionUser {
  username: string;
  discriminator: string;
}

export interface Sticker {
  id: string;
  name: string;
  image_url: string;
}

export interface StickerPack {
  id: string;
  name: string;
  cover_url: string | null;
  stickers: Sticker[];
}

/** An attachment as the views show it. */
export interface AttachmentView {
  id: string;
  name: string;
  size: number;
  type: string;
  url: string;
  spoiler: boolean;
}

/** Attachment as the composer sends it (the service assigns the id). */
export type OutgoingAttachment = Omit<Attachment, 'id'>;

// Records of friends, requests, blocks and conversations as the service sends them.

export interface Friend {
  id: string;
  username: string;
  discriminator: string;
  avatar_url?: string | null;
  avatar_frame_url?: string | null;
  profile_background_url?: string | null;
  server_tag?: string | null;
  server_tag_icon_url?: string | null;
  server_tag_id?: string | null;
}

export interface FriendRequest {
  id: string;
  requester_id: string;
  requester_username: string;
  requester_discriminator: string;
  recipient_id: string;
  recipient_username: string;
  recipient_discriminator: string;
}

export interface BlockedUser {
  id: string;
  username: string;
  discriminator: string;
}

export interface DmChannel {
  id: string;
  /** "group" for a group conversation; anything else is a conversation with one friend. */
  kind?: string | null;
  /** The group's title. */
  name?: string | null;
  friend_id?: string | null;
  friend_username?: string | null;
  friend_discriminator?: string | null;
  friend_avatar_url?: string | null;
  friend_avatar_frame_url?: string | null;
  friend_profile_background_url?: string | null;
  friend_server_tag?: string | null;
  friend_server_tag_icon_url?: string | null;
  friend_server_tag_id?: string | null;
  [field: string]: unknown;
}

export interface DmMessage {
  id: string;
  /** The conversation it belongs to; the feed's frames carry it. */
  conversation_id?: string;
  author_id: string;
  content: string;
  created_at: string;
  [field: string]: unknown;
}
export type SessionRow = Record<string, unknown>;
export type SupportThread = Record<string, unknown>;
export type Cosmetic = Record<string, unknown> & { image_url?: string | null };

/** One advertisement; `format` is a style modifier ("banner" makes the block wider). */
export interface Ad {
  format?: string | null;
  image_url?: string | null;
  title?: string | null;
  body?: string | null;
  cta_label?: string | null;
  cta_url?: string | null;
  [field: string]: unknown;
}

/** One entry of the public server catalogue. */
export interface DiscoverServer {
  id: string;
  name: string;
  description?: string | null;
  icon_url?: string | null;
  banner_url?: string | null;
  verified?: boolean;
  category?: string | null;
  featured?: boolean;
  /** The user is a member already. */
  joined?: boolean;
  member_count?: number;
  [field: string]: unknown;
}
