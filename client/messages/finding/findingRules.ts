/**
 * What the finding dialogs match and list among what the client holds: the quick switcher, the
 * message search, the inbox and the jump to a date. Nothing here asks the service. Every match is
 * a substring test on lower-cased text, never a pattern made from the user's words. It comes with
 * the dialogs, not with the page.
 */
import { parseSearchQuery } from '../../core/format';
import { showNotice } from '../../core/notices';
import { useAppStore } from '../../core/store';
import type { User, Ban, Channel, Member, Message, Server } from '../../core/records';
import { selectChannel } from '../../servers/activeServer';
import { useChannelMessagesStore } from '../list/channelMessages';
import { resolveUserNameFrom } from '../../servers/members/moderation';
import { jumpToMessage, useFindingStore } from './finding';
import { closeOverlay } from '../../core/overlays';

export const SWITCHER_LIMIT = 8;
export const SEARCH_RESULT_LIMIT = 20;
export const MENTION_LIMIT = 50;
export const NO_MESSAGES_FROM_DATE = 'В загруженной истории нет сообщений с этой даты — прокрутите выше и повторите';

// ---------------------------------------------------------------------------------------------
// Quick switcher

export interface SwitcherEntry {
  id: string;
  label: string;
  meta: string;
  run: () => void;
}

export const entryKey = (entry: Pick<SwitcherEntry, 'id' | 'meta'>) => `${entry.meta}:${entry.id}`;

/** Servers, then the active server's channels; the meta takes part in the match. */
export function quickSwitcherEntries(
  query: string,
  servers: readonly Server[],
  channels: readonly Channel[],
): SwitcherEntry[] {
  const q = query.trim().toLowerCase();
  const entries: SwitcherEntry[] = [
    ...servers.map((s) => ({
      id: s.id,
      label: s.name,
      meta: 'Сервер',
      // The zone stays: chosen from home, the server shows on the way back to the server zone.
      run: () => useAppStore.getState().setActiveServerId(s.id),
    })),
    ...channels
      .filter((c) => c.channel_type !== 'category')
      .map((c) => ({
        id: c.id,
        label: c.name,
        meta: c.channel_type === 'voice' ? 'Голосовой канал' : 'Текстовый канал',
        run: () => selectChannel(c.id),
      })),
  ];
  return entries.filter((e) => !q || `${e.label} ${e.meta}`.toLowerCase().includes(q)).slice(0, SWITCHER_LIMIT);
}

// ---------------------------------------------------------------------------------------------
// Message search

export interface NameContext {
  user: Pick<User, 'id' | 'username'> | null;
  members: readonly Member[];
  /** The bans last loaded by the bans dialog, the names of users who left. */
  bans?: readonly Ban[];
}

const memberName = (m: Member | undefined) => (m ? m.nickname || m.username || '' : '');

/** The name shown beside another user's message in the results and the inbox. */
export function otherAuthorName(authorId: string, members: readonly Member[], bans: readonly Ban[] = []): string {
  return resolveUserNameFrom(authorId, { user: null, members, bans });
}

export function resultAuthorName(message: Pick<Message, 'author_id'>, context: NameContext): string {
  if (context.user && message.author_id === context.user.id) return context.user.username;
  return otherAuthorName(message.author_id, context.members, context.bans);
}

const LINK = /https?:\/\/\S/i;
const ATTACHMENT_KINDS = new Set(['image', 'video', 'audio']);

function hasHolds(message: Message, has: string): boolean {
  if (has === 'link' || has === 'embed') return LINK.test(message.content);
  if (ATTACHMENT_KINDS.has(has)) return message.attachments.some((a) => a.kind === has);
  if (has === 'file') return message.attachments.length > 0;
  return true;
}

/** A date alone reads as midnight UTC; an unreadable value sets no limit. */
const instant = (value: string | undefined) => (value === undefined ? NaN : Date.parse(value));

export function searchLoadedMessages(query: string, messages: readonly Message[], context: NameContext): Message[] {
  if (!query.trim()) return [];
  const q = parseSearchQuery(query);
  if (!q.text && q.from === undefined && q.mentions === undefined && q.has === undefined) {
    if (q.before === undefined && q.after === undefined) return [];
  }
  const before = instant(q.before);
  const after = instant(q.after);
  const mentions = q.mentions;
  const targets =
    mentions === undefined
      ? []
      : context.members
          .filter(
            (m) =>
              (m.username ?? '').toLowerCase().includes(mentions) ||
              (m.nickname ?? '').toLowerCase().includes(mentions),
          )
          .map((m) => `<@${m.user_id.toLowerCase()}>`);
  const authorName = (m: Message) =>
    (context.user && m.author_id === context.user.id
      ? context.user.username
      : memberName(context.members.find((x) => x.user_id === m.author_id))
    ).toLowerCase();

  const passes = (m: Message) => {
    const content = m.content.toLowerCase();
    if (q.text && !content.includes(q.text)) return false;
    if (q.from !== undefined && !authorName(m).includes(q.from)) return false;
    if (mentions !== undefined && !targets.some((t) => content.includes(t))) return false;
    if (q.has !== undefined && !hasHolds(m, q.has)) return false;
    const at = Date.parse(m.created_at);
    if (!Number.isNaN(before) && !(at < before)) return false;
    if (!Number.isNaN(after) && !(at >= after)) return false;
    return true;
  };
  const found: Message[] = [];
  for (let i = messages.length - 1; i >= 0 && found.length < SEARCH_RESULT_LIMIT; i--) {
    if (passes(messages[i])) found.push(messages[i]);
  }
  return found;
}

// ---------------------------------------------------------------------------------------------
// Inbox

export function unreadChannelsOfServer(channels: readonly Channel[], unread: readonly string[]): Channel[] {
  const ids = new Set(unread);
  return channels.filter((c) => c.channel_type !== 'category' && ids.has(c.id));
}

/** Only the direct form "<@id>" counts: role mentions, @everyone and plain names do not. */
export function loadedMentionsOfMe(messages: readonly Message[], user: Pick<User, 'id'> | null): Message[] {
  if (!user) return [];
  const token = `<@${user.id.toLowerCase()}>`;
  const found: Message[] = [];
  for (let i = messages.length - 1; i >= 0 && found.length < MENTION_LIMIT; i--) {
    if (messages[i].content.toLowerCase().includes(token)) found.push(messages[i]);
  }
  return found;
}

// ---------------------------------------------------------------------------------------------
// Jumps

/** The first loaded message at or after the start of the local day, or null; undefined for a bad date. */
export function firstMessageFromDate(date: string, messages: readonly Message[]): Message | null | undefined {
  const start = Date.parse(`${date}T00:00:00`);
  if (Number.isNaN(start)) return undefined;
  return messages.find((m) => Date.parse(m.created_at) >= start) ?? null;
}

export function jumpToDate(): void {
  const date = useFindingStore.getState().dateValue;
  if (!date) return;
  const target = firstMessageFromDate(date, useChannelMessagesStore.getState().messages);
  if (target === undefined) return;
  closeOverlay('jumpDate');
  if (target === null) showNotice(NO_MESSAGES_FROM_DATE, 4000);
  else jumpToMessage(target.id);
}
