/**
 * The composer's three matchers over the end of the text (mentions after "@", slash commands after a
 * leading "/", emoji after ":") and what accepting a suggestion does to the text.
 */
import { slashCommands, type SlashCommand } from './composerText';

export interface MentionSuggestion {
  kind: 'role' | 'user';
  /** The role's id or the member's user id. */
  id: string;
  /** The text after "@". */
  label: string;
  color?: string | null;
  /** For members: username#discriminator. */
  hint?: string;
}

export interface MentionRole {
  id: string;
  name: string;
  color?: string | null;
  position?: number;
}

export interface MentionMember {
  user_id: string;
  username?: string;
  nickname?: string | null;
  discriminator?: unknown;
}

const MENTION_TAIL = /(^|\s)@([\wа-яё.-]*)$/i;
const COMMAND_TEXT = /^\/(\w*)$/;
const EMOJI_TAIL = /(^|\s):([a-z0-9_+-]{2,})$/i;
const EMOJI_WORD = /:([a-z0-9_+-]{2,})$/i;
const ROLE_LIMIT = 4;
const MENTION_LIMIT = 8;
export const EMOJI_SUGGESTION_LIMIT = 8;

/** The roles that can be mentioned, highest first; `@everyone` is not one of them. */
export function mentionRoles<R extends MentionRole>(roles: readonly R[]): R[] {
  return roles.filter((r) => r.name !== '@everyone').sort((a, b) => (b.position ?? 0) - (a.position ?? 0));
}

/** Roles (at most 4) then members whose name holds what follows the "@" at the end; 8 in all. */
export function matchMentions(
  text: string,
  roles: readonly MentionRole[],
  members: readonly MentionMember[],
): MentionSuggestion[] {
  const match = MENTION_TAIL.exec(text);
  if (!match) return [];
  const q = match[2].toLowerCase();
  const found: MentionSuggestion[] = [];
  for (const role of roles) {
    if (found.length >= ROLE_LIMIT) break;
    if (role.name.toLowerCase().includes(q))
      found.push({ kind: 'role', id: role.id, label: role.name, color: role.color ?? null });
  }
  let people = 0;
  for (const member of members) {
    if (people >= MENTION_LIMIT || found.length >= MENTION_LIMIT) break;
    const username = member.username ?? '';
    const nickname = member.nickname ?? '';
    if (!username.toLowerCase().includes(q) && !nickname.toLowerCase().includes(q)) continue;
    people += 1;
    found.push({
      kind: 'user',
      id: member.user_id,
      label: nickname || username,
      hint: `${username}#${String(member.discriminator ?? '')}`,
    });
  }
  return found;
}

export const mentionToken = (s: Pick<MentionSuggestion, 'kind' | 'id'>): string =>
  s.kind === 'role' ? `<@&${s.id}>` : `<@${s.id}>`;

/** The text with its "@…" tail replaced by the label and one space. */
export function acceptMentionText(text: string, suggestion: MentionSuggestion): string {
  return text.replace(MENTION_TAIL, (_, before: string) => `${before}@${suggestion.label} `);
}

/** The slash commands whose name begins with what follows a lone leading "/". */
export function matchCommands(text: string): SlashCommand[] {
  const match = COMMAND_TEXT.exec(text);
  if (!match) return [];
  const q = match[1].toLowerCase();
  return slashCommands.filter((c) => c.name.startsWith(q));
}

export const acceptCommandText = (command: SlashCommand): string =>
  `/${command.name}${command.takesArgument ? ' ' : ''}`;

/** The word after ":" at the end of the text (two characters at least), or null. */
export function emojiQuery(text: string): string | null {
  const match = EMOJI_TAIL.exec(text);
  return match ? match[2] : null;
}

/** The text with its ":word" tail replaced by the emoji, nothing after it. */
export const acceptEmojiText = (text: string, emoji: string): string => text.replace(EMOJI_WORD, () => emoji);
