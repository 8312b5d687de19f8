/**
 * The role operations on the server the roles dialog was opened for: create, rename, recolour,
 * permissions, delete, reorder, and a member's roles. Each failure is one plain notice.
 */
import { declareStore } from '../../core/declareStore';
import { api, errorText } from '../../core/api';
import { setNotice } from '../../core/notices';
import { LatestAnswerBy } from '../../core/sessionRequest';
import { useAppStore } from '../../core/store';
import { useActiveServerStore } from '../activeServer';
import { orderedRoles } from './permissions';
import { startRowDrag } from '../channels/rowDrag';
import type { Role } from '../../core/records';

export const NEW_ROLE = { name: 'новая роль', color: '#99AAB5' } as const;
export const DEFAULT_ROLE_COLOR = '#99AAB5';
export const ROLE_NAME_LIMIT = 64;

/** The token while the server is still the active one; answers for another server are dropped. */
function tokenFor(serverId: string): string | null {
  const { session, activeServerId } = useAppStore.getState();
  return session?.accessToken && activeServerId === serverId ? session.accessToken : null;
}

const onServer = (serverId: string) => useAppStore.getState().activeServerId === serverId;

const setRoles = (update: (roles: Role[]) => Role[]) =>
  useActiveServerStore.setState((s) => ({ serverRoles: update(s.serverRoles) }));

function fail(serverId: string, error: unknown, fallback: string): void {
  if (onServer(serverId)) setNotice(errorText(error, fallback));
}

// Per role, only the answer to its latest request is applied.
const roleRequests = new LatestAnswerBy<string>();

/** One `updateRole`; its answer replaces the role only while no later request for it was made. */
async function updateRoleLatest(
  serverId: string,
  token: string,
  roleId: string,
  body: Record<string, unknown>,
  latest = roleRequests.begin(roleId),
): Promise<void> {
  const role = await api.updateRole(token, serverId, roleId, body);
  if (latest() && onServer(serverId)) setRoles((roles) => roles.map((r) => (r.id === role.id ? role : r)));
}

export async function createRoleDefault(serverId: string): Promise<void> {
  const token = tokenFor(serverId);
  if (!token) return;
  try {
    const role = await api.createRole(token, serverId, { ...NEW_ROLE });
    if (onServer(serverId)) setRoles((roles) => [...roles, role]);
  } catch (error) {
    fail(serverId, error, 'Не удалось создать роль');
  }
}

export async function renameRole(serverId: string, roleId: string, text: string): Promise<void> {
  const token = tokenFor(serverId);
  const name = text.trim();
  if (!token || !name) return;
  try {
    await updateRoleLatest(serverId, token, roleId, { name });
  } catch (error) {
    fail(serverId, error, 'Не удалось переименовать роль');
  }
}

export async function recolorRole(serverId: string, roleId: string, color: string): Promise<void> {
  const token = tokenFor(serverId);
  if (!token) return;
  try {
    await updateRoleLatest(serverId, token, roleId, { color });
  } catch (error) {
    fail(serverId, error, 'Не удалось изменить цвет роли');
  }
}

/** Shows the new set at once; a refusal puts back the set the role had, unless a later change followed. */
export async function setRolePermissions(serverId: string, roleId: string, permissions: number): Promise<void> {
  const token = tokenFor(serverId);
  if (!token) return;
  const before = useActiveServerStore.getState().serverRoles.find((r) => r.id === roleId)?.permissions;
  setRoles((roles) => roles.map((r) => (r.id === roleId ? { ...r, permissions } : r)));
  const latest = roleRequests.begin(roleId);
  try {
    await updateRoleLatest(serverId, token, roleId, { permissions }, latest);
  } catch (error) {
    if (latest() && onServer(serverId)) {
      setRoles((roles) => roles.map((r) => (r.id === roleId ? { ...r, permissions: before } : r)));
    }
    fail(serverId, error, 'Не удалось изменить права роли');
  }
}

