import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, NO_CONNECTION, SESSION_EXPIRED, apiRequest, setRefreshHook } from '../api';
import { setNotice, showNotice, useNoticeStore } from '../notices';
import {
  initialLoad,
  isAuthFailure,
  isPageReady,
  leaveSession,
  loadSession,
  loadSessionOnce,
  REFRESH_RETRY_FIRST_MS,
  refreshHook,
  refreshFailureKind,
  refreshSession,
  SESSION_ENDED,
  signOut,
  startSessionUpkeep,
  startStoredSession,
  useLoadStore,
} from './session';
import { declareSessionData, declaredStores } from '../declareStore';
import { initialFields, useAppStore } from '../store';
import { deferred, fakeFetch, routes, type Handler, type Reply } from '../testing/fakeFetch';
import { useActiveServerStore } from '../../servers/activeServer';
import { useFriendsStore } from '../../home/friends/friends';
import { overlayNow } from '../overlays';
import { useChannelMessagesStore } from '../../messages/list/channelMessages';

const store = () => useAppStore.getState();
const pair = (n: number) => ({ access_token: `a${n}`, refresh_token: `r${n}` });
const user = { id: 'u1', username: 'demo', discriminator: '0001', email: 'demo@zorvant.test', verified: true };
const servers = [
  { id: 's1', name: 'One', owner_id: 'u1', verified: false },
  { id: 's2', name: 'Two', owner_id: 'u2', verified: false },
];

const clientRoot = join(__dirname, '..', '..');

/** The client's source files, tests left out. */
function clientSources(dir = clientRoot): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === 'node_modules' ? [] : clientSources(path);
    return /\.tsx?$/.test(entry.name) && !/\.(test|bench)\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

const declaringModules = () => clientSources().filter((file) => readFileSync(file, 'utf8').includes('declareStore<'));

function signedIn(n = 1) {
  store().setSession({ accessToken: `a${n}`, refreshToken: `r${n}` });
}

function signedInRoutes(extra: Record<string, Reply | Handler> = {}) {
  return routes({
    'GET /users/@me': { json: user },
    'GET /servers': { json: servers },
    'GET /users/@me/mentions': { json: [{ channel_id: 'c1', count: 2 }] },
    ...extra,
  });
}

beforeEach(() => {
  useAppStore.setState(initialFields());
  useLoadStore.setState({ loading: false, loadError: null });
  setNotice(null);
});

