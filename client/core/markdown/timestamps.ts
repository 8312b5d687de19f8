// Texts of `<t:seconds:style>` tokens, for ru-RU in the viewer's time zone.

export type TimestampStyle = 'f' | 'F' | 'R' | 'd' | 'D' | 't' | 'T';

// Formatters are costly to build; the zone is read once, when a formatter is first needed.
let timeFormat: Intl.DateTimeFormat | undefined;
let dateFormat: Intl.DateTimeFormat | undefined;
let dateTimeFormat: Intl.DateTimeFormat | undefined;
let relativeFormat: Intl.RelativeTimeFormat | undefined;

const units: ReadonlyArray<readonly [Intl.RelativeTimeFormatUnit, number]> = [
  ['year', 31_536_000],
  ['month', 2_592_000],
  ['day', 86_400],
  ['hour', 3_600],
  ['minute', 60],
  ['second', 1],
];

export function formatTimestampToken(seconds: number, style?: string): string {
  const date = new Date(seconds * 1000);
  switch (style) {
    case 'R':
      return formatRelativeTime(date);
    case 't':
    case 'T':
      timeFormat ??= new Intl.DateTimeFormat('ru-RU', { hour: '2-digit', minute: '2-digit' });
      return timeFormat.format(date);
    case 'd':
    case 'D':
      dateFormat ??= new Intl.DateTimeFormat('ru-RU', { day: '2-digit', month: '2-digit', year: 'numeric' });
      return dateFormat.format(date);
    default:
      dateTimeFormat ??= new Intl.DateTimeFormat('ru-RU', {
        day: '2-digit',
        month: '2-digit',
        year: 'numeric',
        hour: '2-digit',
        minute: '2-digit',
      });
      return dateTimeFormat.format(date);
  }
}

/** Math.round already rounds halves towards positive infinity, as the relative form wants. */
export function formatRelativeTime(date: Date, now: number = Date.now()): string {
  const d = Math.round((date.getTime() - now) / 1000);
  const size = Math.abs(d);
  const [unit, length] = units.find(([, len]) => len <= size) ?? units[units.length - 1];
  relativeFormat ??= new Intl.RelativeTimeFormat('ru-RU', { numeric: 'auto' });
  return relativeFormat.format(Math.round(d / length), unit);
}
