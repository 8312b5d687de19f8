/** Records of friends, requests, blocks and conversations as the service sends them. */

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
export type Ad = Record<string, unknown>;
export type DiscoverServer = Record<string, unknown>;