afterEach(() => {
  setRefreshHook(null);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('refreshSession', () => {
  it('does nothing without a session', async () => {
    const { calls } = fakeFetch(() => ({ json: pair(2) }));
    await refreshSession();
    expect(calls).toHaveLength(0);
  });

  it('is single-flight: callers meanwhile share one request', async () => {
    signedIn();
    const answer = deferred<Reply>();
    const { calls } = fakeFetch(() => answer.promise);
    const first = refreshSession();
    const second = refreshSession();
    expect(second).toBe(first);
    answer.resolve({ json: pair(2) });
    await Promise.all([first, second]);
    expect(calls).toHaveLength(1);
    expect(calls[0].body).toEqual({ refresh_token: 'r1' });
    expect(store().session).toEqual({ accessToken: 'a2', refreshToken: 'r2' });
    expect(JSON.parse(localStorage.getItem('zorvant_session')!)).toEqual({ accessToken: 'a2', refreshToken: 'r2' });
    await refreshSession();
    expect(calls).toHaveLength(2);
  });

  it('keeps the session after an unusable pair', async () => {
    signedIn();
    fakeFetch(() => ({ json: { access_token: '', refresh_token: 'r2' } }));
    await expect(refreshSession()).resolves.toBe('none');
    expect(store().session).toEqual({ accessToken: 'a1', refreshToken: 'r1' });
  });

  it.each<[string, Reply | (() => Promise<Reply>), 'refused' | 'retry']>([
    ['401', { status: 401, json: { error: { message: 'revoked' } } }, 'refused'],
    ['403', { status: 403 }, 'refused'],
    ['500', { status: 500 }, 'retry'],
    ['503 with a message', { status: 503, json: { error: { message: 'Обслуживание' } } }, 'retry'],
    ['429', { status: 429 }, 'retry'],
    ['408', { status: 408 }, 'retry'],
    ['400 invalid_grant', { status: 400, json: { error: { message: 'invalid_grant' } } }, 'refused'],
    ['404', { status: 404 }, 'refused'],
    ['422', { status: 422 }, 'refused'],
    ['no answer', () => Promise.reject(new TypeError('Failed to fetch')), 'retry'],
  ])('a refresh failing with %s: %s', async (_, reply, kind) => {
    let error: unknown;
    fakeFetch(typeof reply === 'function' ? reply : () => reply);
    await api.refresh('r1').catch((e: unknown) => (error = e));
    expect(refreshFailureKind(error)).toBe(kind);
  });
  it('drops an answer that arrives after sign-out', async () => {
    signedIn();
    const answer = deferred<Reply>();
    fakeFetch(routes({ 'POST /auth/refresh': () => answer.promise, 'POST /auth/logout': { status: 204 } }));
    const refresh = refreshSession();
    await signOut();
    answer.resolve({ json: pair(2) });
    await refresh;
    expect(store().session).toBeNull();
    expect(localStorage.getItem('zorvant_session')).toBeNull();
  });

  it('drops an answer that arrives after another account signed in', async () => {
    signedIn();
    const answer = deferred<Reply>();
    fakeFetch(() => answer.promise);
    const refresh = refreshSession();
    signedIn(7);
    answer.resolve({ json: pair(2) });
    await refresh;
    expect(store().session).toEqual({ accessToken: 'a7', refreshToken: 'r7' });
  });

  it('lets concurrent 401s share one refresh through the hook and repeat with the new token', async () => {
    signedIn();
    vi.useFakeTimers();
    const { calls } = fakeFetch((c) => {
      if (c.path === '/auth/refresh') return { json: pair(2) };
      return c.headers.Authorization === 'Bearer a2' ? { json: c.path } : { status: 401 };
    });
    const stop = startSessionUpkeep();
    const results = await Promise.all(['/x', '/y', '/z'].map((p) => apiRequest(p, { token: 'a1' })));
    expect(results).toEqual(['/x', '/y', '/z']);
    expect(calls.filter((c) => c.path === '/auth/refresh')).toHaveLength(1);
    stop();
  });

  it("sends a stored session's refresh and load as the page starts; the views' upkeep and load join them", async () => {
    signedIn();
    const { calls } = fakeFetch(signedInRoutes({ 'POST /auth/refresh': { json: pair(2) } }));
    startStoredSession();
    expect(calls.map((c) => `${c.path} ${c.headers.Authorization ?? ''}`.trim())).toEqual([
      '/auth/refresh',
      '/users/@me Bearer a1',
      '/servers Bearer a1',
      '/users/@me/mentions Bearer a1',
    ]);
    const stop = startSessionUpkeep();
    loadSessionOnce('a1');
    await vi.waitFor(() => expect(isPageReady()).toBe(true));
    expect(store().user).toEqual(user);
    expect(calls).toHaveLength(4);
    // The new token's load is the views' own, and a later upkeep refreshes at its start again.
    loadSessionOnce('a2');
    stop();
    startSessionUpkeep()();
    await vi.waitFor(() => expect(calls).toHaveLength(8));
    expect(
      calls
        .slice(4)
        .map((c) => c.path)
        .sort(),
    ).toEqual(['/auth/refresh', '/servers', '/users/@me', '/users/@me/mentions']);
  });

  it('refreshes at mount and every 45 minutes until stopped', async () => {
    signedIn();
    vi.useFakeTimers();
    let n = 1;
    const { calls } = fakeFetch(() => ({ json: pair(++n) }));
    const stop = startSessionUpkeep();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(2_700_000 - 1);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(2);
    expect(calls[1].body).toEqual({ refresh_token: 'r2' });
    stop();
    await vi.advanceTimersByTimeAsync(2_700_000 * 2);
    expect(calls).toHaveLength(2);
  });
});

describe('initialLoad', () => {
  it('stores the user, servers and counts, keeps a listed active server and moves to home on the first load', async () => {
    signedIn();
    store().setActiveServerId('s2');
    fakeFetch(signedInRoutes());
    await initialLoad('a1');
    expect(store().user).toEqual(user);
    expect(store().servers).toEqual(servers);
    expect(store().mentionCounts).toEqual([{ channel_id: 'c1', count: 2 }]);
    expect(store().activeServerId).toBe('s2');
    expect(store().activeZone).toBe('home');
  });

  it('replaces an active server that is no longer listed by the first one and stores it', async () => {
    signedIn();
    store().setActiveServerId('gone');
    fakeFetch(signedInRoutes());
    await initialLoad('a1');
    expect(store().activeServerId).toBe('s1');
    expect(localStorage.getItem('zorvant_active_server_id')).toBe('s1');
  });

  it('clears the active server and keeps the zone when there is no server', async () => {
    signedIn();
    store().setActiveServerId('gone');
    fakeFetch(signedInRoutes({ 'GET /servers': { json: [] } }));
    await initialLoad('a1');
    expect(store().activeServerId).toBeNull();
    expect(store().activeZone).toBe('server');
  });

  it('leaves the zone alone on a reload for a refreshed token', async () => {
    signedIn();
    fakeFetch(signedInRoutes());
    await initialLoad('a1');
    store().setActiveZone('server');
    signedIn(2);
    await initialLoad('a2');
    expect(store().activeZone).toBe('server');
  });

  it('changes nothing when one call fails', async () => {
    signedIn();
    fakeFetch(signedInRoutes({ 'GET /users/@me/mentions': { status: 500 } }));
    await expect(initialLoad('a1')).rejects.toThrow('HTTP 500');
    expect(store().user).toBeNull();
    expect(store().servers).toEqual([]);
  });
});

describe('loadSession', () => {
  it.each([
    [SESSION_EXPIRED, true],
    ['HTTP 403', true],
    ['Unauthorized', true],
    ['request FORBIDDEN', true],
    ['HTTP 4013', false],
    ['Сервер недоступен', false],
  ])('%j is an authorisation failure: %s', (text, expected) => {
    expect(isAuthFailure(text)).toBe(expected);
  });

  // The page cannot tell a revoked refresh token from one the service rotated while its answer was
  // lost on the way: either way the user is told, never signed out silently.
  it('ends the session when the load ends in 401 and the refresh is refused, and says it expired', async () => {
    signedIn();
    const { calls } = fakeFetch(
      routes({
        'GET /users/@me': { status: 401 },
        'GET /servers': { status: 401 },
        'GET /users/@me/mentions': { status: 401 },
        'POST /auth/refresh': { status: 401, json: { error: { message: 'revoked' } } },
      }),
    );
    setNotice('old text');
    const stop = startSessionUpkeep();
    await loadSession('a1');
    stop();
    expect(store().session).toBeNull();
    expect(useNoticeStore.getState().notice).toBe(SESSION_EXPIRED);
    expect(useLoadStore.getState()).toEqual({ loading: false, loadError: null });
    expect(calls.filter((c) => c.path === '/auth/refresh').length).toBeLessThanOrEqual(2);
    expect(calls.some((c) => c.path === '/auth/logout')).toBe(false);
  });

  it('signs out silently for a 403 without a message', async () => {
    signedIn();
    fakeFetch(signedInRoutes({ 'GET /users/@me': { status: 403 }, 'POST /auth/refresh': { status: 500 } }));
    await loadSession('a1');
    expect(store().session).toBeNull();
  });

  it('shows any other failure as the notice and the load error', async () => {
    signedIn();
    fakeFetch(
      signedInRoutes({
        'GET /servers': { status: 503, json: { error: { message: 'Сервис на обслуживании' } } },
        'POST /auth/refresh': { status: 500 },
      }),
    );
    await loadSession('a1');
    expect(store().session).not.toBeNull();
    expect(useNoticeStore.getState().notice).toBe('Сервис на обслуживании');
    expect(useLoadStore.getState()).toEqual({ loading: false, loadError: 'Сервис на обслуживании' });
  });

  it('uses the fallback text for a failure without one', async () => {
    signedIn();
    fakeFetch(
      signedInRoutes({
        'GET /users/@me': { status: 500, json: { error: { message: '' } } },
        'POST /auth/refresh': { status: 500 },
      }),
    );
    await loadSession('a1');
    expect(useLoadStore.getState().loadError).toBe('Не удалось загрузить профиль');
  });

  it('stops without a message when a refresh brought a new token meanwhile', async () => {
    signedIn();
    fakeFetch(signedInRoutes({ 'GET /servers': { status: 502 }, 'POST /auth/refresh': { json: pair(2) } }));
    await loadSession('a1');
    expect(store().session?.accessToken).toBe('a2');
    expect(useNoticeStore.getState().notice).toBeNull();
    expect(useLoadStore.getState().loadError).toBeNull();
  });

  it('shows a failure that outlasts the refresh instead of refreshing and reloading without end', async () => {
    signedIn();
    let refreshes = 0;
    const { calls } = fakeFetch(
      signedInRoutes({
        'GET /users/@me': { status: 500, json: { error: { message: 'Профиль на обслуживании' } } },
        // Bounded, so that a client that loops still ends and fails the count below.
        'POST /auth/refresh': () => (refreshes < 5 ? { json: pair(2 + refreshes++) } : { status: 500 }),
      }),
    );
    // The page's own order: every new access token starts a load of its own.
    const loads: Promise<void>[] = [];
    const unsubscribe = useAppStore.subscribe((state, previous) => {
      const next = state.session?.accessToken;
      if (next && next !== previous.session?.accessToken) loads.push(loadSession(next));
    });
    await loadSession('a1');
    while (loads.length > 0) await loads.shift();
    unsubscribe();
    expect(calls.filter((c) => c.path === '/auth/refresh')).toHaveLength(1);
    expect(store().session?.accessToken).toBe('a2');
    expect(useLoadStore.getState()).toEqual({ loading: false, loadError: 'Профиль на обслуживании' });
    expect(useNoticeStore.getState().notice).toBe('Профиль на обслуживании');

    // The retry button's load with the same token fails the same way without another refresh.
    await loadSession('a2');
    expect(calls.filter((c) => c.path === '/auth/refresh')).toHaveLength(1);
    expect(useLoadStore.getState().loadError).toBe('Профиль на обслуживании');
  });

  // A 401 is refreshed by the REST client itself, and the load that the new token starts may meet
  // one more; without the guard the refreshes go on until the service stops answering them.
  it.each([
    [401, 4],
    [403, 2],
  ])('a load refused with %i for every fresh token ends the session within %i refreshes', async (status, most) => {
    signedIn();
    let refreshes = 0;
    const { calls } = fakeFetch(
      signedInRoutes({
        'GET /users/@me': { status },
        // Bounded, so that a client that loops still ends and fails the count below.
        // Tokens of their own: the guard against loops remembers tokens for the page's life.
        'POST /auth/refresh': () => (refreshes < 6 ? { json: pair(status * 10 + refreshes++) } : { status: 500 }),
      }),
    );
    const stop = startSessionUpkeep();
    const first = `a${status * 10}`;
    await vi.waitFor(() => expect(store().session?.accessToken).toBe(first));
    const loads: Promise<void>[] = [];
    const unsubscribe = useAppStore.subscribe((state, previous) => {
      const next = state.session?.accessToken;
      if (next && next !== previous.session?.accessToken) loads.push(loadSession(next));
    });
    await loadSession(first);
    while (loads.length > 0) await loads.shift();
    unsubscribe();
    stop();
    expect(store().session).toBeNull();
    expect(useLoadStore.getState()).toEqual({ loading: false, loadError: null });
    expect(calls.filter((c) => c.path === '/auth/refresh').length).toBeLessThanOrEqual(most);
  });

  it('drops the answers of a load whose token was replaced', async () => {
    signedIn();
    const me = deferred<Reply>();
    fakeFetch(signedInRoutes({ 'GET /users/@me': () => me.promise }));
    const load = loadSession('a1');
    await signOut();
    me.resolve({ json: user });
    await load;
    expect(store().user).toBeNull();
    expect(store().servers).toEqual([]);
  });
});

describe('loads of one session across its refreshes', () => {
  it('stores the answers of the start load that the start refresh overtook: the page is ready at its end', async () => {
    signedIn();
    const me = deferred<Reply>();
    const meAgain = deferred<Reply>();
    fakeFetch(
      signedInRoutes({
        'GET /users/@me': (c) => (c.headers.Authorization === 'Bearer a1' ? me.promise : meAgain.promise),
        'POST /auth/refresh': { json: pair(2) },
      }),
    );
    const first = loadSession('a1');
    await refreshSession();
    const second = loadSession('a2');
    me.resolve({ json: user });
    await first;
    expect(store().user).toEqual(user);
    expect(store().servers).toEqual(servers);
    expect(isPageReady()).toBe(true);
    meAgain.resolve({ json: { ...user, username: 'demo2' } });
    await second;
    expect(store().user?.username).toBe('demo2');
  });

  it('never lets an earlier load overwrite what a later one stored', async () => {
    signedIn();
    const me = deferred<Reply>();
    fakeFetch(
      signedInRoutes({
        'GET /users/@me': (c) =>
          c.headers.Authorization === 'Bearer a1' ? me.promise : { json: { ...user, username: 'new' } },
        'POST /auth/refresh': { json: pair(2) },
      }),
    );
    const first = loadSession('a1');
    await refreshSession();
    await loadSession('a2');
    me.resolve({ json: { ...user, username: 'old' } });
    await first;
    expect(store().user?.username).toBe('new');
  });

  it('drops a load of the session before a sign-out and a new sign-in of the same tokens', async () => {
    signedIn();
    const me = deferred<Reply>();
    fakeFetch(signedInRoutes({ 'GET /users/@me': () => me.promise, 'POST /auth/refresh': { json: pair(2) } }));
    const load = loadSession('a1');
    await refreshSession();
    await signOut();
    store().setSession({ accessToken: 'a2', refreshToken: 'r2' });
    me.resolve({ json: user });
    await load;
    expect(store().user).toBeNull();
  });
});

describe('a 401 for a token that a finished refresh replaced', () => {
  // The service refuses every token but the newest; refresh answers count up.
  function service() {
    let newest = 1;
    const { calls } = fakeFetch((c) => {
      if (c.path === '/auth/refresh') return { json: pair(++newest) };
      return c.headers.Authorization === `Bearer a${newest}` ? { json: c.path } : { status: 401 };
    });
    return { calls, refreshes: () => calls.filter((c) => c.path === '/auth/refresh').length };
  }

  it.each([
    ['one late call', 1],
    ['seven late calls', 7],
  ])('%s: repeated once with the current token, no further refresh', async (_, count) => {
    signedIn();
    const { calls, refreshes } = service();
    const stop = startSessionUpkeep();
    await vi.waitFor(() => expect(store().session?.accessToken).toBe('a2'));
    const paths = Array.from({ length: count }, (_, i) => `/late/${i}`);
    await expect(Promise.all(paths.map((p) => apiRequest(p, { token: 'a1' })))).resolves.toEqual(paths);
    stop();
    expect(refreshes()).toBe(1);
    expect(calls.filter((c) => c.path === '/late/0').map((c) => c.headers.Authorization)).toEqual([
      'Bearer a1',
      'Bearer a2',
    ]);
  });

  it('a 401 for the current token still refreshes', async () => {
    signedIn();
    const { refreshes } = service();
    const stop = startSessionUpkeep();
    await vi.waitFor(() => expect(store().session?.accessToken).toBe('a2'));
    // The service moves on (another device refreshed): a2 is refused now.
    await refreshSession();
    store().setSession({ accessToken: 'a2', refreshToken: 'r3' });
    await expect(apiRequest('/now', { token: 'a2' })).resolves.toBe('/now');
    stop();
    expect(refreshes()).toBe(3);
  });

  it('a failed load for a replaced token does not refresh', async () => {
    signedIn(2);
    const { calls } = fakeFetch(
      signedInRoutes({ 'GET /users/@me': { status: 500 }, 'POST /auth/refresh': { json: pair(3) } }),
    );
    await loadSession('a1');
    expect(calls.some((c) => c.path === '/auth/refresh')).toBe(false);
    expect(store().session?.accessToken).toBe('a2');
  });
});

describe('every way out of a session', () => {
  const refused = (status: number) => ({
    'GET /users/@me': { status },
    'GET /servers': { status },
    'GET /users/@me/mentions': { status },
    'POST /auth/refresh': { status: 401, json: { error: { message: 'revoked' } } },
  });

  // Every module that declares a store, so that each of them is walked, not only those this file imports.
  beforeAll(async () => {
    for (const file of declaringModules()) await import(/* @vite-ignore */ file);
  });

  it('finds account data to fill in every store that does not keep its state', () => {
    const undeclared = declaredStores()
      .filter(({ store, declaration }) => store && declaration.signOut !== 'kept' && !declaration.sample)
      .map(({ name }) => name);
    expect(undeclared).toEqual([]);
    expect(declaredStores().filter((d) => d.declaration.sample).length).toBeGreaterThanOrEqual(18);
  });

  it.each<[string, Record<string, Reply>, () => Promise<unknown>, string | null]>([
    ['the sign-out button', {}, () => signOut(), null],
    ['a reload refused with 401', refused(401), () => loadSession('a1'), SESSION_EXPIRED],
    ['a reload refused with 403', refused(403), () => loadSession('a1'), SESSION_EXPIRED],
    ['a refused refresh', { 'POST /auth/refresh': { status: 401 } }, () => refreshSession(), SESSION_EXPIRED],
    ['the feed closed by the end of the session', {}, async () => leaveSession(SESSION_ENDED), SESSION_ENDED],
  ])(
    '%s empties every declared store of the account data and keeps what is kept',
    async (_, refusal, leave, notice) => {
      signedIn();
      fakeFetch(signedInRoutes());
      await initialLoad('a1');
      const filled = declaredStores().filter((d) => d.store && d.declaration.sample);
      for (const { store, declaration } of filled) store?.setState(declaration.sample as never);
      store().setThemeMode('dark');
      localStorage.setItem('zorvant_unread_channels', '["c1"]');
      const hook = vi.fn();
      const remove = declareSessionData('test hook', { signOut: hook });
      fakeFetch(routes({ 'POST /auth/logout': { status: 204 }, ...refusal }));
      const stop = startSessionUpkeep();
      await leave();
      stop();
      remove();
      expect(hook).toHaveBeenCalledTimes(1);
      expect(store()).toMatchObject({
        session: null,
        user: null,
        servers: [],
        activeServerId: null,
        themeMode: 'dark',
      });
      // A store's step may finish later (voice leaves its room first).
      await vi.waitFor(() => {
        for (const { name, store: declared, declaration, fresh } of filled) {
          const now = declared?.getState() as Record<string, unknown>;
          const first: Record<string, unknown> = {
            ...(fresh?.() as Record<string, unknown>),
            ...(name === 'notice' ? { notice } : {}),
          };
          for (const [key, value] of Object.entries(declaration.sample as unknown as Record<string, unknown>)) {
            const expected = declaration.signOut === 'kept' ? value : first[key];
            expect(now[key], `${name}.${key}`).toEqual(expected);
          }
        }
      });
      expect(overlayNow('createChannel')).toBeUndefined();
      expect(localStorage.getItem('zorvant_active_server_id')).toBeNull();
      // Preferences in local storage are not the session's to clear.
      expect(localStorage.getItem('zorvant_theme')).toBe('dark');
      expect(localStorage.getItem('zorvant_unread_channels')).toBe('["c1"]');
    },
  );
});

describe('the stores of the client', () => {
  it('are all made by declareStore: no module makes a zustand store of its own', () => {
    const bare = clientSources().filter(
      (file) =>
        !file.endsWith('/core/declareStore.ts') &&
        /import\s*\{[^}]*\bcreate(Store)?\b[^}]*\}\s*from\s*'zustand(\/vanilla)?'/.test(readFileSync(file, 'utf8')),
    );
    expect(bare).toEqual([]);
  });
});