export async function deleteRoleById(serverId: string, roleId: string): Promise<void> {
  const token = tokenFor(serverId);
  if (!token) return;
  try {
    await api.deleteRole(token, serverId, roleId);
    if (onServer(serverId)) setRoles((roles) => roles.filter((r) => r.id !== roleId));
  } catch (error) {
    fail(serverId, error, 'Не удалось удалить роль');
  }
}

/**
 * The visible roles after dropping `draggedId` on `targetId`: before the target when moving up,
 * after it when moving down, renumbered from n + 2 at the top down to 3. Null when nothing moves.
 */
export function reorderRoles(roles: readonly Role[], targetId: string, draggedId: string): Role[] | null {
  if (!draggedId || targetId === draggedId) return null;
  const list = orderedRoles(roles);
  const from = list.findIndex((r) => r.id === draggedId);
  const to = list.findIndex((r) => r.id === targetId);
  if (from < 0 || to < 0) return null;
  const [dragged] = list.splice(from, 1);
  const at = list.findIndex((r) => r.id === targetId);
  list.splice(from < to ? at + 1 : at, 0, dragged);
  const n = list.length;
  return list.map((role, k) => ({ ...role, position: n - k + 2 }));
}

/** Applies the new order at once and sends every position; a refusal reloads the roles. */
export async function moveRole(serverId: string, targetId: string, draggedId: string): Promise<void> {
  const token = tokenFor(serverId);
  if (!token) return;
  const next = reorderRoles(useActiveServerStore.getState().serverRoles, targetId, draggedId);
  if (!next) return;
  const byId = new Map(next.map((r) => [r.id, r]));
  setRoles((roles) => roles.map((r) => byId.get(r.id) ?? r));
  useRoleDragStore.setState({ draggingRoleId: null });
  const saves = next.map((r) => updateRoleLatest(serverId, token, r.id, { position: r.position }));
  const results = await Promise.allSettled(saves);
  const refused = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
  if (!refused) return;
  fail(serverId, refused.reason, 'Не удалось сохранить порядок ролей');
  try {
    const roles = await api.listRoles(token, serverId);
    if (onServer(serverId)) useActiveServerStore.setState({ serverRoles: roles });
  } catch {
    // the notice already says the order was not saved
  }
}

export async function toggleMemberRole(serverId: string, userId: string, roleId: string, on: boolean): Promise<void> {
  const token = tokenFor(serverId);
  if (!token) return;
  try {
    if (on) await api.assignMemberRole(token, serverId, userId, roleId);
    else await api.removeMemberRole(token, serverId, userId, roleId);
    if (!onServer(serverId)) return;
    useActiveServerStore.setState((s) => ({
      serverMembers: s.serverMembers.map((m) => {
        if (m.user_id !== userId) return m;
        const held = (m.role_ids ?? []).filter((id) => id !== roleId);
        return { ...m, role_ids: on ? [...held, roleId] : held };
      }),
    }));
  } catch (error) {
    fail(serverId, error, 'Не удалось изменить роли участника');
  }
}

// ---- the dialog and its drag ------------------------------------------------------------------

export { closeRolesDialog, openRolesDialog } from './rolesDialogState';

interface RoleDragState {
  draggingRoleId: string | null;
  dragOverRoleId: string | null;
}

export const useRoleDragStore = declareStore<RoleDragState>('roleDrag', {
  sample: { draggingRoleId: 'r1', dragOverRoleId: 'r2' },
  signOut: () => {
    useRoleDragStore.setState({ draggingRoleId: null, dragOverRoleId: null });
    roleRequests.clear();
  },
})(() => ({ draggingRoleId: null, dragOverRoleId: null }));

export function startRoleDrag(event: { button: number; clientY: number }, serverId: string, roleId: string): void {
  startRowDrag(event, roleId, {
    rowClass: 'role-row',
    idAttribute: 'roleId',
    onStart: () => useRoleDragStore.setState({ draggingRoleId: roleId }),
    onOver: (dragOverRoleId) => useRoleDragStore.setState({ dragOverRoleId }),
    onEnd: () => useRoleDragStore.setState({ draggingRoleId: null, dragOverRoleId: null }),
    onDrop: (targetId) => void moveRole(serverId, targetId, roleId),
  });
}
