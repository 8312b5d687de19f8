/** The client's view of a message's attachments, built wherever messages arrive (loads, sends, the feed). */
import type { AttachmentView, Message } from './records';

/** Message id to its attachment views; messages without attachments get no entry. */
export function attachmentsByMessage(messages: Message[]): Record<string, AttachmentView[]> {
  const result: Record<string, AttachmentView[]> = {};
  for (const message of messages) {
    if (!message.attachments?.length) continue;
    result[message.id] = message.attachments.map((a) => ({
      id: a.id,
      name: a.file_name,
      size: a.size_bytes,
      type: a.content_type,
      url: a.storage_url,
      spoiler: false,
    }));
  }
  return result;
}
