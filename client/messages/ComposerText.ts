/** The composer's text rules: slash commands, the forward block, mention labels and the counter. */
import { messageLimit } from '../core/format';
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

/** Every remembered label replaced by its token, longest labels first so "@abc" beats "@ab". */
export function labelsToMentions(text: string, labels: MentionLabels): string {
  const ordered = labels
    .map((pair, index) => ({ pair, index }))
    .sort((a, b) => b.pair[0].length - a.pair[0].length || a.index - b.index);
  let result = text;
  for (const { pair } of ordered) {
    if (pair[0] !== '') result = result.split(pair[0]).join(pair[1]);
  }
  return result;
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
