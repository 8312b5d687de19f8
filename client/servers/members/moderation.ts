/**
 * Moderation of the active server: timeout, kick and ban with the page's one armed confirmation,
 * the bans and the audit log with their dialogs, and the names the log shows for user ids.
 */
import { declareStore } from '../../core/declareStore';
import { api, errorMessage } from '../../core/api';
import { setNotice, showNotice } from '../../core/notices';
import { closeOverlay, openOverlay, overlayNow } from '../../core/overlays';
import { useAppStore } from '../../core/store';
import { useActiveServerStore } from '../activeServer';
import type { AuditEntry, Ban, Member } from '../../core/records';
import { sessionToken } from '../../core/sessionRequest';

export interface PendingModeration {
  type: 'kick' | 'ban';
  userId: string;
}

interface ModerationState {
  pending: PendingModeration | null;
  /** The bans last loaded, and the server they belong to. */
  bans: Ban[];
  bansServerId: string | null;
  audit: AuditEntry[];
  auditServerId: string | null;
}

const empty = (): ModerationState => ({
  pending: null,
  bans: [],
  bansServerId: null,
  audit: [],
  auditServerId: null,
});

declare module '../../core/overlays' {
  interface OverlayKinds {
    bans: true;
    auditLog: true;
  }
}

export const useModerationStore = declareStore<ModerationState>('moderation', {
  signOut: 'reset',
  sample: { bansServerId: 's1', auditServerId: 's1' },
})(empty);

/** Arms the two-step kick or ban for a user; arming another replaces it. */
export function armModeration(type: PendingModeration['type'], userId: string): void {
  useModerationStore.setState({ pending: { type, userId } });
}

export function disarmModeration(): void {
  useModerationStore.setState({ pending: null });
}

/** The token and the active server, or null when either is missing. */
function target(): { token: string; serverId: string } | null {
  const { session, activeServerId } = useAppStore.getState();
  return session?.accessToken && activeServerId ? { token: session.accessToken, serverId: activeServerId } : null;
}

const failed = (error: unknown, fallback: string) => setNotice(errorMessage(error) || fallback);

const stillOn = (serverId: string) => useAppStore.getState().activeServerId === serverId;

function removeMember(serverId: string, userId: string): void {
  if (!stillOn(serverId)) return;
  const { serverMembers } = useActiveServerStore.getState();
  useActiveServerStore.setState({ serverMembers: serverMembers.filter((m) => m.user_id !== userId) });
}

async function removeFromServer(
  userId: string,
  request: (token: string, serverId: string) => Promise<void>,
  done: string,
  fallback: string,
): Promise<void> {
  const at = target();
  if (!at) return;
  try {
    await request(at.token, at.serverId);
  } catch (error) {
    // A failed request disarms, so the next click asks again.
    disarmModeration();
    failed(error, fallback);
    return;
  }
  removeMember(at.serverId, userId);
  disarmModeration();
  if (overlayNow('userProfile')?.id === userId) closeOverlay('userProfile');
  showNotice(done);
}

export function kickMemberById(userId: string): Promise<void> {
  return removeFromServer(
    userId,
    (token, serverId) => api.kickMember(token, serverId, userId),
    'Участник исключён с сервера',
    'Не удалось исключить участника',
  );
}

/** A ban never carries a reason: its body is an empty object. */
export function banMemberById(userId: string): Promise<void> {
  return removeFromServer(
    userId,
    (token, serverId) => api.banMember(token, serverId, userId),
    'Участник забанен',
    'Не удалось забанить участника',
  );
}

/** 0 seconds lifts a timeout. */
export async function timeoutMemberById(userId: string, seconds: number): Promise<void> {
  const at = target();
  if (!at) return;
  try {
    await api.timeoutMember(at.token, at.serverId, userId, seconds);
  } catch (error) {
    failed(error, 'Не удалось изменить тайм-аут');
    return;
  }
  showNotice(seconds > 0 ? 'Тайм-аут выдан' : 'Тайм-аут снят');
}

/** Loads the active server's bans and opens their dialog; an answer for a server left meanwhile is dropped. */
export async function openBans(): Promise<void> {
  const at = target();
  if (!at) return;
  try {
    const bans = await api.listBans(at.token, at.serverId);
    if (!stillOn(at.serverId)) return;
    useModerationStore.setState({ bans, bansServerId: at.serverId });
    openOverlay('bans');
  } catch (error) {
    if (stillOn(at.serverId)) failed(error, 'Не удалось загрузить список банов');
  }
}

/** Lifts a ban on the server whose list the dialog shows, whatever server is active now. */
export async function unbanMemberById(userId: string): Promise<void> {
  const token = sessionToken();
  const serverId = useModerationStore.getState().bansServerId;
  if (!token || !serverId) return;
  try {
    await api.unbanMember(token, serverId, userId);
  } catch (error) {
    failed(error, 'Не удалось снять бан');
    return;
  }
  const state = useModerationStore.getState();
  if (state.bansServerId === serverId) {
    useModerationStore.setState({ bans: state.bans.filter((b) => b.user_id !== userId) });
  }
  showNotice('Бан снят');
}

export function closeBans(): void {
  closeOverlay('bans');
}

export async function openAuditLog(): Promise<void> {
  const at = target();
  if (!at) return;
  try {
    const audit = await api.listAuditLog(at.token, at.serverId);
    if (!stillOn(at.serverId)) return;
    useModerationStore.setState({ audit, auditServerId: at.serverId });
    openOverlay('auditLog');
  } catch (error) {
    if (stillOn(at.serverId)) failed(error, 'Не удалось загрузить журнал аудита');
  }
}

export function closeAuditLog(): void {
  closeOverlay('auditLog');
}

export interface NameSources {
  user: { id: string; username?: string | null } | null;
  members: readonly Member[];
  bans: readonly Ban[];
}

/** The name shown for a user id: the own username, a member's nickname or name, a ban's name, or the id's start. */
export function resolveUserNameFrom(id: string | null | undefined, { user, members, bans }: NameSources): string {
  if (!id) return '—';
  if (user && id === user.id) return user.username || 'вы';
  const member = members.find((m) => m.user_id === id);
  if (member) return member.nickname || member.username || '';
  const ban = bans.find((b) => b.user_id === id);
  if (ban) return ban.username;
  return `${id.slice(0, 8)}…`;
}

export function resolveUserName(id: string | null | undefined): string {
  return resolveUserNameFrom(id, {
    user: useAppStore.getState().user,
    members: useActiveServerStore.getState().serverMembers,
    bans: useModerationStore.getState().bans,
  });
}
