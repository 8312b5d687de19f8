process.env.TZ = 'Europe/Moscow';

import { afterAll, describe, expect, it } from 'vitest';
import { matchHeading, parseListItem, splitLines, type ListItem, type ListKind } from './blockRules';
import { formatRelativeTime, formatTimestampToken, RELATIVE_UNITS } from './timestamps';
import { ruDate, ruDateTime, ruRelative, ruTime } from '../testing/ruFormats';

afterAll(() => {
  delete process.env.TZ;
});

describe('parseListItem', () => {
  it.each<[string, ListKind, ListItem | null]>([
    ['- a', 'unordered', { content: 'a' }],
    ['* a', 'unordered', { content: 'a' }],
    ['   +\ta b', 'unordered', { content: 'a b' }],
    ['- ', 'unordered', { content: '' }],
    ['-a', 'unordered', null],
    ['-', 'unordered', null],
    ['- a', 'ordered', null],
    ['12. a', 'ordered', { content: 'a' }],
    ['3) a', 'ordered', { content: 'a' }],
    ['3.a', 'ordered', null],
    ['٣. a', 'ordered', null],
    ['1. a', 'unordered', null],
    ['- [x] done', 'unordered', { content: 'done', checked: true }],
    ['- [X] done', 'unordered', { content: 'done', checked: true }],
    ['1. [ ] open', 'ordered', { content: 'open', checked: false }],
    ['- [x] ', 'unordered', { content: '', checked: true }],
    ['- [x]', 'unordered', { content: '[x]' }],
    ['- [y] no', 'unordered', { content: '[y] no' }],
    ['- [x]done', 'unordered', { content: '[x]done' }],
    ['- a\rb', 'unordered', null],
    ['- \u2028a', 'unordered', { content: 'a' }],
  ])('%j as %s', (line, kind, expected) => {
    expect(parseListItem(line, kind)).toEqual(expected);
  });
});

describe('line rules where `.` meets a line terminator', () => {
  it.each<[string, ReturnType<typeof matchHeading>]>([
    ['#  ', { level: 1, content: ' ' }],
    ['# ', null],
    ['#\u2028x', { level: 1, content: 'x' }],
    ['# x\ry', null],
    ['###\tx', { level: 3, content: 'x' }],
  ])('heading %j', (line, expected) => {
    expect(matchHeading(line)).toEqual(expected);
  });

  it('drops only the carriage return that ends a line', () => {
    expect(splitLines('a\r\nb\r\r\nc\rd\r')).toEqual(['a', 'b\r', 'c\rd']);
  });
});

describe('formatTimestampToken in the viewer zone', () => {
  it.each<[number, string | undefined, string]>([
    [0, 't', '03:00'],
    [0, 'T', '03:00'],
    [0, 'd', '01.01.1970'],
    [0, 'D', '01.01.1970'],
    [0, undefined, '01.01.1970, 03:00'],
    [0, 'f', '01.01.1970, 03:00'],
    [0, 'F', '01.01.1970, 03:00'],
    [1_700_000_000, 't', '01:13'],
    [1_700_000_000, 'd', '15.11.2023'],
  ])('%d with style %s', (seconds, style, expected) => {
    expect(formatTimestampToken(seconds, style)).toBe(expected);
  });
});

describe('formatRelativeTime', () => {
  const now = Date.parse('2024-03-01T12:00:00Z');
  it.each<[number, string]>([
    [0, 'сейчас'],
    [-0.5, 'сейчас'],
    [0.5, 'через 1 секунду'],
    [-1.5, '1 секунду назад'],
    [59, 'через 59 секунд'],
    [-60, '1 минуту назад'],
    [-89, '1 минуту назад'],
    [-90, '1 минуту назад'],
    [90, 'через 2 минуты'],
    [5 * 3600, 'через 5 часов'],
    [-86_400, 'вчера'],
    [86_400, 'завтра'],
    [45 * 86_400, 'через 2 месяца'],
    [-2 * 31_536_000, '2 года назад'],
    [-now / 1000, '54 года назад'],
  ])('%d s from now', (seconds, expected) => {
    expect(formatRelativeTime(new Date(now + seconds * 1000), now)).toBe(expected);
  });
});

// The texts are built by hand; the platform's ru-RU formatters are the reference they must match.
describe('timestamp texts against the ru-RU formatters', () => {
  const units = RELATIVE_UNITS;
  const counts = [0, 1, 2, 3, 4, 5, 11, 12, 14, 15, 21, 22, 25, 59, 101, 111, 112, 1_000, 1_234, 31_688, 123_456];

  it.each(units)('every count of %s, both ways', (unit, length) => {
    const now = Date.parse('2024-03-01T12:00:00Z');
    for (const n of counts) {
      // A zero delta always reads in seconds.
      if (n === 0 && unit !== 'second') continue;
      // The count of the largest unit that fits, so that the unit is the one under test.
      if (unit !== 'year' && n * length >= units[units.findIndex(([u]) => u === unit) - 1][1]) continue;
      for (const count of [n, -n]) {
        const at = new Date(now + count * length * 1000);
        expect(formatRelativeTime(at, now)).toBe(ruRelative(count, unit));
      }
    }
  });

  it('writes dates and times as the date-time formatter does', () => {
    for (const seconds of [
      0, 59, 3_599, 43_200, 946_684_799, 1_700_000_000, 1_797_523_200, 4_102_444_800, 999_999_999_999,
    ]) {
      const at = new Date(seconds * 1000);
      expect(formatTimestampToken(seconds, 't')).toBe(ruTime(at));
      expect(formatTimestampToken(seconds, 'D')).toBe(ruDate(at));
      expect(formatTimestampToken(seconds, 'f')).toBe(ruDateTime(at));
    }
  });
});
