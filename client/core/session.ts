/** The session's life: single-flight refresh, the signed-in load after each new token, sign-out. */
import { create } from 'zustand';
import { api, errorText, SESSION_EXPIRED, setRefreshHook } from './api';
import { setNotice } from './notices';
import { initialLiveState, useLiveStore } from './realtimeState';
import { isSession, useAppStore } from './store';
import type { Session, TokenPair } from './types';

export const REFRESH_PERIOD_MS = 2_700_000;
export const PROFILE_LOAD_FAILED = 'Не удалось загрузить профиль';

interface LoadState {
  /** A load of the user's data runs. */
  loading: boolean;
  /** Text of the last load failure that was not about authorisation. */
  loadError: string | null;
}

export const useLoadStore = create<LoadState>()(() => ({
  loading: useAppStore.getState().session !== null,
  loadError: null,
}));

/** A pair from the service as the client's session; an unusable pair gives none. */
export function sessionFromPair(pair: TokenPair | null | undefined): Session | null {
  const session = { accessToken: pair?.access_token, refreshToken: pair?.refresh_token };
  return isSession(session) ? session : null;
}

let inFlight: Promise<void> | null = null;

// A refresh brings a new access token for the same account: each token it brought points to the
// one it replaced, so that a load started with an earlier token of the session still counts.
const replacedToken = new Map<string, string>();

/** Whether `token` is the session's access token or one that the session's refreshes replaced. */
function ofCurrentSession(token: string): boolean {
  let current = useAppStore.getState().session?.accessToken;
  for (let steps = 0; current !== undefined && steps <= replacedToken.size; steps++) {
    if (current === token) return true;
    current = replacedToken.get(current);
  }
  return false;
}

/** Refreshes the token pair; every caller meanwhile joins the same request. Never fails. */
export function refreshSession(): Promise<void> {
  if (inFlight) return inFlight;
  const refreshToken = useAppStore.getState().session?.refreshToken;
  if (!refreshToken) return Promise.resolve();
  inFlight = (async () => {
    try {
      const next = sessionFromPair(await api.refresh(refreshToken));
      // An answer after sign-out (or after another account signed in) must not revive a session.
      const session = useAppStore.getState().session;
      if (next && session?.refreshToken === refreshToken) {
        if (next.accessToken !== session.accessToken) replacedToken.set(next.accessToken, session.accessToken);
        useAppStore.getState().setSession(next);
      }
    } catch {
      // the session stays as it was; the next 401 tells
    } finally {
      inFlight = null;
    }
  })();
  return inFlight;
}

/**
 * The hook handed to the REST client. A 401 for a token that the session has since replaced repeats
 * with the session's token and refreshes nothing; only a 401 for the current token refreshes (or
 * joins the refresh in flight). Completes with the token the session holds then.
 */
export async function refreshHook(refusedToken?: string): Promise<string | null> {
  const current = useAppStore.getState().session?.accessToken;
  if (current && refusedToken !== undefined && current !== refusedToken) return current;
  await refreshSession();
  return useAppStore.getState().session?.accessToken ?? null;
}

/** Starts the refresh at once and every 45 minutes; the returned function stops it. */
export function startSessionUpkeep(): () => void {
  setRefreshHook(refreshHook);
  void refreshSession();
  const timer = setInterval(() => void refreshSession(), REFRESH_PERIOD_MS);
  return () => {
    clearInterval(timer);
    setRefreshHook(null);
  };
}

// Loads in the order they started, and the last one whose answers were stored.
let loadsStarted = 0;
let loadStored = 0;

/** Loads the user, the servers and the mention counts; fails with the first failure. */
export async function initialLoad(token: string): Promise<void> {
  const serial = ++loadsStarted;
  const [user, servers, mentionCounts] = await Promise.all([
    api.me(token),
    api.listServers(token),
    api.mentionCounts(token),
  ]);
  const store = useAppStore.getState();
  // The answers of a load for another session (signed out, another account signed in) are
  // dropped. A load whose token a refresh of this session replaced is the same account's data: it
  // is stored unless a load that started later has stored its answers already. So the start's
  // load, which the start's refresh overtakes, still brings the user at once.
  if (!ofCurrentSession(token) || serial < loadStored) return;
  loadStored = serial;
  const firstLoad = store.user === null;
  store.setUser(user);
  store.setServers(servers);
  store.setMentionCounts(mentionCounts);
  const current = useAppStore.getState().activeServerId;
  const activeId = servers.some((s) => s.id === current) ? current : (servers[0]?.id ?? null);
  store.setActiveServerId(activeId);
  // Only the first load of a signed-in user moves to home; a refresh leaves the user where they are.
  if (servers.length > 0 && firstLoad) store.setActiveZone('home');
}

