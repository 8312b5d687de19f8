/** The composer's text rules: slash commands, the forward block, mention labels and the counter. */
import { messageLimit } from '../../core/format';
import { hasVisibleText } from './visibleText';

export interface SlashCommand {
  name: 'help' | 'shrug' | 'me' | 'spoiler';
  description: string;
  takesArgument: boolean;
}

export const slashCommands: readonly SlashCommand[] = [
  { name: 'help', description: 'показать список команд', takesArgument: false },
  { name: 'shrug', description: 'вставить ¯\\_(ツ)_/¯', takesArgument: false },
  { name: 'me', description: 'действие от вашего имени', takesArgument: true },
  { name: 'spoiler', description: 'отправить текст как спойлер', takesArgument: true },
];

export const SHRUG = '¯\\_(ツ)_/¯';

export const HELP_TEXT = [
  '**Команды Зорванта**',
  '- `/help` - список команд',
  '- `/shrug` - вставить shrug',
  '- `/spoiler текст` - отправить spoiler',
  '- `/me действие` - отправить действие от вашего имени',
  '- `@silent текст` - отправить без уведомления получателю',
].join('\n');

const FORWARD_LINES = 8;

/** The text with the forward block before it; without a source the text is unchanged. */
export function quoteForward(text: string, source: { content: string } | null | undefined): string {
  if (!source) return text;
  const quoted = source.content
    .split('\n')
    .slice(0, FORWARD_LINES)
    .map((line) => `> ${line}`)
    .join('\n');
  return ['Пересланное сообщение:', quoted, text].filter((part) => part !== '').join('\n\n');
}

/** Commands match the whole text, case-sensitively; anything else is sent as typed. */
export function applySlashCommand(text: string, username: string | null | undefined): string {
  if (text === '/help') return HELP_TEXT;
  if (text === '/shrug') return SHRUG;
  if (text.startsWith('/spoiler ')) return `||${text.slice(9).trim()}||`;
  if (text.startsWith('/me ')) return `*${username || 'user'} ${text.slice(4).trim()}*`;
  return text;
}

/** Remembered mention labels ("@name") with their tokens, in the order they were remembered. */
export type MentionLabels = ReadonlyArray<readonly [label: string, token: string]>;

// What may continue a name after "@": letters, digits and "_", and "." or "-" before more of them.
const NAME_CHAR = /[\wа-яё]/i;
const JOINER = /[.-]/;

function continuesName(text: string, at: number): boolean {
  let i = at;
  while (i < text.length && JOINER.test(text[i])) i++;
  return i < text.length && NAME_CHAR.test(text[i]);
}

/** Whether `label` stands at `at` as a whole name: not inside a word, not followed by more of a name. */
function wholeLabelAt(text: string, at: number, label: string): boolean {
  if (!text.startsWith(label, at)) return false;
  if (at > 0 && NAME_CHAR.test(text[at - 1])) return false;
  return !continuesName(text, at + label.length);
}

/**
 * Every remembered label that stands as a whole name replaced by its token, longest labels first, so
 * "@abc" beats "@ab"; "@Anna" is not "@Ann" followed by "a", and "x@Ann.ru" is an address, not a
 * mention. One pass over the text, so a token put in is never matched again.
 */
export function labelsToMentions(text: string, labels: MentionLabels): string {
  const ordered = labels
    .map((pair, index) => ({ pair, index }))
    .filter(({ pair }) => pair[0] !== '')
    .sort((a, b) => b.pair[0].length - a.pair[0].length || a.index - b.index)
    .map(({ pair }) => pair);
  if (ordered.length === 0) return text;
  let result = '';
  let i = 0;
  while (i < text.length) {
    const pair = ordered.find(([label]) => wholeLabelAt(text, i, label));
    if (pair) {
      result += pair[1];
      i += pair[0].length;
    } else {
      result += text[i];
      i += 1;
    }
  }
  return result;
}

/** The label map with one more pair; a label remembered again takes the new token. */
export function withLabel(labels: MentionLabels, label: string, token: string): MentionLabels {
  return [...labels.filter(([l]) => l !== label), [label, token]];
}

export interface MentionNames {
  /** The active server's roles; `@everyone` is never a label. */
  roles: readonly { id: string; name: string }[];
  members: readonly { user_id: string; username?: string; nickname?: string | null }[];
  user: { id: string; username?: string | null } | null;
}

/**
 * Known mention tokens of a message turned into labels, each remembered in the returned map (for the
 * edit dialog's own map). Unknown roles and users stay as raw tokens.
 */
export function mentionsToLabels(
  content: string,
  names: MentionNames,
  labels: MentionLabels = [],
): { text: string; labels: MentionLabels } {
  let map = labels;
  const label = (token: string, name: string) => {
    const text = `@${name}`;
    map = withLabel(map, text, token);
    return text;
  };
  const roles = names.roles.filter((r) => r.name !== '@everyone');
  const withRoles = content.replace(/<@&([\w-]+)>/g, (token, id: string) => {
    const role = roles.find((r) => r.id.toLowerCase() === id.toLowerCase());
    return role ? label(token, role.name) : token;
  });
  const text = withRoles.replace(/<@([\w-]+)>/g, (token, id: string) => {
    const lower = id.toLowerCase();
    const member = names.members.find((m) => m.user_id.toLowerCase() === lower);
    const name = member
      ? member.nickname || member.username
      : names.user && names.user.id.toLowerCase() === lower
        ? names.user.username
        : null;
    return name ? label(token, name) : token;
  });
  return { text, labels: map };
}

export const NEAR_LIMIT = Math.floor(messageLimit * 0.8);

export interface CounterState {
  /** Length in UTF-16 code units, as the service counts it. */
  length: number;
  over: boolean;
  near: boolean;
  visible: boolean;
  className: string;
  label: string;
}

export function composerCounter(text: string): CounterState {
  const length = text.length;
  const over = length > messageLimit;
  const near = length >= NEAR_LIMIT;
  const visible = hasVisibleText(text);
  let label = `${length}/${messageLimit}`;
  if (over) label += ' · лимит превышен';
  else if (near) label += ' · близко к лимиту';
  if (text !== '' && !visible) label += ' · нет видимых символов';
  const className = `composer-counter${over ? ' is-over' : near ? ' is-warning' : ''}`;
  return { length, over, near, visible, className, label };
}
