/** Shared text helpers: dates, the Russian plural, name cuts, status labels, search queries. */
import type { PresenceStatus } from './records';

export const messageLimit = 4000;
const NAME_LIMIT = 24;

const MONTHS = [
  'января',
  'февраля',
  'марта',
  'апреля',
  'мая',
  'июня',
  'июля',
  'августа',
  'сентября',
  'октября',
  'ноября',
  'декабря',
];

function toDate(value: string | number | Date): Date | null {
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

// Dates and times are written by hand as ru-RU writes them, in the viewer's time zone of the
// moment: the first locale formatter of a page costs tens of milliseconds, and the locale data it
// loads stays in the page's memory.
const two = (n: number) => (n < 10 ? `0${n}` : String(n));

/** "чч:мм", or "чч:мм:сс" with `seconds`. */
export function clockText(date: Date, seconds = false): string {
  const hm = `${two(date.getHours())}:${two(date.getMinutes())}`;
  return seconds ? `${hm}:${two(date.getSeconds())}` : hm;
}

const dayAndMonth = (date: Date) => `${two(date.getDate())}.${two(date.getMonth() + 1)}`;

/** "дд.мм.гггг". */
export function dayText(date: Date): string {
  return `${dayAndMonth(date)}.${date.getFullYear()}`;
}

/** "чч:мм", or "чч:мм:сс" with `seconds`. An unreadable date gives empty text. */
export function formatClock(value: string | number | Date, seconds = false): string {
  const date = toDate(value);
  return date ? clockText(date, seconds) : '';
}

/** Day, full month name and year, e.g. "05 марта 2024 г.". An unreadable date gives empty text. */
export function formatLongDate(value: string | number | Date): string {
  const date = toDate(value);
  return date ? `${two(date.getDate())} ${MONTHS[date.getMonth()]} ${date.getFullYear()} г.` : '';
}

/** "дд.мм, чч:мм". An unreadable date gives empty text. */
export function formatShortDateTime(value: string | number | Date): string {
  const date = toDate(value);
  return date ? `${dayAndMonth(date)}, ${clockText(date)}` : '';
}

/** "дд.мм.гггг, чч:мм:сс". An unreadable date gives empty text. */
export function formatDateTime(value: string | number | Date): string {
  const date = toDate(value);
  return date ? `${dayText(date)}, ${clockText(date, true)}` : '';
}

/** The form of a noun after the number `n`: "1 год", "2 года", "5 лет". */
export function pluralForm(n: number, one: string, few: string, many: string): string {
  const a = Math.abs(n) % 10;
  const b = Math.abs(n) % 100;
  return a === 1 && b !== 11 ? one : a >= 2 && a <= 4 && (b < 12 || b > 14) ? few : many;
}

export function pluralRu(n: number, one: string, few: string, many: string): string {
  return `${n} ${pluralForm(n, one, few, many)}`;
}

/**
 * How much of one line of text from the service (a name, a title) a notice, a notification, a row or
 * a title shows; the store keeps the whole value. A megabyte-long name laid out whole stalls the page.
 */
export const LINE_LIMIT = 80;

/** The text cut to `limit` characters with an ellipsis, never through the middle of a surrogate pair. */
export function cutLine(text: string, limit: number = LINE_LIMIT): string {
  if (text.length <= limit) return text;
  const end = /[\uD800-\uDBFF]/.test(text.charAt(limit - 1)) ? limit - 1 : limit;
  return `${text.slice(0, end)}…`;
}

export function cutName(name: string): string {
  return cutLine(name, NAME_LIMIT);
}

export function stripTag(name: string): string {
  const at = name.indexOf('#');
  return at === -1 ? name : name.slice(0, at);
}

export const statusLabels: Record<PresenceStatus, string> = {
  online: 'В сети',
  idle: 'Отошёл',
  dnd: 'Не беспокоить',
  offline: 'Не в сети',
};

export function normalizeStatus(value: unknown): PresenceStatus {
  return value === 'online' || value === 'idle' || value === 'dnd' ? value : 'offline';
}

export interface SearchQuery {
  text: string;
  from?: string;
  mentions?: string;
  has?: string;
  before?: string;
  after?: string;
}

const OPERATOR = /^(from|mentions|has|before|after):(.+)$/i;

export function parseSearchQuery(query: string): SearchQuery {
  const result: SearchQuery = { text: '' };
  const words: string[] = [];
  for (const word of query.trim().split(/\s+/)) {
    if (!word) continue;
    const match = OPERATOR.exec(word);
    if (match) {
      const key = match[1].toLowerCase() as Exclude<keyof SearchQuery, 'text'>;
      result[key] = match[2].toLowerCase();
    } else {
      words.push(word);
    }
  }
  result.text = words.join(' ').toLowerCase();
  return result;
}
