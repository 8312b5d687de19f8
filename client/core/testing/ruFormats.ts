// The platform's ru-RU formatters: the reference that the client's hand-built dates are tested
// against. Built at each call, so that they follow the time zone the test has set.
const twoDigits = { day: '2-digit', month: '2-digit' } as const;
const clock = { hour: '2-digit', minute: '2-digit' } as const;
const format = (options: Intl.DateTimeFormatOptions) => (date: Date) =>
  new Intl.DateTimeFormat('ru-RU', options).format(date);

export const ruTime = format(clock);
export const ruDate = format({ ...twoDigits, year: 'numeric' });
export const ruDateTime = format({ ...twoDigits, year: 'numeric', ...clock });
export const ruShortDateTime = format({ ...twoDigits, ...clock });
export const ruLongDate = format({ day: '2-digit', month: 'long', year: 'numeric' });
export const ruRelative = (count: number, unit: Intl.RelativeTimeFormatUnit) =>
  new Intl.RelativeTimeFormat('ru-RU', { numeric: 'auto' }).format(count, unit);
