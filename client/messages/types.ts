/** Records of messages as the service sends them, and the client's attachment view. */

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
