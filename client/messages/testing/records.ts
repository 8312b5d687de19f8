// Records of the service as the message tests need them.
import type { Message } from '../../core/records';

/** A plain message of channel c1 whose content is its id, unless `extra` says otherwise. */
export const message = (id: string, extra: Partial<Message> = {}): Message => ({
  id,
  channel_id: 'c1',
  author_id: 'me',
  content: id,
  attachments: [],
  created_at: '2024-01-01T00:00:00Z',
  ...extra,
});
