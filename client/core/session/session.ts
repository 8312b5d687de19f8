/** The session's life: single-flight refresh, the signed-in load after each new token, sign-out. */
import { declareStore, leaveDeclaredStores } from '../declareStore';
import {
  api,
  ApiError,
  apiRequest,
  errorText,
  NO_CONNECTION,
  SESSION_EXPIRED,
  setRefreshHook,
  UnusableAnswer,
} from '../api';
import { resetNotice, setNotice, useNoticeStore } from '../notices';
import { initialLiveState, useLiveStore } from '../realtime/realtimeState';
import { pruneUnreadChannels } from '../realtime/unread';
import { forgetReplacedTokens, LatestAnswer, noteReplacedToken, ofCurrentSession } from '../sessionRequest';
import { isSession, peekStoredSession, useAppStore } from '../store';
import type { Session, TokenPair, User } from '../records';

export const REFRESH_PERIOD_MS = 2_700_000;
export const PROFILE_LOAD_FAILED = 'Не удалось загрузить профиль';
/** The feed was closed because the service ended the session (a sign-out elsewhere, a new password). */
export const SESSION_ENDED = 'Сессия завершена — войдите заново';
/** The waits between refreshes that got no answer: doubled from the first up to the last. */
export const REFRESH_RETRY_FIRST_MS = 1_000;
export const REFRESH_RETRY_MAX_MS = 30_000;
/** How long a refused page waits for a pair that another page of the same client is storing. */
const OTHER_TAB_WAIT_MS = 2_000;
const OTHER_TAB_POLL_MS = 100;

interface LoadState {
  /** A load of the user's data runs. */
  loading: boolean;
  /** Text of the last load failure that was not about authorisation. */
  loadError: string | null;
}

export const useLoadStore = declareStore<LoadState>('load', { signOut: 'kept' })(() => ({
  loading: useAppStore.getState().session !== null,
  loadError: null,
}));

/** A pair from the service as the client's session; an unusable pair gives none. */
export function sessionFromPair(pair: TokenPair | null | undefined): Session | null {
  const session = { accessToken: pair?.access_token, refreshToken: pair?.refresh_token };
  return isSession(session) ? session : null;
}

/**
 * How a refresh ended: a new pair stored, refused by the service (the session is over), no answer
 * or a 5xx (the session stays and the refresh is tried again), or nothing to do.
 */
export type RefreshOutcome = 'refreshed' | 'refused' | 'unreachable' | 'none';

/**
 * The answers by which the service refuses a refresh token (a bad grant is often a 400). No answer,
 * a timeout, a rate limit, a 5xx or anything else says nothing about the session, which stays.
 */
const REFUSALS = new Set([400, 401, 403, 404, 422]);

export function refreshFailureKind(error: unknown): 'refused' | 'retry' {
  return error instanceof ApiError && REFUSALS.has(error.status) ? 'refused' : 'retry';
}

let inFlight: Promise<RefreshOutcome> | null = null;
/** The failure of the last refresh that got no usable answer: what a call that waited for it fails with. */
let lastFailure: ApiError = new ApiError(NO_CONNECTION, 0);

// A refresh that got no usable answer is tried again on a back-off while the upkeep runs. A refresh
// asked for while the next try waits joins that try instead of sending one of its own, so that a
// storm of 401s and feed closes during an outage costs one request per wait.
const retry = {
  active: false,
  timer: null as ReturnType<typeof setTimeout> | null,
  delay: REFRESH_RETRY_FIRST_MS,
  /** The pending try's outcome, for those who joined it. */
  joined: null as Promise<RefreshOutcome> | null,
  settleJoined: null as ((outcome: RefreshOutcome) => void) | null,
  /** The notice this back-off put up, which a successful try takes down. */
  notice: null as string | null,
};

function cancelRetry(): void {
  if (retry.timer !== null) clearTimeout(retry.timer);
  retry.timer = null;
  const settle = retry.settleJoined;
  retry.joined = null;
  retry.settleJoined = null;
  settle?.('none');
}