const AUTH_FAILURE = /unauthorized|forbidden|\b401\b|\b403\b/i;

export function isAuthFailure(text: string): boolean {
  return text === SESSION_EXPIRED || AUTH_FAILURE.test(text);
}

// The access token that the refresh after a failed load brought. A load with it that fails too
// reports its failure instead of refreshing again: a token that fresh is not the cause, and each
// refresh would start another load, so a call that keeps failing would loop without end. A load
// refused with 401 has had its refresh already (the REST client's), so the token that refresh
// brought counts the same way.
let tokenFromFailedLoad: string | null = null;

/** Runs the load for a token and applies the failure rules; never fails. */
export async function loadSession(token: string): Promise<void> {
  useLoadStore.setState({ loading: true, loadError: null });
  try {
    await initialLoad(token);
  } catch (error) {
    const text = errorText(error, PROFILE_LOAD_FAILED);
    const refused = isAuthFailure(text);
    const afterFailedLoad = token === tokenFromFailedLoad;
    const session = () => useAppStore.getState().session;
    // A load for a token that was replaced meanwhile gives way to the new token's load.
    const stillCurrent = session()?.accessToken === token;
    if (stillCurrent && !afterFailedLoad && session()?.refreshToken) await refreshSession();
    const current = session()?.accessToken;
    if (!afterFailedLoad && current && current !== token && (stillCurrent || refused)) tokenFromFailedLoad = current;
    // The second refused load in a row ends the session even when its own refresh replaced the token.
    if (current === token || (afterFailedLoad && refused && current)) {
      if (refused) {
        endSession();
        setNotice(null);
      } else {
        setNotice(text);
        useLoadStore.setState({ loadError: text });
      }
    }
  } finally {
    useLoadStore.setState({ loading: false });
  }
}

type SignOutHook = () => void;
const signOutHooks = new Set<SignOutHook>();

/**
 * Registers what a feature does when the session ends: empty its stores of the account's data,
 * leave voice, stop a share. Every way out of a session runs the same hooks, so register once, at
 * module level beside the feature's store:
 *
 *     onSignOut(() => useVoiceStore.setState(emptyVoiceState()));
 *
 * Hooks run in registration order, before the core store is emptied; one that throws does not stop
 * the others. Returns the function that removes the hook.
 */
export function onSignOut(hook: SignOutHook): () => void {
  signOutHooks.add(hook);
  return () => signOutHooks.delete(hook);
}

/** Tells the service, then clears the service's data; preferences stay. Never fails. */
export async function signOut(): Promise<void> {
  const refreshToken = useAppStore.getState().session?.refreshToken;
  if (refreshToken) {
    try {
      await api.logout(refreshToken);
    } catch {
      // signed out locally all the same
    }
  }
  endSession();
}

/**
 * Every way out of a session ends here (the sign-out button, a reload refused with 401 or 403):
 * the features' hooks run, then the core stores drop the account's data, mention counts and the
 * feed's live state included; preferences in local storage stay.
 */
function endSession(): void {
  for (const hook of signOutHooks) {
    try {
      hook();
    } catch {
      // one feature's failure must not keep the user signed in
    }
  }
  replacedToken.clear();
  const store = useAppStore.getState();
  store.setSession(null);
  store.setUser(null);
  store.setServers([]);
  store.setChannels([]);
  store.setMessages([]);
  store.setMentionCounts([]);
  store.setActiveServerId(null);
  store.setActiveChannelId(null);
  const { typing, presenceMap, profileUser } = initialLiveState();
  useLiveStore.setState({ typing, presenceMap, profileUser });
}

/** The shell shows its hidden window once this holds: no session, or a user is loaded. */
export function isPageReady(): boolean {
  const { session, user } = useAppStore.getState();
  return session === null || (!useLoadStore.getState().loading && user !== null);
}
