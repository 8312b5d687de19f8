/**
 * The signed-in user's own account: saving the profile fields and the password, and the active
 * sessions of the security section (the last loaded list and its loading flag).
 */
import { declareStore } from '../../core/declareStore';
import { api, errorText } from '../../core/api';
import { setNotice } from '../../core/notices';
import { DROPPED, sessionTurn } from '../../core/sessionRequest';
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

export const useSessionsStore = declareStore<SessionsState>('sessions', {
  signOut: 'reset',
  sample: { sessions: [{ id: 'x', created_at: '', expires_at: '' }], sessionsLoaded: true },
})(noSessions);

/** Rejects with the request's error; the member and friend reloads after it fail silently. */
export async function saveAccount(changes: AccountChanges): Promise<void> {
  const turn = sessionTurn();
  if (!turn) return;
  const user = await turn.ask(api.updateMe, changes);
  if (user === DROPPED) return;
  useAppStore.getState().setUser(user);
  const serverId = useAppStore.getState().activeServerId;
  if (serverId) {
    sessionTurn({ still: () => useAppStore.getState().activeServerId === serverId })
      ?.ask(api.listMembers, serverId)
      .then(
        (serverMembers) => serverMembers !== DROPPED && useActiveServerStore.setState({ serverMembers }),
        () => undefined,
      );
  }
  void loadFriendsAndDms(turn.token);
}

/** Both passwords go as typed. Rejects with the request's error. */
export async function savePassword(current: string, next: string): Promise<void> {
  await sessionTurn()?.ask(api.changePassword, { current_password: current, new_password: next });
}

/** Shows a failure as the plain notice and keeps the old list. */
export async function loadSessions(): Promise<void> {
  const turn = sessionTurn();
  if (!turn) return;
  useSessionsStore.setState({ sessionsLoading: true });
  try {
    const rows = await turn.ask(api.listSessions);
    if (rows !== DROPPED) useSessionsStore.setState({ sessions: sessionRows(rows), sessionsLoaded: true });
  } catch (error) {
    setNotice(errorText(error, 'Не удалось загрузить сессии'));
  } finally {
    useSessionsStore.setState({ sessionsLoading: false });
  }
}

/** The row goes only once the service confirms; a failure leaves the list as it was. */
export async function endSession(id: string): Promise<void> {
  const turn = sessionTurn();
  if (!turn) return;
  try {
    if ((await turn.ask(api.revokeSession, id)) === DROPPED) return;
  } catch {
    return;
  }
  const { sessions } = useSessionsStore.getState();
  useSessionsStore.setState({ sessions: sessions.filter((s) => s.id !== id) });
}

/** Ends every session but this one (named by its refresh token), then loads the list again. */
export async function endOtherSessions(): Promise<void> {
  const refreshToken = useAppStore.getState().session?.refreshToken;
  const turn = sessionTurn();
  if (!turn || !refreshToken) return;
  try {
    if ((await turn.ask(api.revokeOtherSessions, refreshToken)) === DROPPED) return;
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
