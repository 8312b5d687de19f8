import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  api,
  apiBaseUrl,
  apiOrigin,
  ApiError,
  apiRequest,
  baseAddresses,
  isNoAnswer,
  lookupGame,
  NO_CONNECTION,
  setRefreshHook,
  SESSION_EXPIRED,
  UPLOAD_WITHOUT_URL,
  uploadImage,
} from './api';
import { fakeFetch, routes } from './testing/fakeFetch';

afterEach(() => {
  setRefreshHook(null);
  vi.unstubAllGlobals();
});

const errorOf = (promise: Promise<unknown>) =>
  promise.then(
    () => 'resolved',
    (e: Error) => e.message,
  );

describe('base addresses', () => {
  it.each([
    ['http://127.0.0.1:8787', 'http://127.0.0.1:8787/api/v1', 'ws://127.0.0.1:8787/ws', 'http://127.0.0.1:8787'],
    ['https://chat.example/', 'https://chat.example/api/v1', 'wss://chat.example/ws', 'https://chat.example'],
    ['not a url', 'not a url/api/v1', '', ''],
  ])('%s', (host, base, socket, origin) => {
    expect(baseAddresses(host)).toEqual({ apiBaseUrl: base, socketBaseUrl: socket, apiOrigin: origin });
  });
});

describe('apiRequest', () => {
  it('sends JSON headers, the bearer token only when non-empty, and "{}" for an empty body', async () => {
    const { calls } = fakeFetch(() => ({ json: { ok: true } }));
    await apiRequest('/a');
    await apiRequest('/b', { token: '' });
    await apiRequest('/c', { method: 'POST', token: 'tok', body: {} });
    expect(calls.map((c) => [c.url, c.method, c.headers, c.rawBody])).toEqual([
      [`${apiBaseUrl}/a`, 'GET', { 'Content-Type': 'application/json' }, undefined],
      [`${apiBaseUrl}/b`, 'GET', { 'Content-Type': 'application/json' }, undefined],
      [`${apiBaseUrl}/c`, 'POST', { 'Content-Type': 'application/json', Authorization: 'Bearer tok' }, '{}'],
    ]);
  });

  it.each([
    [
      'a 404 with the service message',
      { status: 404, json: { error: { message: 'Канал не найден' } } },
      'Канал не найден',
    ],
    ['a 403 whose body is not JSON', { status: 403, text: '<html>nope</html>' }, 'HTTP 403'],
    ['a 500 without a message', { status: 500, json: { error: {} } }, 'HTTP 500'],
    ['an empty service message', { status: 422, json: { error: { message: '' } } }, ''],
    ['a 200 with an empty body', { status: 200, text: '' }, 'Unexpected end of JSON input'],
    ['a 200 whose body is not JSON', { status: 200, text: 'ok' }, 'Unexpected token'],
  ])('fails on %s', async (_name, reply, message) => {
    fakeFetch(() => reply);
    const text = await errorOf(apiRequest('/x', { token: 't' }));
    if (message) expect(text).toContain(message);
    else expect(text).toBe('');
  });

  it('completes with nothing for 204', async () => {
    fakeFetch(() => ({ status: 204 }));
    await expect(apiRequest('/x', { method: 'DELETE', token: 't' })).resolves.toBeUndefined();
  });

  // The engine's own text ("Failed to fetch", "NetworkError when attempting to fetch resource.")
  // never reaches the user; a service answer's text is not touched.
  it.each([
    ['a refused connection', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['a failure without a text', () => Promise.reject(new Error(''))],
    [
      'a body cut off mid-way',
      async () => ({ status: 200, text: () => Promise.reject(new TypeError('network error')) }),
    ],
  ])('fails %s with the no-connection text, status 0 and no retry', async (_name, answer) => {
    const fn = vi.fn(answer as unknown as () => Promise<Response>);
    vi.stubGlobal('fetch', fn);
    const hook = vi.fn(async () => 'new');
    setRefreshHook(hook);
    const error = await apiRequest('/x', { token: 't' }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect((error as ApiError).message).toBe(NO_CONNECTION);
    expect(isNoAnswer(error)).toBe(true);
    expect(fn).toHaveBeenCalledTimes(1);
    expect(hook).not.toHaveBeenCalled();
  });

  it('fails an upload without an answer with the same text', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(() => Promise.reject(new TypeError('Failed to fetch'))),
    );
    expect(await errorOf(uploadImage('t', new Blob(['x'])))).toBe(NO_CONNECTION);
  });
});

