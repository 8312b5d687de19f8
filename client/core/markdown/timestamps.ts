// Texts of `<t:seconds:style>` tokens, as ru-RU writes them in the viewer's time zone, built by
// hand like every date of the client (format.ts).
import { clockText, dayText, pluralForm } from '../format';

export type TimestampStyle = 'f' | 'F' | 'R' | 'd' | 'D' | 't' | 'T';

type Unit = 'year' | 'month' | 'day' | 'hour' | 'minute' | 'second';

/** The units of the relative form, largest first, with their length in seconds. */
export const RELATIVE_UNITS: ReadonlyArray<readonly [Unit, number]> = [
  ['year', 31_536_000],
  ['month', 2_592_000],
  ['day', 86_400],
  ['hour', 3_600],
  ['minute', 60],
  ['second', 1],
];

/** The forms after a number (one, few, many), as "через N …" and "N … назад" take them. */
const forms: Record<Unit, readonly [string, string, string]> = {
  year: ['год', 'года', 'лет'],
  month: ['месяц', 'месяца', 'месяцев'],
  day: ['день', 'дня', 'дней'],
  hour: ['час', 'часа', 'часов'],
  minute: ['минуту', 'минуты', 'минут'],
  second: ['секунду', 'секунды', 'секунд'],
};

/** What ru-RU says instead of a number, by the signed count of the unit. */
const named: Record<Unit, Readonly<Record<number, string>>> = {
  year: { [-1]: 'в прошлом году', 0: 'в этом году', 1: 'в следующем году' },
  month: { [-1]: 'в прошлом месяце', 0: 'в этом месяце', 1: 'в следующем месяце' },
  day: { [-2]: 'позавчера', [-1]: 'вчера', 0: 'сегодня', 1: 'завтра', 2: 'послезавтра' },
  hour: { 0: 'в этот час' },
  minute: { 0: 'в эту минуту' },
  second: { 0: 'сейчас' },
};

/** Digits in groups of three, split by no-break spaces, as ru-RU groups them. */
function grouped(n: number): string {
  const digits = String(n);
  let out = '';
  for (let i = 0; i < digits.length; i++) {
    if (i > 0 && (digits.length - i) % 3 === 0) out += '\u00a0';
    out += digits[i];
  }
  return out;
}

export function formatTimestampToken(seconds: number, style?: string): string {
  const date = new Date(seconds * 1000);
  switch (style) {
    case 'R':
      return formatRelativeTime(date);
    case 't':
    case 'T':
      return clockText(date);
    case 'd':
    case 'D':
      return dayText(date);
    default:
      return `${dayText(date)}, ${clockText(date)}`;
  }
}

/** Math.round already rounds halves towards positive infinity, as the relative form wants. */
export function formatRelativeTime(date: Date, now: number = Date.now()): string {
  const d = Math.round((date.getTime() - now) / 1000);
  const size = Math.abs(d);
  const [unit, length] = RELATIVE_UNITS.find(([, len]) => len <= size) ?? RELATIVE_UNITS[RELATIVE_UNITS.length - 1];
  const count = Math.round(d / length);
  const phrase = named[unit][count];
  if (phrase !== undefined) return phrase;
  const n = Math.abs(count);
  const text = `${grouped(n)} ${pluralForm(n, ...forms[unit])}`;
  return count < 0 ? `${text} назад` : `через ${text}`;
}
