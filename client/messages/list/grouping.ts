/** Which rows of the message list run on under the previous row's author line. */
import { formatClock } from '../../core/format';
import type { Message } from '../../core/records';

export const GROUP_WINDOW_MS = 300_000;

type Groupable = Pick<Message, 'author_id' | 'created_at' | 'reply_to_message_id'>;

/**
 * Grouped under the previous entry when it is by the same author, this one is no reply, and it
 * came less than five minutes later. The previous entry may be a system row. An unreadable time
 * never groups: NaN compares false.
 */
export function isGrouped(message: Groupable, previous: Groupable | undefined): boolean {
  if (!previous || previous.author_id !== message.author_id || message.reply_to_message_id) return false;
  const gap = Date.parse(message.created_at) - Date.parse(previous.created_at);
  return gap < GROUP_WINDOW_MS;
}

/** Hours and minutes, as grouped rows and system rows show them; empty for an unreadable time. */
export const shortTime = (value: string) => formatClock(value);

/** Hours, minutes and seconds, as beside the author; empty for an unreadable time. */
export const longTime = (value: string) => formatClock(value, true);