describe('signOut', () => {
  it('tells the service, then clears the service data and keeps the preferences', async () => {
    signedIn();
    fakeFetch(signedInRoutes({ 'POST /auth/logout': { status: 204 } }));
    await initialLoad('a1');
    store().setThemeMode('dark');
    store().setActiveChannelId('c1');
    useActiveServerStore.setState({
      channels: [{ id: 'c1', server_id: 's1', name: 'общий', channel_type: 'text' }],
      serverMembers: [{ user_id: 'u1' }],
      serverRoles: [{ id: 'r', name: 'x' }],
    });
    useChannelMessagesStore.setState({
      messages: [{ id: 'm1', channel_id: 'c1', author_id: 'u1', content: 'привет', attachments: [], created_at: '' }],
    });
    useFriendsStore.setState({
      friends: [{ id: 'f', username: 'f', discriminator: '1' }],
      friendStatuses: { f: 'online' },
    });
    const { calls } = fakeFetch(() => ({ status: 204 }));
    await signOut();
    expect(calls.map((c) => [c.method, c.path, c.body])).toEqual([['POST', '/auth/logout', { refresh_token: 'r1' }]]);
    expect(store()).toMatchObject({
      session: null,
      user: null,
      servers: [],
      activeServerId: null,
      activeChannelId: null,
      themeMode: 'dark',
      mentionCounts: [],
    });
    expect(localStorage.getItem('zorvant_session')).toBeNull();
    expect(localStorage.getItem('zorvant_active_server_id')).toBeNull();
    expect(localStorage.getItem('zorvant_theme')).toBe('dark');
    expect(useActiveServerStore.getState()).toMatchObject({ channels: [], serverMembers: [] });
    expect(useChannelMessagesStore.getState().messages).toEqual([]);
    expect(useFriendsStore.getState().friends).toEqual([]);
    expect(useFriendsStore.getState().friendStatuses).toEqual({});
  });

  it('signs out locally when the service cannot be reached', async () => {
    signedIn();
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))),
    );
    await expect(signOut()).resolves.toBeUndefined();
    expect(store().session).toBeNull();
  });
});

