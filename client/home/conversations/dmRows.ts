/** A conversation's title and labels, its rows with day separators and compact runs, and its search. */
import { cutLine, formatLongDate, parseSearchQuery } from '../../core/format';
import { shortTime } from '../../messages/list/grouping';
import type { DmChannel, DmMessage } from '../../core/records';

/** Messages of one author closer than this run on under the first one's avatar and name. */
export const dmGroupWindowMs = 420_000;

const DAY_MS = 86_400_000;
const LINK = /https?:\/\/\S+/i;

export const isGroupDm = (dm: DmChannel) => dm.kind === 'group';

export function dmTitle(dm: DmChannel): string {
  if (isGroupDm(dm)) return cutLine(dm.name || 'Групповой DM');
  return `${cutLine(dm.friend_username || 'DM')}#${cutLine(dm.friend_discriminator || '0000', 16)}`;
}

/** How the view names the other side: the group's title, else the friend's name without the tag. */
export function otherSideLabel(dm: DmChannel): string {
  if (isGroupDm(dm)) return dmTitle(dm);
  return dm.friend_username ? cutLine(dm.friend_username) : dmTitle(dm);
}

function localDay(time: number): string {
  const date = new Date(time);
  return `${date.getFullYear()}-${date.getMonth()}-${date.getDate()}`;
}

/** "Сегодня", "Вчера" or the long date, by the viewer's local calendar. */
export function dmDayLabel(value: string, now: number = Date.now()): string {
  const time = Date.parse(value);
  if (Number.isNaN(time)) return '';
  const day = localDay(time);
  if (day === localDay(now)) return 'Сегодня';
  if (day === localDay(now - DAY_MS)) return 'Вчера';
  return formatLongDate(time);
}

/** Hours and minutes, two digits each; empty for an unreadable time. */
export const formatDmTime = shortTime;

export type DmRow =
  | { kind: 'day'; key: string; label: string }
  | { kind: 'full' | 'compact'; key: string; message: DmMessage; mine: boolean };

/**
 * The rows of the shown messages, oldest first: a day row wherever the local day changes, and each
 * message full or compact. A message whose time cannot be read starts no day and never runs on.
 */
export function buildDmRows(
  messages: readonly DmMessage[],
  userId: string | null | undefined,
  now = Date.now(),
): DmRow[] {
  const rows: DmRow[] = [];
  let day: string | null = null;
  let author: string | null = null;
  let time = NaN;
  for (const message of messages) {
    const at = Date.parse(message.created_at);
    if (!Number.isNaN(at) && localDay(at) !== day) {
      day = localDay(at);
      author = null;
      rows.push({ kind: 'day', key: `day-${message.id}`, label: dmDayLabel(message.created_at, now) });
    }
    const compact = author !== null && message.author_id === author && at - time < dmGroupWindowMs;
    rows.push({ kind: compact ? 'compact' : 'full', key: message.id, message, mine: message.author_id === userId });
    author = message.author_id;
    time = at;
  }
  return rows;
}

export interface DmSearchContext {
  userId: string | null | undefined;
  username: string | null | undefined;
  conversation: DmChannel;
}

/** The messages that a search text selects; a blank text selects them all. */
export function searchDmMessages(
  messages: readonly DmMessage[],
  text: string,
  { userId, username, conversation }: DmSearchContext,
): DmMessage[] {
  if (text.trim() === '') return [...messages];
  const query = parseSearchQuery(text);
  // Only links can be told from the text; any other "has" or any "mentions" matches nothing.
  if (query.mentions) return [];
  if (query.has && query.has !== 'link' && query.has !== 'embed') return [];
  const mineWords = `${username ?? ''} я вы me self`.toLowerCase();
  const otherWords = dmTitle(conversation).toLowerCase();
  const before = query.before ? Date.parse(query.before) : NaN;
  const after = query.after ? Date.parse(query.after) : NaN;
  return messages.filter((message) => {
    const content = message.content.toLowerCase();
    if (query.text && !content.includes(query.text)) return false;
    if (query.from) {
      const words = message.author_id === userId ? mineWords : otherWords;
      if (!words.includes(query.from)) return false;
    }
    if (query.has && !LINK.test(message.content)) return false;
    if (!Number.isNaN(before) || !Number.isNaN(after)) {
      const at = Date.parse(message.created_at);
      if (Number.isNaN(at)) return false;
      if (!Number.isNaN(before) && !(at < before)) return false;
      if (!Number.isNaN(after) && !(at >= after)) return false;
    }
    return true;
  });
}