function scheduleRetry(): void {
  if (!retry.active || retry.timer !== null) return;
  retry.joined = new Promise<RefreshOutcome>((resolve) => (retry.settleJoined = resolve));
  retry.timer = setTimeout(() => {
    const settle = retry.settleJoined;
    retry.timer = null;
    retry.joined = null;
    retry.settleJoined = null;
    void refreshSession().then((outcome) => settle?.(outcome));
  }, retry.delay);
  retry.delay = Math.min(retry.delay * 2, REFRESH_RETRY_MAX_MS);
}

/**
 * Goes on with a pair that continues the same account's session, as a refresh does. Only a pair
 * that this page got from the service is stored: one read from storage is there already, and
 * writing it back could put it over a newer one that another page stored meanwhile.
 */
function continueSession(next: Session, store = true): void {
  const previous = useAppStore.getState().session?.accessToken;
  if (previous) noteReplacedToken(next.accessToken, previous);
  if (store) useAppStore.getState().setSession(next);
  else useAppStore.setState({ session: next });
}

/** The account a token belongs to, asked without a refresh; null when the service does not say. */
async function accountOf(token: string): Promise<string | null> {
  try {
    return (await apiRequest<User>('/users/@me', { token, refresh: false, answer: 'user' })).id;
  } catch {
    return null;
  }
}

// Refresh tokens that the service refused to this page: never taken up again from storage.
const refusedTokens = new Set<string>();

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** A stored pair that another page put there since, none of whose refresh tokens was refused here; waits a moment for one. */
async function newerStoredPair(): Promise<Session | null> {
  for (let waited = 0; ; waited += OTHER_TAB_POLL_MS) {
    const stored = peekStoredSession();
    if (stored && !refusedTokens.has(stored.refreshToken)) return stored;
    if (waited >= OTHER_TAB_WAIT_MS) return null;
    await sleep(OTHER_TAB_POLL_MS);
  }
}

/**
 * The service refused the refresh token. Two pages of one client share the stored pair: when the
 * other one has used the token up, it stores a newer pair a moment later, and this page goes on with
 * that (as a refresh when it is the same account, afresh as a reload would when it is another one).
 * A stored pair whose access token is refused too is refreshed first, and a pair refused in turn is
 * waited past. Only when no page holds a working pair is the session over: the sign-in screen says
 * so (a refresh whose answer was lost after the service rotated the pair ends this way too), and the
 * stored pair goes only when it is one the service refused.
 */
async function afterRefusal(refusedRefresh: string): Promise<RefreshOutcome> {
  refusedTokens.add(refusedRefresh);
  const user = useAppStore.getState().user;
  const stillRefused = () => useAppStore.getState().session?.refreshToken === refusedRefresh;
  for (;;) {
    const stored = await newerStoredPair();
    if (!stillRefused()) return 'none';
    if (!stored) {
      // Another page may have stored a pair since the last look: only a refused one is removed.
      const now = peekStoredSession();
      if (now && !refusedTokens.has(now.refreshToken)) continue;
      leaveSession(SESSION_EXPIRED);
      return 'refused';
    }
    let pair = stored;
    let fromService = false;
    let account = user ? await accountOf(pair.accessToken) : null;
    if (user && account === null) {
      let next: Session | null;
      try {
        next = sessionFromPair(await api.refresh(pair.refreshToken));
      } catch (error) {
        if (!stillRefused()) return 'none';
        if (refreshFailureKind(error) === 'refused') {
          refusedTokens.add(pair.refreshToken);
          continue;
        }
        // No answer: this page goes on with the stored pair, and its back-off tries it again.
        continueSession(pair, false);
        return unreachable(error);
      }
      if (next) {
        pair = next;
        fromService = true;
        account = await accountOf(pair.accessToken);
      }
    }
    if (!stillRefused()) return 'none';
    if (!user || account === null || account === user.id) {
      continueSession(pair, fromService);
    } else {
      endSession({ keepStored: true });
      if (fromService) useAppStore.getState().setSession(pair);
      else useAppStore.setState({ session: pair });
    }
    return 'refreshed';
  }
}

