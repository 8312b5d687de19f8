import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  cutLine,
  cutName,
  formatDateTime,
  formatLongDate,
  formatShortDateTime,
  normalizeStatus,
  parseSearchQuery,
  pluralRu,
  statusLabels,
  stripTag,
} from './format';
import { ruLongDate, ruShortDateTime } from './testing/ruFormats';

describe('pluralRu', () => {
  it.each([
    [1, 'one'],
    [2, 'few'],
    [5, 'many'],
    [11, 'many'],
    [12, 'many'],
    [14, 'many'],
    [21, 'one'],
    [22, 'few'],
    [25, 'many'],
    [111, 'many'],
    [112, 'many'],
    [0, 'many'],
    [-1, 'one'],
    [-22, 'few'],
  ])('%i takes the %s form', (n, form) => {
    const forms = { one: 'сервер', few: 'сервера', many: 'серверов' };
    expect(pluralRu(n, forms.one, forms.few, forms.many)).toBe(`${n} ${forms[form as keyof typeof forms]}`);
  });
});

describe('names', () => {
  it.each([
    ['a'.repeat(25), `${'a'.repeat(24)}…`],
    ['a'.repeat(24), 'a'.repeat(24)],
    ['общий', 'общий'],
    // UTF-16 code units: 12 emoji are 24 units and stay whole
    ['😀'.repeat(12), '😀'.repeat(12)],
  ])('cutName(%j)', (name, expected) => {
    expect(cutName(name)).toBe(expected);
  });

  it.each([
    ['a short name', 'Вера', 80, 'Вера'],
    ['exactly the limit', 'x'.repeat(80), 80, 'x'.repeat(80)],
    ['a megabyte', 'я'.repeat(1 << 20), 80, `${'я'.repeat(80)}…`],
    ['an emoji across the limit', `${'x'.repeat(79)}😀tail`, 80, `${'x'.repeat(79)}…`],
    ['a shorter limit', 'abcdef', 3, 'abc…'],
  ])('cutLine: %s', (_, text, limit, expected) => {
    expect(cutLine(text, limit)).toBe(expected);
  });

  it.each([
    ['demo', 'demo'],
    ['demo#0001', 'demo'],
    ['a#b#c', 'a'],
    ['#0001', ''],
  ])('stripTag(%j)', (name, expected) => {
    expect(stripTag(name)).toBe(expected);
  });

  it.each([
    ['online', 'online'],
    ['idle', 'idle'],
    ['dnd', 'dnd'],
    ['offline', 'offline'],
    ['invisible', 'offline'],
    [undefined, 'offline'],
    [null, 'offline'],
  ])('normalizeStatus(%j) is %s, labelled', (value, expected) => {
    const status = normalizeStatus(value);
    expect(status).toBe(expected);
    expect(statusLabels[status]).toBeTruthy();
  });
});

describe('dates in the viewer time zone', () => {
  beforeEach(() => vi.stubEnv('TZ', 'Asia/Yekaterinburg'));
  afterEach(() => vi.unstubAllEnvs());

  it('formats a long date with the day of the local calendar', () => {
    // 21:30 UTC on 31 Dec is already 1 Jan in UTC+5
    expect(formatLongDate('2023-12-31T21:30:00Z')).toBe('01 января 2024 г.');
    expect(formatLongDate('2024-03-05T09:07:00Z')).toBe('05 марта 2024 г.');
  });

  it('formats a short date and time as day.month, hour:minute', () => {
    expect(formatShortDateTime('2024-03-05T09:07:00Z')).toBe('05.03, 14:07');
    expect(formatShortDateTime('2023-12-31T21:30:00Z')).toBe('01.01, 02:30');
  });

  it('gives empty text for a date it cannot read', () => {
    expect(formatLongDate('not a date')).toBe('');
    expect(formatShortDateTime('')).toBe('');
    expect(formatDateTime('later')).toBe('');
  });

  // Written by hand; the platform's ru-RU formatters are the reference.
  it.each(['1970-01-01T00:00:00Z', '2024-02-29T23:59:59Z', '2024-03-05T09:07:03Z', '2026-10-25T21:05:00Z'])(
    'writes %s as the ru-RU formatters do',
    (value) => {
      const date = new Date(value);
      expect(formatLongDate(value)).toBe(ruLongDate(date));
      expect(formatShortDateTime(value)).toBe(ruShortDateTime(date));
      expect(formatDateTime(value)).toBe(date.toLocaleString('ru-RU'));
    },
  );

  it('names every month as the long ru-RU date does', () => {
    for (let month = 0; month < 12; month++) {
      const date = new Date(2025, month, 15, 12);
      expect(formatLongDate(date)).toBe(ruLongDate(date));
    }
  });
});

describe('parseSearchQuery', () => {
  it.each([
    ['', { text: '' }],
    ['   ', { text: '' }],
    ['Привет  Мир', { text: 'привет мир' }],
    ['from:Demo has:LINK', { text: '', from: 'demo', has: 'link' }],
    ['from:a hello from:b', { text: 'hello', from: 'b' }],
    [
      'FROM:Bob before:2024-01-02 after:2023-12-01 mentions:me x',
      { text: 'x', from: 'bob', before: '2024-01-02', after: '2023-12-01', mentions: 'me' },
    ],
    ['from: text', { text: 'from: text' }],
    ['to:someone', { text: 'to:someone' }],
    ['has:a:b', { text: '', has: 'a:b' }],
  ])('%j', (query, expected) => {
    expect(parseSearchQuery(query)).toEqual(expected);
  });
});