describe('the 401 rule', () => {
  it('refreshes once and repeats the call once with the new token', async () => {
    const { calls } = fakeFetch((c) =>
      c.headers.Authorization === 'Bearer new'
        ? { json: { id: 'u1' } }
        : { status: 401, json: { error: { message: 'expired' } } },
    );
    const hook = vi.fn(async () => 'new');
    setRefreshHook(hook);
    await expect(apiRequest('/users/@me', { method: 'PATCH', token: 'old', body: { bio: 'x' } })).resolves.toEqual({
      id: 'u1',
    });
    expect(hook).toHaveBeenCalledTimes(1);
    expect(calls.map((c) => [c.method, c.path, c.headers.Authorization, c.rawBody])).toEqual([
      ['PATCH', '/users/@me', 'Bearer old', '{"bio":"x"}'],
      ['PATCH', '/users/@me', 'Bearer new', '{"bio":"x"}'],
    ]);
  });

  it.each([
    ['the second answer is 401 too', async () => 'new', 2],
    ['the hook gives nothing', async () => null, 1],
    ['the hook fails', async () => Promise.reject(new Error('down')), 1],
  ])('ends in the session-expired text when %s', async (_name, hook, requests) => {
    const { calls } = fakeFetch(() => ({ status: 401, json: { error: { message: 'token expired' } } }));
    setRefreshHook(hook);
    expect(await errorOf(apiRequest('/x', { token: 'old' }))).toBe(SESSION_EXPIRED);
    expect(calls).toHaveLength(requests);
  });

  it("fails with the refresh's own failure when the refresh got no usable answer", async () => {
    const { calls } = fakeFetch(() => ({ status: 401 }));
    setRefreshHook(async () => Promise.reject(new ApiError(NO_CONNECTION, 0)));
    expect(await errorOf(apiRequest('/x', { token: 'old' }))).toBe(NO_CONNECTION);
    expect(calls).toHaveLength(1);
  });

  it('asks for no refresh when the call says so', async () => {
    const { calls } = fakeFetch(() => ({ status: 401 }));
    const hook = vi.fn(async () => 'new');
    setRefreshHook(hook);
    expect(await errorOf(apiRequest('/x', { token: 'old', refresh: false }))).toBe(SESSION_EXPIRED);
    expect(hook).not.toHaveBeenCalled();
    expect(calls).toHaveLength(1);
  });

  it('ends in the session-expired text when no hook is set', async () => {
    const { calls } = fakeFetch(() => ({ status: 401 }));
    expect(await errorOf(apiRequest('/x', { token: 'old' }))).toBe(SESSION_EXPIRED);
    expect(calls).toHaveLength(1);
  });

  it.each([
    ['the service message', { error: { message: 'Неверный email или пароль' } }, 'Неверный email или пароль'],
    ['HTTP 401 when there is no message', undefined, 'HTTP 401'],
  ])('keeps %s for a call that carried no token, without a refresh', async (_name, json, message) => {
    const { calls } = fakeFetch(() => ({ status: 401, json }));
    const hook = vi.fn(async () => 'new');
    setRefreshHook(hook);
    expect(await errorOf(api.login({ email: 'a@b.c', password: 'x' }))).toBe(message);
    expect(hook).not.toHaveBeenCalled();
    expect(calls).toHaveLength(1);
  });

  it('lets concurrent calls share what the hook gives and repeat once each', async () => {
    const { calls } = fakeFetch((c) => (c.headers.Authorization === 'Bearer new' ? { json: c.path } : { status: 401 }));
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    let refreshes = 0;
    let pending: Promise<string> | null = null;
    setRefreshHook(() => {
      pending ??= gate.then(() => {
        refreshes += 1;
        return 'new';
      });
      return pending;
    });
    const path = (p: string) => apiRequest(p, { token: 'old' });
    const results = Promise.all([path('/users/@me'), path('/servers'), path('/users/@me/mentions')]);
    await vi.waitFor(() => expect(calls).toHaveLength(3));
    release();
    expect(await results).toEqual(['/users/@me', '/servers', '/users/@me/mentions']);
    expect(refreshes).toBe(1);
    expect(calls).toHaveLength(6);
  });
});