/** The refresh got no usable answer: the session stays, the view says why, and the back-off tries again. */
function unreachable(error: unknown): RefreshOutcome {
  lastFailure = error instanceof ApiError ? error : new ApiError(NO_CONNECTION, 0);
  // No answer at all is the lost connection; an answer is told in the service's own words.
  retry.notice = lastFailure.message || NO_CONNECTION;
  setNotice(retry.notice);
  scheduleRetry();
  return 'unreachable';
}

/**
 * Refreshes the token pair; every caller meanwhile joins the same request. Never fails. A refusal
 * ends the session; no answer or a 5xx keeps it, says that the service cannot be reached and tries
 * again on a back-off while the upkeep runs.
 */
export function refreshSession(): Promise<RefreshOutcome> {
  if (inFlight) return inFlight;
  if (retry.joined) return retry.joined;
  const refreshToken = useAppStore.getState().session?.refreshToken;
  if (!refreshToken) return Promise.resolve('none');
  // An answer after sign-out (or after another account signed in) must not revive or end a session.
  const sameSession = () => useAppStore.getState().session?.refreshToken === refreshToken;
  inFlight = (async (): Promise<RefreshOutcome> => {
    try {
      const next = sessionFromPair(await api.refresh(refreshToken));
      if (!sameSession()) return 'none';
      retry.delay = REFRESH_RETRY_FIRST_MS;
      const shown = useNoticeStore.getState().notice;
      if (shown === NO_CONNECTION || (retry.notice !== null && shown === retry.notice)) setNotice(null);
      retry.notice = null;
      if (!next) return 'none';
      continueSession(next);
      return 'refreshed';
    } catch (error) {
      if (!sameSession()) return 'none';
      // A success whose pair cannot be read changes nothing, as one without a pair would.
      if (error instanceof UnusableAnswer) return 'none';
      if (refreshFailureKind(error) === 'refused') return await afterRefusal(refreshToken);
      return unreachable(error);
    } finally {
      inFlight = null;
    }
  })();
  return inFlight;
}

/**
 * The hook handed to the REST client. A 401 for a token that the session has since replaced repeats
 * with the session's token and refreshes nothing; only a 401 for the current token refreshes (or
 * joins the refresh in flight). Completes with the token the session holds then; fails with the
 * refresh's own failure when it got no usable answer, so that the call does not claim the session
 * expired.
 */
export async function refreshHook(refusedToken?: string): Promise<string | null> {
  const current = useAppStore.getState().session?.accessToken;
  if (current && refusedToken !== undefined && current !== refusedToken) return current;
  if ((await refreshSession()) === 'unreachable') throw lastFailure;
  return useAppStore.getState().session?.accessToken ?? null;
}

// The stored session's refresh and load that the entry sent before the views were built: the
// views' first upkeep and load join them instead of sending their own.
const early = { refresh: false, loadToken: null as string | null };

/**
 * Sends a stored session's refresh and its load at once, as the page starts: the requests run
 * while the rest of the page is built. Completes when the load has; at once without a stored session.
 */
export function startStoredSession(): Promise<void> {
  const token = useAppStore.getState().session?.accessToken;
  if (!token) return Promise.resolve();
  setRefreshHook(refreshHook);
  retry.active = true;
  early.refresh = true;
  void refreshSession();
  early.loadToken = token;
  return loadSession(token);
}

/** Loads the session for a token unless the entry's start already loads it. */
export function loadSessionOnce(token: string): void {
  if (early.loadToken === token) {
    early.loadToken = null;
    return;
  }
  early.loadToken = null;
  void loadSession(token);
}

/** Starts the refresh at once (or goes on from the entry's) and every 45 minutes; the returned function stops it. */
export function startSessionUpkeep(): () => void {
  setRefreshHook(refreshHook);
  retry.active = true;
  if (early.refresh) early.refresh = false;
  else void refreshSession();
  const timer = setInterval(() => void refreshSession(), REFRESH_PERIOD_MS);
  return () => {
    clearInterval(timer);
    retry.active = false;
    cancelRetry();
    setRefreshHook(null);
  };
}

