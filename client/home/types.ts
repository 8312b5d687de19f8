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
  friend_id?: string | null;
  name?: string | null;
  [field: string]: unknown;
}

export type DmMessage = Record<string, unknown> & { id: string };
export type SessionRow = Record<string, unknown>;
export type SupportThread = Record<string, unknown>;
export type Cosmetic = Record<string, unknown> & { image_url?: string | null };
export type Ad = Record<string, unknown>;
export type DiscoverServer = Record<string, unknown>;
