import { beforeEach, describe, expect, it } from 'vitest';
import { initialFields, useAppStore } from '../../core/store';
import type { User, Member, Role } from '../../core/records';
import { useActiveServerStore } from '../activeServer';
import {
  effectivePermissions,
  hasMyPermission,
  myRoleIds,
  orderedRoles,
  Permission,
  permissionBits,
  permissionGroups,
  resolveRoleMention,
  togglePermission,
  type PermissionContext,
} from './permissions';

const role = (id: string, permissions: number, position = 1, name = id): Role => ({
  id,
  name,
  permissions,
  position,
});
const everyone = role('r-every', 5, 0, '@everyone');
const roles = [everyone, role('r-mod', 2048, 2), role('r-low', 5, 1), role('r-admin', Permission.ADMINISTRATOR, 3)];
const member = (user_id: string, role_ids: string[]): Member => ({ user_id, role_ids });
const members = [
  member('owner', []),
  member('two', ['r-mod', 'r-low']),
  member('admin', ['r-admin']),
  member('every', ['r-every']),
  member('ghost-roles', ['r-gone', 'r-mod']),
  member('plain', []),
];
const context = (userId: string | undefined): PermissionContext => ({
  server: { owner_id: 'owner' },
  userId,
  members,
  roles,
});

describe('effectivePermissions', () => {
  it.each([
    ['the owner holds every bit', 'owner', -1],
    ['two roles add up', 'two', 2053],
    ['administrator alone', 'admin', Permission.ADMINISTRATOR],
    ['@everyone counts when its id is held', 'every', 5],
    ['ids matching no role add nothing', 'ghost-roles', 2048],
    ['a member without roles holds nothing', 'plain', 0],
    ['a user who is not a member holds nothing', 'stranger', 0],
    ['nobody signed in holds nothing', undefined, 0],
  ])('%s', (_name, userId, expected) => {
    expect(effectivePermissions(context(userId))).toBe(expected);
  });

  it('gives the owner every bit before the members have loaded', () => {
    expect(effectivePermissions({ server: { owner_id: 'me' }, userId: 'me', members: [], roles: [] })).toBe(-1);
  });
});

describe('hasMyPermission over the stores', () => {
  const setUp = (userId: string) => {
    useAppStore.setState({
      ...initialFields(),
      user: { id: userId, username: userId } as User,
      servers: [{ id: 's1', name: 'S', owner_id: 'owner', verified: false }],
      activeServerId: 's1',
    });
    useActiveServerStore.setState({ serverMembers: members, serverRoles: roles });
  };
  beforeEach(() => setUp('owner'));

  const gates = [Permission.BAN_MEMBERS, Permission.VIEW_AUDIT_LOG, Permission.MUTE_MEMBERS, Permission.KICK_MEMBERS];
  it.each([
    ['owner', [true, true, true, true]],
    ['two', [true, false, false, false]],
    ['admin', [true, true, true, true]],
    ['stranger', [false, false, false, false]],
  ])('%s passes the gates it should', (userId, expected) => {
    setUp(userId);
    expect(gates.map(hasMyPermission)).toEqual(expected);
  });

  it('follows the active server: another server is not owned', () => {
    useAppStore.setState({
      servers: [...useAppStore.getState().servers, { id: 's2', name: 'T', owner_id: 'x', verified: false }],
      activeServerId: 's2',
    });
    useActiveServerStore.setState({ serverMembers: [], serverRoles: [] });
    expect(hasMyPermission(Permission.BAN_MEMBERS)).toBe(false);
  });
});

describe('togglePermission', () => {
  it.each([
    ['sets a clear bit', 5, 2048, 2053],
    ['clears a set bit', 2053, 2048, 5],
    ['keeps unknown bits 14 to 29', (1 << 20) | 1, 4, (1 << 20) | 5],
    ['keeps bit 31 in the signed form', -2147483648, 1, -2147483647],
    ['turns an unsigned value above 2^31 into the signed form', 2147483648 + 1, 2, -2147483645],
    ['clears the administrator bit of every bit', -1, Permission.ADMINISTRATOR, -1 ^ Permission.ADMINISTRATOR],
  ])('%s', (_name, set, bit, expected) => {
    const next = togglePermission(set, bit);
    expect(next).toBe(expected);
    expect(Number.isInteger(next) && next >= -2147483648 && next <= 2147483647).toBe(true);
  });

  it('goes back to the same bits when toggled twice', () => {
    expect(togglePermission(togglePermission(2147483648 + 8, 8), 8) >>> 0).toBe(2147483648 + 8);
  });
});

describe('the role lists', () => {
  it('orders by position, high first, ties in service order, without @everyone', () => {
    const list = [role('a', 0, 1), everyone, role('b', 0, 5), role('c', 0, 1), role('d', 0, 5)];
    expect(orderedRoles(list).map((r) => r.id)).toEqual(['b', 'd', 'a', 'c']);
  });

  it('finds a role mention case-insensitively but never @everyone', () => {
    const list = [{ ...role('R-Mod', 0, 2), color: '#3498DB' }, everyone];
    expect(resolveRoleMention(list, 'r-mod')).toEqual({ name: 'R-Mod', color: '#3498DB' });
    expect(resolveRoleMention(list, 'r-every')).toBeNull();
    expect(resolveRoleMention([role('x', 0)], 'X')).toEqual({ name: 'x', color: null });
  });

  it('reads my role ids from my member record', () => {
    expect(myRoleIds(members, 'two')).toEqual(['r-mod', 'r-low']);
    expect(myRoleIds(members, 'stranger')).toEqual([]);
    expect(myRoleIds(members, undefined)).toEqual([]);
  });

  it('puts every bit once in one of the five groups', () => {
    expect(new Set(permissionBits.map((b) => b.value)).size).toBe(15);
    for (const b of permissionBits) {
      expect(b.value).toBe(2 ** b.bit);
      expect(permissionGroups).toContain(b.group);
      expect(Permission[b.key as keyof typeof Permission]).toBe(b.value);
    }
  });
});
