import { describe, expect, it } from 'vitest';
import { pickGroupMembers } from './groupDm';
import type { Friend } from '../../core/records';

const f = (id: string, username: string, discriminator: string): Friend => ({ id, username, discriminator });
const friends = [f('i', 'Ivan', '0001'), f('p', 'Petr', '0002'), f('o', 'Olga', '0003')];
const many = Array.from({ length: 12 }, (_, n) => f(`u${n}`, `user${n}`, String(n).padStart(4, '0')));

describe('pickGroupMembers', () => {
  it.each([
    ['a name and a tag of the same friend count once', friends, 'Ivan, ivan#0001, petr', ['i', 'p']],
    ['the friends list’s order wins over the text’s', friends, 'olga,ivan', ['i', 'o']],
    ['a wrong tag names nobody', friends, 'ivan#0002', []],
    ['blanks and empty entries are dropped', friends, ' , ,  olga  ,', ['o']],
    ['only non-friends', friends, 'лев, мила#0005', []],
    [
      'a tenth matching friend is left out',
      many,
      many.map((x) => x.username).join(','),
      many.slice(0, 9).map((x) => x.id),
    ],
  ])('%s', (_name, list, text, ids) => {
    expect(pickGroupMembers(list, text).map((x) => x.id)).toEqual(ids);
  });
});
