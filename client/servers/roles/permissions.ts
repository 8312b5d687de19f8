/**
 * The permission model: the fifteen bits, the signed-in user's set on the active server and the
 * one test every permission gate of the client uses. The service enforces; the client only shows.
 */
import { useAppStore } from '../../core/store';
import { useActiveServerStore } from '../activeServer';
import type { Member, Role, Server } from '../../core/records';

export const permissionGroups = ['Основные', 'Сообщения', 'Голос', 'Модерация', 'Управление'] as const;
export type PermissionGroup = (typeof permissionGroups)[number];

export interface PermissionBit {
  value: number;
  bit: number;
  key: string;
  label: string;
  group: PermissionGroup;
}

export const permissionBits: readonly PermissionBit[] = [
  { value: 1, bit: 0, key: 'READ_MESSAGES', label: 'Читать сообщения', group: 'Основные' },
  { value: 2, bit: 1, key: 'READ_MESSAGE_HISTORY', label: 'Читать историю', group: 'Основные' },
  { value: 8, bit: 3, key: 'CREATE_INVITE', label: 'Создавать приглашения', group: 'Основные' },
  { value: 4, bit: 2, key: 'SEND_MESSAGES', label: 'Отправлять сообщения', group: 'Сообщения' },
  { value: 512, bit: 9, key: 'MANAGE_MESSAGES', label: 'Управлять сообщениями', group: 'Сообщения' },
  { value: 16, bit: 4, key: 'CONNECT', label: 'Подключаться к голосу', group: 'Голос' },
  { value: 32, bit: 5, key: 'SPEAK', label: 'Говорить в голосе', group: 'Голос' },
  { value: 4096, bit: 12, key: 'MUTE_MEMBERS', label: 'Мьютить участников', group: 'Голос' },
  { value: 1024, bit: 10, key: 'KICK_MEMBERS', label: 'Кикать участников', group: 'Модерация' },
  { value: 2048, bit: 11, key: 'BAN_MEMBERS', label: 'Банить участников', group: 'Модерация' },
  { value: 8192, bit: 13, key: 'VIEW_AUDIT_LOG', label: 'Смотреть аудит-лог', group: 'Модерация' },
  { value: 128, bit: 7, key: 'MANAGE_CHANNELS', label: 'Управлять каналами', group: 'Управление' },
  { value: 256, bit: 8, key: 'MANAGE_ROLES', label: 'Управлять ролями', group: 'Управление' },
  { value: 64, bit: 6, key: 'MANAGE_SERVER', label: 'Управлять сервером', group: 'Управление' },
  { value: 1073741824, bit: 30, key: 'ADMINISTRATOR', label: 'Администратор (все права)', group: 'Управление' },
];

export const Permission = {
  READ_MESSAGES: 1,
  READ_MESSAGE_HISTORY: 2,
  SEND_MESSAGES: 4,
  CREATE_INVITE: 8,
  CONNECT: 16,
  SPEAK: 32,
  MANAGE_SERVER: 64,
  MANAGE_CHANNELS: 128,
  MANAGE_ROLES: 256,
  MANAGE_MESSAGES: 512,
  KICK_MEMBERS: 1024,
  BAN_MEMBERS: 2048,
  MUTE_MEMBERS: 4096,
  VIEW_AUDIT_LOG: 8192,
  ADMINISTRATOR: 1073741824,
} as const;

/** Every bit set: the owner's set. */
export const ALL_PERMISSIONS = -1;

export const EVERYONE = '@everyone';

export const hasPermission = (set: number, bit: number): boolean => (set & bit) !== 0;

/**
 * Flips one bit and keeps every other, the unknown ones and bit 31 included. The result is the
 * signed 32-bit form whatever form came in (a value above 2^31 - 1 from the service comes back
 * negative), since that is the range the service takes.
 */
export const togglePermission = (set: number, bit: number): number => set ^ bit;

/** The roles the user sees: without `@everyone`, highest position first, ties in the service's order. */
export function orderedRoles(roles: readonly Role[]): Role[] {
  return roles
    .filter((r) => r.name !== EVERYONE)
    .map((role, index) => ({ role, index }))
    .sort((a, b) => (b.role.position ?? 0) - (a.role.position ?? 0) || a.index - b.index)
    .map((entry) => entry.role);
}

export function myRoleIds(members: readonly Member[], userId: string | undefined): string[] {
  if (!userId) return [];
  return members.find((m) => m.user_id === userId)?.role_ids ?? [];
}

export interface PermissionContext {
  server: Pick<Server, 'owner_id'> | undefined;
  userId: string | undefined;
  members: readonly Member[];
  roles: readonly Role[];
}

/** The owner holds every bit; a member the OR of the roles it holds; anyone else nothing. */
export function effectivePermissions({ server, userId, members, roles }: PermissionContext): number {
  if (!userId) return 0;
  if (server && server.owner_id === userId) return ALL_PERMISSIONS;
  const member = members.find((m) => m.user_id === userId);
  if (!member) return 0;
  const held = new Set(member.role_ids ?? []);
  let set = 0;
  for (const role of roles) if (held.has(role.id)) set |= role.permissions ?? 0;
  return set;
}

export const permitted = (set: number, bit: number): boolean =>
  hasPermission(set, Permission.ADMINISTRATOR) || hasPermission(set, bit);

function currentContext(): PermissionContext {
  const app = useAppStore.getState();
  const { serverMembers, serverRoles } = useActiveServerStore.getState();
  return {
    server: app.servers.find((s) => s.id === app.activeServerId),
    userId: app.user?.id,
    members: serverMembers,
    roles: serverRoles,
  };
}

/** The client's one permission test, on the active server as the stores hold it now. */
export function hasMyPermission(bit: number): boolean {
  return permitted(effectivePermissions(currentContext()), bit);
}

/** The user's set on the active server, re-rendering when the server, the members or the roles change. */
export function useMyPermissions(): number {
  const ownerId = useAppStore((s) => s.servers.find((x) => x.id === s.activeServerId)?.owner_id);
  const userId = useAppStore((s) => s.user?.id);
  const members = useActiveServerStore((s) => s.serverMembers);
  const roles = useActiveServerStore((s) => s.serverRoles);
  return effectivePermissions({
    server: ownerId === undefined ? undefined : { owner_id: ownerId },
    userId,
    members,
    roles,
  });
}

export function useMyPermission(bit: number): boolean {
  return permitted(useMyPermissions(), bit);
}

/** Whether the signed-in user owns the active server. */
export function useOwnsActiveServer(): boolean {
  return useAppStore((s) => {
    const server = s.servers.find((x) => x.id === s.activeServerId);
    return server !== undefined && s.user !== null && server.owner_id === s.user.id;
  });
}

/** A role's name and colour by id, letter case ignored, among the roles the user sees. */
export function resolveRoleMention(roles: readonly Role[], id: string): { name: string; color: string | null } | null {
  const wanted = id.toLowerCase();
  const role = orderedRoles(roles).find((r) => r.id.toLowerCase() === wanted);
  return role ? { name: role.name, color: role.color ?? null } : null;
}
