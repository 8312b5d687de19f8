import { describe, expect, it } from 'vitest';
import { mergeNewestPage } from './pageMerge';

interface Row {
  id: string;
  created_at: string;
  content: string;
}
const at = (minute: number) => new Date(Date.UTC(2026, 0, 1, 12, minute)).toISOString();
const row = (id: string, minute: number, content = id): Row => ({ id, created_at: at(minute), content });
const same = (a: Row, b: Row) => a.content === b.content;
const ids = (rows: readonly Row[]) => rows.map((r) => (r.content === r.id ? r.id : `${r.id}:${r.content}`));

describe('mergeNewestPage', () => {
  it.each<[string, Row[], Row[], string[]]>([
    [
      'missed messages come in at the end',
      [row('a', 1), row('b', 2)],
      [row('b', 2), row('c', 3), row('d', 4)],
      ['a', 'b', 'c', 'd'],
    ],
    [
      'history older than the page stays in front',
      [row('h1', 0), row('h2', 1), row('a', 2), row('b', 3)],
      [row('a', 2), row('b', 3), row('c', 4)],
      ['h1', 'h2', 'a', 'b', 'c'],
    ],
    [
      'an edit replaces the held copy',
      [row('a', 1), row('b', 2)],
      [row('a', 1), row('b', 2, 'правка')],
      ['a', 'b:правка'],
    ],
    [
      'a message deleted inside the page’s span goes',
      [row('a', 1), row('b', 2), row('c', 3)],
      [row('a', 1), row('c', 3)],
      ['a', 'c'],
    ],
    [
      'a message pushed after the page was cut stays after it',
      [row('a', 1), row('b', 2), row('late', 9)],
      [row('a', 1), row('b', 2)],
      ['a', 'b', 'late'],
    ],
    [
      'a sibling at the page’s oldest time, cut by its size, stays',
      [row('x', 1), row('a', 1), row('b', 2)],
      [row('a', 1), row('b', 2)],
      ['x', 'a', 'b'],
    ],
    ['an empty page changes nothing', [row('a', 1)], [], ['a']],
    ['an empty list takes the page', [], [row('a', 1), row('b', 2)], ['a', 'b']],
  ])('%s', (_, held, page, expected) => {
    expect(ids(mergeNewestPage(held, page, same))).toEqual(expected);
  });

  it('keeps the held objects of unchanged rows, and the held list itself when nothing changed', () => {
    const held = [row('a', 1), row('b', 2)];
    const copy = held.map((r) => ({ ...r }));
    expect(mergeNewestPage(held, copy, same)).toBe(held);
    const merged = mergeNewestPage(held, [...copy, row('c', 3)], same);
    expect(merged[0]).toBe(held[0]);
    expect(merged[1]).toBe(held[1]);
  });
});
