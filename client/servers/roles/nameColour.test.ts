import { describe, expect, it } from 'vitest';
import type { Member, Role } from '../../core/records';
import { authorColour, memberListColour } from './nameColour';

const role = (id: string, position: number, color: string | null, name = id): Role =>
  ({ id, name, position, color, permissions: 0 }) as unknown as Role;
const roles = [
  role('everyone', 0, '#111111', '@everyone'),
  role('plain', 1, null),
  role('low', 2, '#222222'),
  role('high', 3, '#333333'),
];
const member = (role_ids: string[]): Member => ({ user_id: 'u1', role_ids }) as unknown as Member;

describe('the name colour', () => {
  it.each([
    ['the first coloured role listed against the highest one', ['plain', 'low', 'high'], '#222222', '#333333'],
    ['@everyone listed first', ['everyone', 'high'], '#111111', '#333333'],
    ['only @everyone', ['everyone'], '#111111', undefined],
    ['no coloured role', ['plain'], null, undefined],
    ['no roles', [], null, undefined],
  ])('%s: the member list and the author line each keep their rule', (_, ids, list, author) => {
    expect(memberListColour(member(ids), roles)).toBe(list);
    expect(authorColour(member(ids), roles)).toBe(author);
  });

  it('gives an author who is no member no colour', () => {
    expect(authorColour(undefined, roles)).toBeUndefined();
  });
});