describe('method table', () => {
  type Case = [string, () => Promise<unknown>, string, string, unknown];
  const cases: Case[] = [
    ['clientBootstrap', () => api.clientBootstrap(), 'GET', '/client/bootstrap', undefined],
    [
      'login without a code',
      () => api.login({ email: 'e', password: 'p', totp_code: '  ' }),
      'POST',
      '/auth/login',
      { email: 'e', password: 'p' },
    ],
    [
      'login with a code',
      () => api.login({ email: 'e', password: 'p', totp_code: ' 123456 ' }),
      'POST',
      '/auth/login',
      { email: 'e', password: 'p', totp_code: '123456' },
    ],
    ['refresh', () => api.refresh('r1'), 'POST', '/auth/refresh', { refresh_token: 'r1' }],
    [
      'verifyEmail',
      () => api.verifyEmail({ email: 'e', code: '1' }),
      'POST',
      '/auth/email/verify',
      { email: 'e', code: '1' },
    ],
    [
      'resetPassword',
      () => api.resetPassword({ token: 'rt', password: 'p' }),
      'POST',
      '/auth/password/reset',
      { token: 'rt', password: 'p' },
    ],
    ['createInvite', () => api.createInvite('t', 's1'), 'POST', '/servers/s1/invites', {}],
    [
      'kickMember with odd ids',
      () => api.kickMember('t', 'a/b', '../x'),
      'DELETE',
      '/servers/a%2Fb/members/..%2Fx',
      undefined,
    ],
    [
      'assignMemberRole',
      () => api.assignMemberRole('t', 's', 'u', 'r?1'),
      'PUT',
      '/servers/s/members/u/roles/r%3F1',
      undefined,
    ],
    [
      'timeoutMember',
      () => api.timeoutMember('t', 's', 'u', 60, 'спам'),
      'PATCH',
      '/servers/s/members/u/timeout',
      { timeout_seconds: 60, reason: 'спам' },
    ],
    ['banMember', () => api.banMember('t', 's', 'u', null), 'PUT', '/servers/s/bans/u', { reason: null }],
    ['serverMemberProfile', () => api.serverMemberProfile('t', 's#1'), 'GET', '/servers/s%231/members/@me', undefined],
    ['updateChannel', () => api.updateChannel('t', 'c', { topic: 'x' }), 'PATCH', '/channels/c', { topic: 'x' }],
    [
      'listReactions defaults to "_"',
      () => api.listReactions('t', 'c', 'm'),
      'GET',
      '/channels/c/messages/m/reactions/_',
      undefined,
    ],
    [
      'addReaction with an emoji',
      () => api.addReaction('t', 'c', 'm', '👍'),
      'PUT',
      '/channels/c/messages/m/reactions/%F0%9F%91%8D',
      undefined,
    ],
    [
      'listReactionUsers keeps unreserved marks',
      () => api.listReactionUsers('t', 'c', 'm', "a-_.!~*'()"),
      'GET',
      "/channels/c/messages/m/reactions/a-_.!~*'()/users",
      undefined,
    ],
    ['updateMessage', () => api.updateMessage('t', 'm', 'hi'), 'PATCH', '/messages/m', { content: 'hi' }],
    ['voiceToken', () => api.voiceToken('t', 'c'), 'POST', '/channels/c/voice-token', undefined],
    ['userProfile', () => api.userProfile('u 1'), 'GET', '/users/u%201', undefined],
    [
      'revokeOtherSessions',
      () => api.revokeOtherSessions('t', 'r'),
      'DELETE',
      '/auth/sessions',
      { refresh_token: 'r' },
    ],
    ['addFriendById', () => api.addFriendById('t', 'u'), 'POST', '/users/@me/friend-requests', { user_id: 'u' }],
    ['openDm', () => api.openDm('t', 'f'), 'POST', '/users/@me/dms', { friend_id: 'f' }],
    [
      'createGroupDm',
      () => api.createGroupDm('t', 'g', ['a', 'b']),
      'POST',
      '/users/@me/group-dms',
      { name: 'g', member_ids: ['a', 'b'] },
    ],
    ['wearServerTag', () => api.wearServerTag('t', 's'), 'PUT', '/users/@me/server-tag', { server_id: 's' }],
    ['siteAds', () => api.siteAds('client home'), 'GET', '/site/ads?placement=client%20home', undefined],
    [
      'discoverServers with a blank query',
      () => api.discoverServers('t', 'popular', '   '),
      'GET',
      '/servers/discover?tab=popular',
      undefined,
    ],
    [
      'discoverServers with a query',
      () => api.discoverServers('t', 'popular', '  игры & чат '),
      'GET',
      '/servers/discover?tab=popular&q=%D0%B8%D0%B3%D1%80%D1%8B%20%26%20%D1%87%D0%B0%D1%82',
      undefined,
    ],
    ['readSupportTicket', () => api.readSupportTicket('pub/../x'), 'GET', '/support/tickets/pub%2F..%2Fx', undefined],
    [
      'sendSupportMessage',
      () => api.sendSupportMessage('p', 'help'),
      'POST',
      '/support/tickets/p/messages',
      { message: 'help' },
    ],
    ['joinInvite', () => api.joinInvite('t', 'AbC_9-z'), 'POST', '/invites/AbC_9-z/join', undefined],
  ];

  it.each(cases)('%s', async (_name, call, method, path, body) => {
    const { calls } = fakeFetch(() => ({ json: [] }));
    await call().catch(() => undefined);
    expect(calls).toHaveLength(1);
    expect([calls[0].method, calls[0].path, calls[0].body]).toEqual([method, path, body]);
  });

  it('sends a token only for the methods that take one', async () => {
    const { calls } = fakeFetch(() => ({ json: {} }));
    await api.me('tok').catch(() => undefined);
    await api.userProfile('u').catch(() => undefined);
    await api.createSupportTicket({ email: 'e', name: 'n', category: 'c', subject: 's', message: 'm' });
    expect(calls.map((c) => c.headers.Authorization)).toEqual(['Bearer tok', undefined, undefined]);
  });

  it.each(['', 'abc/def', '../x', 'a b', 'код', 'a%2F'])(
    'refuses the invite code %j before any request',
    async (code) => {
      const { calls } = fakeFetch(() => ({ json: {} }));
      expect(await errorOf(api.joinInvite('t', code))).toBe('Неверный код приглашения');
      expect(calls).toHaveLength(0);
    },
  );

  it('sends the nonce it is given instead of a fresh one', async () => {
    const { calls } = fakeFetch(() => ({ json: {} }));
    await api.sendMessage('t', 'c', 'hi', null, [], 'n-1').catch(() => undefined);
    await api.sendDmMessage('t', 'd', 'yo', 'n-2').catch(() => undefined);
    expect(calls.map((c) => (c.body as { client_nonce: string }).client_nonce)).toEqual(['n-1', 'n-2']);
  });

  it('puts a fresh UUID into every sent message', async () => {
    const { calls } = fakeFetch(() => ({ json: {} }));
    const sent = (p: Promise<unknown>) => p.catch(() => undefined);
    await sent(api.sendMessage('t', 'c', 'hi'));
    await sent(api.sendMessage('t', 'c', 'hi', 'm0', []));
    await sent(api.sendDmMessage('t', 'd', 'yo'));
    const nonces = calls.map((c) => (c.body as { client_nonce: string }).client_nonce);
    nonces.forEach((n) => expect(n).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/));
    expect(new Set(nonces).size).toBe(3);
    expect(calls[0].body).toEqual({ content: 'hi', client_nonce: nonces[0] });
    expect(calls[1].body).toEqual({
      content: 'hi',
      client_nonce: nonces[1],
      reply_to_message_id: 'm0',
      attachments: [],
    });
  });

  it('makes cosmetic addresses that begin with "/" absolute', async () => {
    fakeFetch(() => ({
      json: [{ id: 'a', image_url: '/c/1.png' }, { id: 'b', image_url: 'https://cdn.example/2.png' }, { id: 'c' }],
    }));
    expect(await api.cosmetics('t')).toEqual([
      { id: 'a', image_url: `${apiOrigin}/c/1.png` },
      { id: 'b', image_url: 'https://cdn.example/2.png' },
      { id: 'c' },
    ]);
  });

  it('builds the feed address without a request', () => {
    const fn = vi.fn();
    vi.stubGlobal('fetch', fn);
    expect(api.websocketUrl('a+b/c')).toMatch(/\/ws\?token=a%2Bb%2Fc$/);
    expect(fn).not.toHaveBeenCalled();
  });
});