// Loads in the order they started: an answer lands unless a later load's answers have.
const loads = new LatestAnswer();

/** Loads the user, the servers and the mention counts; fails with the first failure. */
export async function initialLoad(token: string): Promise<void> {
  const load = loads.begin();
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
  if (!ofCurrentSession(token) || !load.land()) return;
  const firstLoad = store.user === null;
  // The load is over once its answers are stored: the page is ready with the user's write, before
  // the render that the write starts.
  useLoadStore.setState({ loading: false });
  store.setUser(user);
  store.setServers(servers);
  pruneUnreadChannels(servers);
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
    // An answer that holds no usable user or server list fails as a load without a text does.
    const text = error instanceof UnusableAnswer ? PROFILE_LOAD_FAILED : errorText(error, PROFILE_LOAD_FAILED);
    const refused = isAuthFailure(text);
    const afterFailedLoad = token === tokenFromFailedLoad;
    const session = () => useAppStore.getState().session;
    // A load for a token that was replaced meanwhile gives way to the new token's load.
    const stillCurrent = session()?.accessToken === token;
    let outcome: RefreshOutcome = 'none';
    if (stillCurrent && !afterFailedLoad && session()?.refreshToken) outcome = await refreshSession();
    const current = session()?.accessToken;
    if (!afterFailedLoad && current && current !== token && (stillCurrent || refused)) tokenFromFailedLoad = current;
    // A 401 whose refresh got no answer says nothing about the session: it stays, and the text shows.
    const ends = refused && !(outcome === 'unreachable' && text === SESSION_EXPIRED);
    // The second refused load in a row ends the session even when its own refresh replaced the token.
    if (current === token || (afterFailedLoad && refused && current)) {
      if (ends) {
        endSession({});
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

/** Tells the service, then clears the service's data; preferences stay. Never fails. */
export async function signOut(): Promise<void> {
  const refreshToken = useAppStore.getState().session?.refreshToken;
  if (refreshToken) {
    signingOut = true;
    try {
      await api.logout(refreshToken);
    } catch {
      // signed out locally all the same
    } finally {
      signingOut = false;
    }
  }
  endSession({});
}

/**
 * A way out of the session that the user did not ask for (a refused refresh, the service ending the
 * session): everything of the account is cleared, then the sign-in screen says why.
 */
export function leaveSession(notice: string | null): void {
  endSession({});
  // The user's own sign-out ends the session on the service first, which closes the feed: that is
  // no news to tell.
  if (notice && !signingOut) setNotice(notice);
}

let signingOut = false;

/**
 * Every way out of a session ends here (the sign-out button, a reload refused with 401 or 403, a
 * refused refresh, the feed closed by the end of the session): each declared store's step runs, then
 * the core stores drop the account's data, mention counts and the feed's live state included, and the
 * notice goes (a camera error must not show as the sign-in card's error); preferences in local
 * storage stay. The stored pair goes with it when it is this page's own or one the service refused:
 * a pair that another page of the client stored since is that page's to keep.
 */
function endSession({ keepStored = false }: { keepStored?: boolean }): void {
  const own = useAppStore.getState().session?.refreshToken;
  const stored = peekStoredSession();
  const removeStored =
    !keepStored && (stored === null || stored.refreshToken === own || refusedTokens.has(stored.refreshToken));
  leaveDeclaredStores();
  forgetReplacedTokens();
  cancelRetry();
  retry.delay = REFRESH_RETRY_FIRST_MS;
  resetNotice();
  const store = useAppStore.getState();
  if (removeStored) store.setSession(null);
  else useAppStore.setState({ session: null });
  store.setUser(null);
  store.setServers([]);
  store.setMentionCounts([]);
  store.setActiveServerId(null);
  store.setActiveChannelId(null);
  const { typing, presenceMap } = initialLiveState();
  useLiveStore.setState({ typing, presenceMap });
}

/** The shell shows its hidden window once this holds: no session, or a user is loaded. */
export function isPageReady(): boolean {
  const { session, user } = useAppStore.getState();
  return session === null || (!useLoadStore.getState().loading && user !== null);
}