describe('a refresh that fails', () => {
  const withUser = async () => {
    signedIn();
    fakeFetch(signedInRoutes());
    await initialLoad('a1');
  };
  const notice = () => useNoticeStore.getState().notice;

  it.each([
    [401, { status: 401, json: { error: { message: 'Сессия недействительна — войдите заново' } } }],
    [403, { status: 403 }],
  ])('refused with %i ends the session of a signed-in user and says why on the sign-in screen', async (_, reply) => {
    await withUser();
    setNotice('Камера недоступна');
    const hook = vi.fn();
    const remove = declareSessionData('test hook', { signOut: hook });
    const { calls } = fakeFetch(routes({ 'POST /auth/refresh': reply }));
    await expect(refreshSession()).resolves.toBe('refused');
    remove();
    expect(hook).toHaveBeenCalledTimes(1);
    expect(store()).toMatchObject({ session: null, user: null, servers: [] });
    expect(localStorage.getItem('zorvant_session')).toBeNull();
    expect(notice()).toBe(SESSION_EXPIRED);
    // The session is over on the service's side already: nothing more is sent.
    expect(calls.map((c) => c.path)).toEqual(['/auth/refresh']);
  });

  it('keeps the session without an answer or with a 5xx, says so, and tries again on a back-off', async () => {
    await withUser();
    vi.useFakeTimers();
    const answers: (Reply | 'none')[] = ['none', { status: 502 }, { status: 503 }, 'none', { json: pair(2) }];
    const { calls } = fakeFetch(
      routes({
        'POST /auth/refresh': () => {
          const next = answers.shift() ?? { status: 500 };
          return next === 'none' ? Promise.reject(new TypeError('Failed to fetch')) : next;
        },
      }),
    );
    const refreshes = () => calls.filter((c) => c.path === '/auth/refresh').length;
    const stop = startSessionUpkeep();
    await vi.advanceTimersByTimeAsync(0);
    expect(refreshes()).toBe(1);
    expect(store().session?.accessToken).toBe('a1');
    expect(store().user).toEqual(user);
    expect(notice()).toBe(NO_CONNECTION);
    // 1, 2, 4 and 8 seconds between the tries.
    for (const [wait, count] of [
      [REFRESH_RETRY_FIRST_MS, 2],
      [2_000, 3],
      [4_000, 4],
      [8_000, 5],
    ]) {
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(refreshes()).toBe(count - 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(refreshes()).toBe(count);
    }
    expect(store().session?.accessToken).toBe('a2');
    expect(notice()).toBeNull();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(refreshes()).toBe(5);
    stop();
  });

  it('a call refused with 401 meanwhile fails with the no-connection text, and its load keeps the session', async () => {
    await withUser();
    fakeFetch(
      routes({
        'POST /auth/refresh': () => Promise.reject(new TypeError('Failed to fetch')),
        'GET /users/@me': { status: 401 },
        'GET /servers': { status: 401 },
        'GET /users/@me/mentions': { status: 401 },
      }),
    );
    setRefreshHook(refreshHook);
    await expect(apiRequest('/users/@me', { token: 'a1' })).rejects.toThrow(NO_CONNECTION);
    await loadSession('a1');
    expect(store().session?.accessToken).toBe('a1');
    expect(store().user).toEqual(user);
    expect(notice()).toBe(NO_CONNECTION);
  });

  it('a refresh that stops while it waits for the next try sends nothing more', async () => {
    await withUser();
    vi.useFakeTimers();
    const { calls } = fakeFetch(routes({ 'POST /auth/refresh': { status: 500 } }));
    const stop = startSessionUpkeep();
    await vi.advanceTimersByTimeAsync(0);
    stop();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(calls).toHaveLength(1);
  });

  describe('refused because another page of this client refreshed the pair (two tabs)', () => {
    const refusedWhileStored = (stored: { accessToken: string; refreshToken: string }, me: Reply) =>
      fakeFetch(
        routes({
          'POST /auth/refresh': () => {
            // The other tab's refresh used r1 up and stored its pair.
            localStorage.setItem('zorvant_session', JSON.stringify(stored));
            return { status: 401 };
          },
          'GET /users/@me': (c) => (c.headers.Authorization === `Bearer ${stored.accessToken}` ? me : { status: 401 }),
        }),
      );

    it('goes on with that pair as a refresh would when it is the same account', async () => {
      await withUser();
      const hook = vi.fn();
      const remove = declareSessionData('test hook', { signOut: hook });
      const { calls } = refusedWhileStored({ accessToken: 'a9', refreshToken: 'r9' }, { json: user });
      await refreshSession();
      remove();
      expect(hook).not.toHaveBeenCalled();
      expect(store().session).toEqual({ accessToken: 'a9', refreshToken: 'r9' });
      expect(store().user).toEqual(user);
      expect(calls.find((c) => c.path === '/users/@me')?.headers.Authorization).toBe('Bearer a9');
      // A load that the replaced token started still counts as this session's.
      fakeFetch(signedInRoutes());
      await initialLoad('a1');
      expect(store().user).toEqual(user);
    });

    it('refreshes that pair first when its access token has expired too, and goes on with the new one', async () => {
      await withUser();
      const hook = vi.fn();
      const remove = declareSessionData('test hook', { signOut: hook });
      let rotated = false;
      fakeFetch(
        routes({
          'POST /auth/refresh': (c) => {
            if ((c.body as { refresh_token: string }).refresh_token === 'r9') {
              rotated = true;
              return { json: pair(10) };
            }
            localStorage.setItem('zorvant_session', JSON.stringify({ accessToken: 'a9', refreshToken: 'r9' }));
            return { status: 401 };
          },
          'GET /users/@me': (c) => (c.headers.Authorization === 'Bearer a10' ? { json: user } : { status: 401 }),
        }),
      );
      await refreshSession();
      remove();
      expect(rotated).toBe(true);
      expect(hook).not.toHaveBeenCalled();
      expect(store().session).toEqual({ accessToken: 'a10', refreshToken: 'r10' });
      expect(store().user).toEqual(user);
      expect(JSON.parse(localStorage.getItem('zorvant_session')!)).toEqual({ accessToken: 'a10', refreshToken: 'r10' });
    });

    it('starts afresh with it when it is another account, and leaves that pair stored', async () => {
      await withUser();
      const hook = vi.fn();
      const remove = declareSessionData('test hook', { signOut: hook });
      refusedWhileStored({ accessToken: 'a9', refreshToken: 'r9' }, { json: { ...user, id: 'u7', username: 'vera' } });
      await refreshSession();
      remove();
      expect(hook).toHaveBeenCalledTimes(1);
      expect(store()).toMatchObject({ session: { accessToken: 'a9', refreshToken: 'r9' }, user: null, servers: [] });
      expect(JSON.parse(localStorage.getItem('zorvant_session')!)).toEqual({ accessToken: 'a9', refreshToken: 'r9' });
      expect(notice()).toBeNull();
    });
  });
});

describe('the notice at a way out of a session', () => {
  it('says nothing when the service ends the session because the user signs out', async () => {
    signedIn();
    const answer = deferred<Reply>();
    fakeFetch(routes({ 'POST /auth/logout': () => answer.promise }));
    const leaving = signOut();
    // The feed's close with 4003 may come before the logout's answer.
    leaveSession(SESSION_ENDED);
    answer.resolve({ status: 204 });
    await leaving;
    expect(useNoticeStore.getState().notice).toBeNull();
    leaveSession(SESSION_ENDED);
    expect(useNoticeStore.getState().notice).toBe(SESSION_ENDED);
  });

  it('goes with every way out, and a timed one left from before does not clear a later sign-in error', async () => {
    vi.useFakeTimers();
    signedIn();
    fakeFetch(routes({ 'POST /auth/logout': { status: 204 } }));
    showNotice('Не удалось включить камеру');
    await signOut();
    expect(useNoticeStore.getState().notice).toBeNull();
    setNotice('Неверный e-mail или пароль');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(useNoticeStore.getState().notice).toBe('Неверный e-mail или пароль');
  });
});

describe('answers that hold no usable user or server list', () => {
  it.each<[string, Record<string, Reply>]>([
    ['the user as null', { 'GET /users/@me': { json: null } }],
    ['the user as an empty object', { 'GET /users/@me': { json: {} } }],
    ['the server list as null', { 'GET /servers': { json: null } }],
    ['the server list as a text', { 'GET /servers': { json: 'servers' } }],
    ['the server list as an object', { 'GET /servers': { json: {} } }],
    ['a server list of nothing but odd entries', { 'GET /servers': { json: [{}, { id: 7 }] } }],
  ])('fail the load with its own text and retry for %s, never a spinner for good', async (_, odd) => {
    signedIn();
    fakeFetch(signedInRoutes({ ...odd, 'POST /auth/refresh': { status: 503 } }));
    await loadSession('a1');
    expect(store().user).toBeNull();
    expect(store().session?.accessToken).toBe('a1');
    expect(useLoadStore.getState()).toEqual({ loading: false, loadError: 'Не удалось загрузить профиль' });
  });

  it.each([
    ['as a text', 'none'],
    ['as null', null],
  ])('goes on without mention counts when their answer is no list (%s)', async (_, json) => {
    signedIn();
    fakeFetch(signedInRoutes({ 'GET /users/@me/mentions': { json } }));
    await initialLoad('a1');
    expect(store().user).toEqual(user);
    expect(store().mentionCounts).toEqual([]);
  });

  it('keeps the good entries of a server list and drops the rest', async () => {
    signedIn();
    fakeFetch(signedInRoutes({ 'GET /servers': { json: [{}, servers[0], null, { ...servers[1], name: 5 }] } }));
    await initialLoad('a1');
    expect(store().servers).toEqual([servers[0]]);
    expect(store().user).toEqual(user);
  });
});

describe('a refresh outage', () => {
  const notice = () => useNoticeStore.getState().notice;

  it('joins the pending try: 401s, the timer and the feed asking meanwhile send nothing of their own', async () => {
    signedIn();
    vi.useFakeTimers();
    const answers: Reply[] = [{ status: 503 }, { status: 503 }, { json: pair(2) }];
    const { calls } = fakeFetch(routes({ 'POST /auth/refresh': () => answers.shift() ?? { status: 500 } }));
    const refreshes = () => calls.filter((c) => c.path === '/auth/refresh').length;
    const stop = startSessionUpkeep();
    await vi.advanceTimersByTimeAsync(0);
    expect(refreshes()).toBe(1);
    const joined = [refreshSession(), refreshSession(), refreshHook('a1').catch((e: Error) => e.message)];
    await vi.advanceTimersByTimeAsync(999);
    expect(refreshes()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(refreshes()).toBe(2);
    // The second try failed too: those who joined it hear so, and the next try waits 2 s.
    expect(await Promise.all(joined)).toEqual(['unreachable', 'unreachable', 'HTTP 503']);
    const later = refreshHook('a1');
    await vi.advanceTimersByTimeAsync(2_000);
    expect(refreshes()).toBe(3);
    expect(await later).toBe('a2');
    stop();
  });

  it.each<[string, Reply | 'none', string]>([
    ['no answer', 'none', 'Нет связи с сервером'],
    ['a 503 with the service text', { status: 503, json: { error: { message: 'Идут работы' } } }, 'Идут работы'],
    ['a 503 without a text', { status: 503 }, 'HTTP 503'],
    ['a 429', { status: 429 }, 'HTTP 429'],
  ])('says what %s means, and takes it down once a try gets through', async (_, reply, text) => {
    signedIn();
    vi.useFakeTimers();
    const answers = [reply, { json: pair(2) }];
    fakeFetch(
      routes({
        'POST /auth/refresh': () => {
          const next = answers.shift()!;
          return next === 'none' ? Promise.reject(new TypeError('Failed to fetch')) : next;
        },
      }),
    );
    const stop = startSessionUpkeep();
    await vi.advanceTimersByTimeAsync(0);
    expect(notice()).toBe(text);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(store().session?.accessToken).toBe('a2');
    expect(notice()).toBeNull();
    stop();
  });

  it('a refresh whose answer was lost and whose repeat is refused ends the session and says so', async () => {
    // Signed in from storage, the user not loaded yet: the start's refresh.
    signedIn();
    vi.useFakeTimers();
    let first = true;
    fakeFetch(
      routes({
        'POST /auth/refresh': () => {
          if (!first) return { status: 401 };
          first = false;
          return Promise.reject(new TypeError('Failed to fetch'));
        },
      }),
    );
    const stop = startSessionUpkeep();
    await vi.advanceTimersByTimeAsync(1_000);
    await vi.advanceTimersByTimeAsync(3_000);
    stop();
    expect(store().session).toBeNull();
    expect(localStorage.getItem('zorvant_session')).toBeNull();
    expect(notice()).toBe(SESSION_EXPIRED);
  });
});

describe('two pages of one client share the stored pair', () => {
  const stored = () => JSON.parse(localStorage.getItem('zorvant_session') ?? 'null');
  const storeLater = (ms: number, value: { accessToken: string; refreshToken: string }) =>
    setTimeout(() => localStorage.setItem('zorvant_session', JSON.stringify(value)), ms);
  const withUser = async () => {
    signedIn();
    fakeFetch(signedInRoutes());
    await initialLoad('a1');
  };

  it('a refused page waits for the pair that the other page stores after it and goes on with it', async () => {
    await withUser();
    vi.useFakeTimers();
    const hook = vi.fn();
    const remove = declareSessionData('test hook', { signOut: hook });
    fakeFetch(
      routes({
        // The other page used r1 up; its new pair lands 600 ms after this page heard the refusal.
        'POST /auth/refresh': () => {
          storeLater(600, { accessToken: 'a2', refreshToken: 'r2' });
          return { status: 401 };
        },
        'GET /users/@me': (c) => (c.headers.Authorization === 'Bearer a2' ? { json: user } : { status: 401 }),
      }),
    );
    const outcome = refreshSession();
    await vi.advanceTimersByTimeAsync(2_500);
    expect(await outcome).toBe('refreshed');
    remove();
    expect(hook).not.toHaveBeenCalled();
    expect(store().session).toEqual({ accessToken: 'a2', refreshToken: 'r2' });
    expect(stored()).toEqual({ accessToken: 'a2', refreshToken: 'r2' });
  });

  it('never writes back a pair older than the stored one: a stored pair refused in turn is waited past', async () => {
    await withUser();
    vi.useFakeTimers();
    const hook = vi.fn();
    const remove = declareSessionData('test hook', { signOut: hook });
    // The other page holds r2 and is refreshing it just now: r2 is refused here, and r3 lands later.
    localStorage.setItem('zorvant_session', JSON.stringify({ accessToken: 'a2', refreshToken: 'r2' }));
    fakeFetch(
      routes({
        'POST /auth/refresh': (c) => {
          if ((c.body as { refresh_token: string }).refresh_token === 'r2') storeLater(300, pair3);
          return { status: 401 };
        },
        'GET /users/@me': (c) => (c.headers.Authorization === 'Bearer a3' ? { json: user } : { status: 401 }),
      }),
    );
    const pair3 = { accessToken: 'a3', refreshToken: 'r3' };
    const outcome = refreshSession();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(await outcome).toBe('refreshed');
    remove();
    expect(hook).not.toHaveBeenCalled();
    expect(store().session).toEqual(pair3);
    expect(stored()).toEqual(pair3);
  });

  it('leaves only when no page holds a working pair, and then removes the refused pair', async () => {
    await withUser();
    vi.useFakeTimers();
    fakeFetch(routes({ 'POST /auth/refresh': { status: 401 } }));
    const outcome = refreshSession();
    await vi.advanceTimersByTimeAsync(1_900);
    expect(store().session).not.toBeNull();
    await vi.advanceTimersByTimeAsync(200);
    expect(await outcome).toBe('refused');
    expect(store().session).toBeNull();
    expect(stored()).toBeNull();
    expect(useNoticeStore.getState().notice).toBe(SESSION_EXPIRED);
  });

  it('a way out leaves a pair that another page stored since in its place', () => {
    signedIn();
    // Another page signed another account in meanwhile; this page's feed then hears that its session ended.
    localStorage.setItem('zorvant_session', JSON.stringify({ accessToken: 'b1', refreshToken: 'q1' }));
    leaveSession(SESSION_ENDED);
    expect(store().session).toBeNull();
    expect(stored()).toEqual({ accessToken: 'b1', refreshToken: 'q1' });
  });
});
