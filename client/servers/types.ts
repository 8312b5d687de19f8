/** Records of servers, channels, roles and members as the service sends them. */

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
