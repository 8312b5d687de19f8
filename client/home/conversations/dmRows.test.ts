import { describe, expect, it } from 'vitest';
import { buildDmRows, dmDayLabel, dmTitle, otherSideLabel, searchDmMessages } from './dmRows';
import type { DmChannel, DmMessage } from '../../core/records';

// Local times, so the calendar rules hold in whatever zone the tests run.
const at = (day: number, hour: number, minute: number, second = 0) =>
  new Date(2024, 4, day, hour, minute, second).toISOString();
const NOW = new Date(2024, 4, 20, 12, 0).getTime();

const msg = (id: string, author_id: string, created_at: string, content = `текст ${id}`): DmMessage => ({
  id,
  author_id,
  created_at,
  content,
});
const shape = (rows: ReturnType<typeof buildDmRows>) =>
  rows.map((r) => (r.kind === 'day' ? `day:${r.key}` : `${r.kind}:${r.key}${r.mine ? ':mine' : ''}`));

const vera: DmChannel = { id: 'd1', kind: 'dm', friend_id: 'v', friend_username: 'Вера', friend_discriminator: '0002' };

describe('titles', () => {
  it.each([
    ['a group with a name', { id: 'g', kind: 'group', name: 'Поход' }, 'Поход', 'Поход'],
    ['a group without a name', { id: 'g', kind: 'group', name: '' }, 'Групповой DM', 'Групповой DM'],
    ['a friend', vera, 'Вера#0002', 'Вера'],
    ['a friend without name or tag', { id: 'x', kind: 'dm' }, 'DM#0000', 'DM#0000'],
    ['any other kind counts as a friend', { id: 'x', kind: 'private', friend_username: 'Лев' }, 'Лев#0000', 'Лев'],
  ])('%s', (_name, dm, title, label) => {
    expect(dmTitle(dm as DmChannel)).toBe(title);
    expect(otherSideLabel(dm as DmChannel)).toBe(label);
  });
});

describe('dmDayLabel', () => {
  it.each([
    ['this morning', at(20, 0, 1), 'Сегодня'],
    ['yesterday just before midnight', at(19, 23, 59), 'Вчера'],
    ['two days ago', at(18, 12, 0), '18 мая 2024 г.'],
    ['an unreadable time', 'когда-то', ''],
  ])('%s', (_name, value, label) => {
    expect(dmDayLabel(value, NOW)).toBe(label);
  });
});

describe('buildDmRows', () => {
  it.each([
    [
      'the same author 6:59 apart runs on',
      [msg('a', 'v', at(10, 12, 0)), msg('b', 'v', at(10, 12, 6, 59))],
      ['day:day-a', 'full:a', 'compact:b'],
    ],
    [
      'the same author 7:00 apart starts again',
      [msg('a', 'v', at(10, 12, 0)), msg('b', 'v', at(10, 12, 7))],
      ['day:day-a', 'full:a', 'full:b'],
    ],
    [
      'a minute across midnight gets a day row and a full row',
      [msg('a', 'v', at(10, 23, 59, 30)), msg('b', 'v', at(11, 0, 0, 30))],
      ['day:day-a', 'full:a', 'day:day-b', 'full:b'],
    ],
    [
      'another author in between breaks the run',
      [msg('a', 'me', at(10, 12, 0)), msg('b', 'v', at(10, 12, 1)), msg('c', 'me', at(10, 12, 2))],
      ['day:day-a', 'full:a:mine', 'full:b', 'full:c:mine'],
    ],
    [
      'an unreadable time is full, starts no day, and the next one is full too',
      [msg('a', 'v', at(10, 12, 0)), msg('b', 'v', 'потом'), msg('c', 'v', at(10, 12, 1))],
      ['day:day-a', 'full:a', 'full:b', 'full:c'],
    ],
  ])('%s', (_name, messages, expected) => {
    expect(shape(buildDmRows(messages, 'me', NOW))).toEqual(expected);
  });

  it('labels each day row by its first message', () => {
    const rows = buildDmRows([msg('a', 'v', at(19, 9, 0)), msg('b', 'v', at(20, 9, 0))], 'me', NOW);
    expect(rows.filter((r) => r.kind === 'day').map((r) => (r.kind === 'day' ? r.label : ''))).toEqual([
      'Вчера',
      'Сегодня',
    ]);
  });
});

describe('searchDmMessages', () => {
  const messages = [
    msg('m1', 'me', '2024-04-30T23:00:00Z', 'моя ссылка https://example.org/a'),
    msg('m2', 'me', '2024-05-01T00:00:00Z', 'просто текст'),
    msg('m3', 'v', '2024-05-02T10:00:00Z', 'ответ Веры HTTP://Example.org'),
    msg('m4', 'v', 'никогда', 'Привет из прошлого'),
  ];
  const context = { userId: 'me', username: 'Demo', conversation: vera };
  const ids = (text: string) => searchDmMessages(messages, text, context).map((m) => m.id);

  it.each([
    ['a blank text', '   ', ['m1', 'm2', 'm3', 'm4']],
    ['free text, letter case ignored', 'ПРИВЕТ', ['m4']],
    ['from:me has:link', 'from:me has:link', ['m1']],
    ['from:я', 'from:я', ['m1', 'm2']],
    ['from: a part of the own name', 'from:dem', ['m1', 'm2']],
    ['from: a part of the title', 'from:вер', ['m3', 'm4']],
    ['from: the tag of the title', 'from:#0002', ['m3', 'm4']],
    ['from: nobody', 'from:лев', []],
    ['has:embed is a link too', 'has:embed', ['m1', 'm3']],
    ['has:image alone', 'has:image', []],
    ['mentions:x alone', 'mentions:x', []],
    ['before a day is before its midnight UTC; unreadable times drop out', 'before:2024-05-01', ['m1']],
    ['after includes the moment itself', 'after:2024-05-01', ['m2', 'm3']],
    ['after:abc is ignored', 'after:abc', ['m1', 'm2', 'm3', 'm4']],
    ['free text with an operator', 'текст from:me', ['m2']],
  ])('%s', (_name, text, expected) => {
    expect(ids(text)).toEqual(expected);
  });
});
