import { describe, expect, it } from 'vitest';
import { isGrouped, longTime, shortTime } from './grouping';

const at = (iso: string, extra: { author_id?: string; reply_to_message_id?: string | null } = {}) => ({
  author_id: 'u1',
  created_at: iso,
  reply_to_message_id: null,
  ...extra,
});

describe('isGrouped', () => {
  const base = at('2024-01-01T10:00:00.000Z');
  it.each<[string, ReturnType<typeof at> | undefined, ReturnType<typeof at>, boolean]>([
    ['no previous entry', undefined, base, false],
    ['same author 4 min 59.999 s later', base, at('2024-01-01T10:04:59.999Z'), true],
    ['same author exactly 5 min later', base, at('2024-01-01T10:05:00.000Z'), false],
    ['another author', base, at('2024-01-01T10:01:00Z', { author_id: 'u2' }), false],
    ['a reply is never grouped', base, at('2024-01-01T10:01:00Z', { reply_to_message_id: 'm0' }), false],
    [
      'the message after a reply may group with it',
      at('2024-01-01T10:00:00Z', { reply_to_message_id: 'm0' }),
      at('2024-01-01T10:01:00Z'),
      true,
    ],
    ['an unreadable time of this message', base, at('вчера'), false],
    ['an unreadable time of the previous entry', at(''), at('2024-01-01T10:01:00Z'), false],
  ])('%s', (_, previous, message, expected) => {
    expect(isGrouped(message, previous)).toBe(expected);
  });

  it('groups under a member-join system row of the same author', () => {
    const join = { ...base, system_kind: 'member_join' };
    expect(isGrouped(at('2024-01-01T10:02:00Z'), join)).toBe(true);
  });
});

it('shows nothing for an unreadable time instead of "Invalid Date"', () => {
  expect(shortTime('nope')).toBe('');
  expect(longTime('')).toBe('');
  expect(longTime('2024-01-01T10:02:03Z')).toMatch(/^\d\d:\d\d:03$/);
  expect(shortTime('2024-01-01T10:02:03Z')).toMatch(/^\d\d:02$/);
});

it.each(['2024-01-01T00:00:00Z', '2024-03-31T01:59:59Z', '2024-07-15T09:05:07Z', '2024-12-31T23:59:01Z'])(
  'writes %s as the ru-RU locale does',
  (value) => {
    const date = new Date(value);
    expect(shortTime(value)).toBe(date.toLocaleTimeString('ru-RU', { hour: '2-digit', minute: '2-digit' }));
    expect(longTime(value)).toBe(
      date.toLocaleTimeString('ru-RU', { hour: '2-digit', minute: '2-digit', second: '2-digit' }),
    );
  },
);