describe('uploadImage', () => {
  it('posts the raw file with its type and makes the answer absolute', async () => {
    const { calls } = fakeFetch(routes({ 'POST /uploads': { json: { url: '/media/a.png' } } }));
    const file = new File(['png'], 'a.png', { type: 'image/png' });
    expect(await uploadImage('t', file)).toBe(`${apiOrigin}/media/a.png`);
    expect(calls[0].headers).toEqual({ 'Content-Type': 'image/png', Authorization: 'Bearer t' });
    expect(calls[0].rawBody).toBe(file);
  });

  it('adds the encoded server id and falls back to octet-stream', async () => {
    const { calls } = fakeFetch(() => ({ json: { url: '/m' } }));
    await uploadImage('', new Blob(['x']), 's/1');
    expect(calls[0].path).toBe('/uploads?server_id=s%2F1');
    expect(calls[0].headers).toEqual({ 'Content-Type': 'application/octet-stream', Authorization: 'Bearer ' });
  });

  it.each([
    ['no url', {}],
    ['an empty url', { url: '' }],
    ['a url that is no text', { url: 7 }],
    ['null', null],
  ])('fails on a success answer with %s instead of giving an empty address', async (_, json) => {
    fakeFetch(() => ({ json }));
    expect(await errorOf(uploadImage('t', new Blob(['x'])))).toBe(UPLOAD_WITHOUT_URL);
  });

  it('reports a 401 like any status, without a refresh', async () => {
    const { calls } = fakeFetch(() => ({ status: 401, json: { error: { message: 'no' } } }));
    const hook = vi.fn(async () => 'new');
    setRefreshHook(hook);
    expect(await errorOf(uploadImage('t', new Blob(['x'])))).toBe('no');
    expect(calls).toHaveLength(1);
    expect(hook).not.toHaveBeenCalled();
  });
});

