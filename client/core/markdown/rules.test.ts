process.env.TZ = 'Europe/Moscow';

import { afterAll, describe, expect, it } from 'vitest';
import { matchHeading, parseListItem, splitLines, type ListItem, type ListKind } from './blockRules';
import { formatRelativeTime, formatTimestampToken } from './timestamps';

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
