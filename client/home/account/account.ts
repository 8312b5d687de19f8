/**
 * The signed-in user's own account: saving the profile fields and the password, and the active
 * sessions of the security section (the last loaded list and its loading flag).
 */
import { create } from 'zustand';
import { api, errorText } from '../../core/api';
import { setNotice } from '../../core/notices';
import { onSignOut } from '../../core/session/session';
import { useAppStore } from '../../core/store';
import type { User } from '../../core/records';
import { useActiveServerStore } from '../../servers/activeServer';
import { loadFriendsAndDms } from '../friends/friends';

/** The user fields the account section and the profile editor send. */
export type AccountChanges = Partial<
  Pick<
    User,
    | 'username'
    | 'discriminator'
    | 'bio'
    | 'avatar_url'
    | 'banner_url'
    | 'avatar_frame_url'
    | 'profile_background_url'
    | 'profile_frame_url'
  >
>;

export interface SessionRow {
  id: string;
  created_at: string;
  expires_at: string;
  rotated_at?: string | null;
  /** Set by the service on the row of the session making the call. */
  current?: boolean;
}

interface SessionsState {
  sessions: SessionRow[];
  sessionsLoading: boolean;
  /** Whether a list has been loaded since sign-in; until then the section says so instead of "none". */
  sessionsLoaded: boolean;
}

const noSessions = (): SessionsState => ({ sessions: [], sessionsLoading: false, sessionsLoaded: false });

export const useSessionsStore = create<SessionsState>()(noSessions);
onSignOut(() => useSessionsStore.setState(noSessions()));

const token = () => useAppStore.getState().session?.accessToken ?? '';

/** Rejects with the request's error; the member and friend reloads after it fail silently. */
export async function saveAccount(changes: AccountChanges): Promise<void> {
  const accessToken = token();
  if (!accessToken) return;
  const user = await api.updateMe(accessToken, changes);
  if (useAppStore.getState().session?.accessToken !== accessToken) return;
  useAppStore.getState().setUser(user);
  const serverId = useAppStore.getState().activeServerId;
  if (serverId) {
    api.listMembers(accessToken, serverId).then(
      (serverMembers) => {
        const now = useAppStore.getState();
        if (now.activeServerId === serverId && now.session?.accessToken === accessToken) {
          useActiveServerStore.setState({ serverMembers });
        }
      },
      () => undefined,
    );
  }
  void loadFriendsAndDms(accessToken);
}

/** Both passwords go as typed. Rejects with the request's error. */
export async function savePassword(current: string, next: string): Promise<void> {
  const accessToken = token();
  if (!accessToken) return;
  await api.changePassword(accessToken, { current_password: current, new_password: next });
}

/** Shows a failure as the plain notice and keeps the old list. */
export async function loadSessions(): Promise<void> {
  const accessToken = token();
  if (!accessToken) return;
  useSessionsStore.setState({ sessionsLoading: true });
  try {
    const rows = await api.listSessions(accessToken);
    if (token() !== accessToken) return;
    useSessionsStore.setState({ sessions: sessionRows(rows), sessionsLoaded: true });
  } catch (error) {
    if (token() === accessToken) setNotice(errorText(error, 'Не удалось загрузить сессии'));
  } finally {
    useSessionsStore.setState({ sessionsLoading: false });
  }
}

/** The row goes only once the service confirms; a failure leaves the list as it was. */
export async function endSession(id: string): Promise<void> {
  const accessToken = token();
  if (!accessToken) return;
  try {
    await api.revokeSession(accessToken, id);
  } catch {
    return;
  }
  const { sessions } = useSessionsStore.getState();
  useSessionsStore.setState({ sessions: sessions.filter((s) => s.id !== id) });
}

/** Ends every session but this one (named by its refresh token), then loads the list again. */
export async function endOtherSessions(): Promise<void> {
  const session = useAppStore.getState().session;
  if (!session?.accessToken || !session.refreshToken) return;
  try {
    await api.revokeOtherSessions(session.accessToken, session.refreshToken);
  } catch {
    return;
  }
  await loadSessions();
}

/** The rows of the answer that carry an id; anything else is dropped. */
export function sessionRows(answer: unknown): SessionRow[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter(
    (row): row is SessionRow => !!row && typeof row === 'object' && typeof (row as SessionRow).id === 'string',
  );
}
