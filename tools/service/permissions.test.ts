// The stand-in's permission table is the client's: the same bits under the same names, the same
// defaults, and the same set for every member of the seeded world. The service cannot import the
// client's module (it runs in plain Node, and the module reads the client's stores), so this test
// holds the two together. Vitest only: it reads the client's TypeScript.
import { beforeAll, describe, expect, it } from 'vitest';
import {
  ALL_PERMISSIONS,
  EVERYONE,
  effectivePermissions,
  Permission,
  permissionBits,
  permitted,
} from '../../client/servers/roles/permissions';
import type { Member, Role } from '../../client/core/records';
import { seed } from './seed.mjs';
import { addMember, addRole, createState, EVERYONE_PERMISSIONS, PERM } from './state.mjs';

describe('the permission bits', () => {
  it('are the client’s, name for name and value for value', () => {
    expect(PERM).toEqual(Permission);
  });

  it('are the ones the roles dialog lists, each value its bit', () => {
    expect(Object.fromEntries(permissionBits.map((b) => [b.key, b.value]))).toEqual(PERM);
    for (const b of permissionBits) expect(b.value).toBe(2 ** b.bit);
  });
});

describe('the defaults and the sets of a world', () => {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  let state: any;
  beforeAll(async () => {
    state = createState({ baseUrl: 'http://127.0.0.1:1' });
    const { users } = await seed(state, { seedTime: Date.UTC(2026, 0, 15, 12) });
    // Beside the seeded roles: a member whose one role is the administrator's, and one whose role
    // holds bits the client names nothing for (bit 31 among them), on every server.
    for (const server of state.servers.values()) {
      const admin = addRole(state, server.id, { name: 'только админ', permissions: PERM.ADMINISTRATOR });
      const odd = addRole(state, server.id, { name: 'чужие биты', permissions: (1 << 31) | (1 << 20) | PERM.SPEAK });
      const outsiders = Object.values(users).filter((u: { id: string }) => !state.member(server.id, u.id));
      addMember(state, server.id, outsiders[0].id, { role_ids: [admin.id] });
      addMember(state, server.id, outsiders[1].id, { role_ids: [odd.id] });
    }
  });

  it('give the owner every bit, as the client counts an owner', () => {
    for (const server of state.servers.values())
      expect(state.permissions(server.id, server.owner_id)).toBe(ALL_PERMISSIONS);
  });

  it('give every server one role that the client knows as everyone’s, with named bits only', () => {
    const known = permissionBits.reduce((set, b) => set | b.value, 0);
    expect(EVERYONE_PERMISSIONS & ~known).toBe(0);
    for (const server of state.servers.values()) {
      const everyone = state.roles.get(server.id).filter((r: Role) => r.name === EVERYONE);
      expect(everyone).toEqual([expect.objectContaining({ permissions: EVERYONE_PERMISSIONS })]);
    }
  });

  it('make every member’s set, and every gate, what the client computes from the records it is sent', () => {
    let compared = 0;
    for (const server of state.servers.values()) {
      const roles: Role[] = state.roles.get(server.id).map((r: Role) => ({ ...r }));
      const members: Member[] = [...state.members.get(server.id).values()].map((m) => state.memberRecord(server.id, m));
      const people = [...members.map((m) => m.user_id), 'usr_not_a_member'];
      for (const userId of people) {
        const client = effectivePermissions({ server, userId, members, roles });
        expect([server.name, userId, state.permissions(server.id, userId)]).toEqual([server.name, userId, client]);
        for (const b of permissionBits)
          expect([server.name, userId, b.key, state.can(server.id, userId, b.value)]).toEqual([
            server.name,
            userId,
            b.key,
            permitted(client, b.value),
          ]);
        compared++;
      }
    }
    expect(compared).toBeGreaterThan(12);
  });
});