describe('lookupGame', () => {
  it('asks without headers and reads name and cover', async () => {
    const { calls } = fakeFetch(() => ({ json: { name: 'Dota 2', cover_url: 'https://c/x.jpg' } }));
    expect(await lookupGame('Dota 2')).toEqual({ name: 'Dota 2', cover_url: 'https://c/x.jpg' });
    expect(calls[0].path).toBe('/games/lookup?name=Dota%202');
    expect(calls[0].headers).toEqual({});
  });

  it.each([
    ['a failure status', { status: 500 }],
    ['a body that is not JSON', { text: 'oops' }],
  ])('gives nothing for %s', async (_name, reply) => {
    fakeFetch(() => reply);
    expect(await lookupGame('x')).toBeNull();
  });
});

describe('every answer that a caller reads is checked', () => {
  // The calls whose answer nobody reads; every other method must refuse an answer it cannot use.
  const answerNotRead = new Set([
    'register',
    'resendVerificationEmail',
    'forgotPassword',
    'resetPassword',
    'logout',
    'updatePresence',
    'deleteServer',
    'createServerEmoji',
    'deleteServerEmoji',
    'deleteRole',
    'kickMember',
    'assignMemberRole',
    'removeMemberRole',
    'timeoutMember',
    'updateMemberVoiceState',
    'updateServerMemberProfile',
    'banMember',
    'unbanMember',
    'deleteChannel',
    'deleteMessage',
    'unpinMessage',
    'sendTyping',
    'changePassword',
    'revokeSession',
    'revokeOtherSessions',
    'wearServerTag',
    'applyCosmetic',
  ]);
  // The lists the page goes on without: an answer that is no list is an empty one.
  const lists = new Set([
    'mentionCounts',
    'listServerEmojis',
    'listRoles',
    'listMembers',
    'listBans',
    'listAuditLog',
    'listChannels',
    'listMessages',
    'listPinnedMessages',
    'listReactions',
    'listReactionUsers',
    'addReaction',
    'removeReaction',
    'stickerPacks',
    'listSessions',
    'listFriends',
    'listOnlineFriends',
    'listFriendRequests',
    'acceptFriendRequest',
    'deleteFriendRequest',
    'deleteFriend',
    'listBlocks',
    'blockUser',
    'unblockUser',
    'listDms',
    'listDmMessages',
    'cosmetics',
    'siteAds',
    'discoverServers',
  ]);
  const methods = Object.keys(api).filter((name) => name !== 'websocketUrl' && name !== 'uploadImage');
  const call = (name: string) => (api as unknown as Record<string, (...args: unknown[]) => Promise<unknown>>)[name];

  it.each(methods.map((name) => [name]))('%s', async (name) => {
    for (const json of ['текст', 42, true, null]) {
      fakeFetch(() => (json === null ? { text: 'null' } : { json }));
      const outcome = await call(name)('t', 'x', 'x', 'x', 'x').then(
        (value) => (lists.has(name) ? value : 'resolved'),
        (e: Error) => e.name,
      );
      const expected = answerNotRead.has(name) ? 'resolved' : lists.has(name) ? [] : 'UnusableAnswer';
      expect(outcome, `${name} answered ${JSON.stringify(json)}`).toEqual(expected);
    }
  });

  it('logs the kind and the count of what it dropped, never the data', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    fakeFetch(() => ({
      json: [
        { id: 'f1', username: 'тайное имя' },
        { id: 2, username: 'другое' },
      ],
    }));
    expect(await api.listFriends('t')).toEqual([{ id: 'f1', username: 'тайное имя', discriminator: '' }]);
    expect(warn.mock.calls).toEqual([['[records] Friend[]: 1 dropped']]);
    warn.mockRestore();
  });
});
