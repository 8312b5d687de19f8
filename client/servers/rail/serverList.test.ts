import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setNotice, useNoticeStore } from '../../core/notices';
import { initialFields, useAppStore } from '../../core/store';
import { deferred, fakeFetch, flush, routes, type FakeCall, type Reply } from '../../core/testing/fakeFetch';
import { loadActiveServer, useActiveServerStore } from '../activeServer';
import { inviteBaseUrl } from './invites';
import { closeAllOverlays } from '../../core/overlays';
import {
  createInviteLink,
  createServerFromTemplate,
  createServerPlain,
  deleteActiveServer,
  joinByInvite,
  updateActiveServer,
} from './serverList';
import type { Channel, Server } from '../../core/records';
import { serverDialogs } from '../testing/serverDialogs';

const server = (id: string, extra: Partial<Server> = {}): Server => ({
  id,
  name: `Сервер ${id}`,
  owner_id: 'me',
  verified: false,
  ...extra,
});
const channel = (id: string, server_id: string, channel_type: Channel['channel_type'] = 'text'): Channel => ({
  id,
  server_id,
  name: id,
  channel_type,
});
const store = () => useAppStore.getState();
const channels = () => useActiveServerStore.getState().channels;
const dialogs = serverDialogs;
const notice = () => useNoticeStore.getState().notice;
const writes = (calls: FakeCall[]) => calls.filter((c) => c.method !== 'GET').map((c) => `${c.method} ${c.path}`);

/** The new server's load: its channels as the service lists them by then. */
const loadRoutes = (id: string, channels: () => Channel[]): Record<string, Reply | ((c: FakeCall) => Reply)> => ({
  [`GET /servers/${id}/members/@me`]: { json: {} },
  [`GET /servers/${id}/channels`]: () => ({ json: channels() }),
  [`GET /servers/${id}/members`]: { json: [] },
  [`GET /servers/${id}/roles`]: { json: [] },
});

beforeEach(() => {
  useAppStore.setState(initialFields());
  useActiveServerStore.setState({ serverMembers: [], serverRoles: [], memberProfile: null });
  closeAllOverlays();
  store().setSession({ accessToken: 't', refreshToken: 'r' });
  setNotice(null);
});

afterEach(() => vi.unstubAllGlobals());

describe('createServerFromTemplate', () => {
  /** A service that creates server n1 with «общий» and answers each later step from `replies`. */
  function templateService(
    replies: Record<string, Reply | ((c: FakeCall) => Reply | Promise<Reply>)> = {},
    gate: Promise<void> = Promise.resolve(),
  ) {
    const listed = [channel('general', 'n1')];
    return fakeFetch(
      routes({
        'POST /servers': { json: server('n1', { name: 'Команда', slug: 'team-slug' }) },
        'POST /servers/n1/channels': async (c) => {
          await gate;
          const body = c.body as { name: string; channel_type: Channel['channel_type'] };
          const made = { ...channel(`c-${body.name}`, 'n1', body.channel_type), name: body.name };
          listed.push(made);
          return { json: made };
        },
        'POST /servers/n1/invites': { json: { code: 'INV1' } },
        ...loadRoutes('n1', () => listed),
        ...replies,
      }),
    );
  }

  it('creates the server, then each channel after the previous answered, then the invite', async () => {
    const first = deferred<Reply>();
    const { calls } = templateService({
      'POST /servers/n1/channels': (c) =>
        (c.body as { name: string }).name === 'задачи' ? first.promise : { json: channel('c-calls', 'n1', 'voice') },
    });
    const run = createServerFromTemplate('Команда', 'team');
    await vi.waitFor(() => expect(writes(calls)).toEqual(['POST /servers', 'POST /servers/n1/channels']));
    await flush();
    expect(writes(calls)).toHaveLength(2);
    first.resolve({ json: channel('c-tasks', 'n1') });
    await run;
    expect(writes(calls)).toEqual([
      'POST /servers',
      'POST /servers/n1/channels',
      'POST /servers/n1/channels',
      'POST /servers/n1/invites',
    ]);
    expect(calls.filter((c) => c.method === 'POST').map((c) => c.body)).toEqual([
      { name: 'Команда' },
      { name: 'задачи', channel_type: 'text' },
      { name: 'Созвоны', channel_type: 'voice' },
      {},
    ]);
    expect(dialogs().created).toEqual({ serverName: 'Команда', code: 'INV1', slug: 'team-slug' });
  });

  it('lists the server and makes it active at once, with the zone server, and shows its channels in order', async () => {
    store().setServers([server('old')]);
    store().setActiveZone('home');
    const stale = deferred<Reply>();
    let listings = 0;
    templateService({
      'GET /servers/n1/channels': () =>
        ++listings === 1 ? stale.promise : { json: [channel('general', 'n1'), channel('c-вопросы', 'n1')] },
    });
    const run = createServerFromTemplate('Команда', 'study');
    await vi.waitFor(() => expect(store().activeServerId).toBe('n1'));
    expect(store().servers.map((s) => s.id)).toEqual(['old', 'n1']);
    expect(store().activeZone).toBe('server');
    // The load that followed the switch listed the channels before the template's one existed,
    // and its answer comes last.
    const switchLoad = loadActiveServer('t', 'n1');
    await run;
    stale.resolve({ json: [channel('general', 'n1')] });
    await switchLoad;
    await vi.waitFor(() => expect(channels().map((c) => c.id)).toEqual(['general', 'c-вопросы']));
  });

  it.each([
    [
      'the first channel',
      { 'POST /servers/n1/channels': { status: 500, json: { error: { message: 'Сбой' } } } },
      ['POST /servers', 'POST /servers/n1/channels'],
      'Сервер «Команда» создан, но канал «мемы» создать не удалось: Сбой',
    ],
    [
      'the invite',
      { 'POST /servers/n1/invites': { status: 403, json: { error: { message: 'Нет права' } } } },
      ['POST /servers', 'POST /servers/n1/channels', 'POST /servers/n1/channels', 'POST /servers/n1/invites'],
      'Сервер «Команда» создан, но приглашение создать не удалось: Нет права',
    ],
  ])('stops at a failure of %s, keeps the server listed and active and says so', async (_, fault, sent, text) => {
    const { calls } = templateService(fault);
    await createServerFromTemplate('Команда', 'gaming');
    expect(writes(calls)).toEqual(sent);
    expect(store().servers.map((s) => s.id)).toEqual(['n1']);
    expect(store().activeServerId).toBe('n1');
    expect(notice()).toBe(text);
    expect(dialogs().created).toBeNull();
  });

  it('rejects when the server itself is refused, listing nothing', async () => {
    const { calls } = fakeFetch(
      routes({ 'POST /servers': { status: 400, json: { error: { message: 'Слишком длинное название' } } } }),
    );
    await expect(createServerFromTemplate('Команда', 'gaming')).rejects.toThrow('Слишком длинное название');
    expect(writes(calls)).toEqual(['POST /servers']);
    expect(store().servers).toEqual([]);
    expect(store().activeServerId).toBeNull();
  });

  it('makes one server however often it is asked while it runs', async () => {
    const answer = deferred<Reply>();
    const { calls } = templateService({ 'POST /servers': () => answer.promise });
    const runs = [createServerFromTemplate('Команда', 'blank'), createServerFromTemplate('Команда', 'blank')];
    answer.resolve({ json: server('n1', { name: 'Команда' }) });
    await Promise.all(runs);
    expect(writes(calls)).toEqual(['POST /servers', 'POST /servers/n1/invites']);
    expect(store().servers).toHaveLength(1);
  });

  it('gives a blank server no channels of its own but still an invite', async () => {
    const { calls } = templateService();
    await createServerFromTemplate('Команда', 'blank');
    expect(writes(calls)).toEqual(['POST /servers', 'POST /servers/n1/invites']);
    expect(dialogs().created?.code).toBe('INV1');
  });

  it('does nothing without a session', async () => {
    store().setSession(null);
    const { calls } = templateService();
    await createServerFromTemplate('Команда', 'team');
    expect(calls).toEqual([]);
  });
});

describe('createServerPlain', () => {
  it('lists the server and makes it active but keeps the home zone', async () => {
    store().setActiveZone('home');
    fakeFetch(routes({ 'POST /servers': { json: server('n2') } }));
    await createServerPlain('Новый');
    expect(store().servers.map((s) => s.id)).toEqual(['n2']);
    expect(store().activeServerId).toBe('n2');
    expect(store().activeZone).toBe('home');
  });
});

describe('joinByInvite', () => {
  it.each([
    ['https://zorvantchat.ru/invite/zorvant-lounge/lounge2026?x=1', '/invites/lounge2026/join'],
    ['  igrovaya-go  ', '/invites/igrovaya-go/join'],
  ])('joins with the code of %j', async (text, path) => {
    const { calls } = fakeFetch(() => ({ json: server('s9') }));
    await joinByInvite(text);
    expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual([`POST ${path}`]);
    expect(store().activeServerId).toBe('s9');
    expect(store().activeZone).toBe('server');
  });

  it.each([['a/b'], ['../servers/s1'], ['код'], ['https://zorvantchat.ru/invite/a/b/c'], ['abc def'], ['']])(
    'refuses %j before any request',
    async (text) => {
      const { calls } = fakeFetch(() => ({ json: server('s9') }));
      await expect(joinByInvite(text)).rejects.toThrow('Неверный код приглашения');
      expect(calls).toEqual([]);
      expect(store().servers).toEqual([]);
    },
  );

  it('leaves a listed server as it is and makes it active', async () => {
    const listed = server('s1', { name: 'Как в списке' });
    store().setServers([listed, server('s2')]);
    store().setActiveServerId('s2');
    fakeFetch(() => ({ json: server('s1', { name: 'Из ответа' }) }));
    await joinByInvite('lounge2026');
    expect(store().servers).toEqual([listed, server('s2')]);
    expect(store().activeServerId).toBe('s1');
  });

  it('passes the service refusal on', async () => {
    fakeFetch(() => ({ status: 404, json: { error: { message: 'Приглашение не найдено или устарело' } } }));
    await expect(joinByInvite('nosuch')).rejects.toThrow('Приглашение не найдено или устарело');
  });
});

describe('createInviteLink', () => {
  const clipboard = (writeText: (text: string) => Promise<void>) =>
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });

  beforeEach(() => {
    store().setServers([server('s1', { slug: 'lounge' }), server('s2')]);
    store().setActiveServerId('s1');
  });

  it('copies the link with the slug and says so in the dialog', async () => {
    const written: string[] = [];
    clipboard(async (text) => void written.push(text));
    fakeFetch(routes({ 'POST /servers/s1/invites': { json: { code: 'abc' } } }));
    await createInviteLink();
    expect(written).toEqual([`${inviteBaseUrl}lounge/abc`]);
    expect(dialogs().invite).toEqual({ code: 'abc', slug: 'lounge', copied: true });
  });

  it('opens the dialog with the copy marked as failed when the clipboard refuses', async () => {
    clipboard(() => Promise.reject(new DOMException('denied', 'NotAllowedError')));
    fakeFetch(routes({ 'POST /servers/s1/invites': { json: { code: 'abc' } } }));
    await createInviteLink();
    expect(dialogs().invite).toEqual({ code: 'abc', slug: 'lounge', copied: false });
  });

  it('shows a failed request and opens nothing', async () => {
    fakeFetch(routes({ 'POST /servers/s1/invites': { status: 403, json: { error: { message: 'Нет права' } } } }));
    await createInviteLink();
    expect(notice()).toBe('Нет права');
    expect(dialogs().invite).toBeNull();
  });

  it('drops an answer that comes after the user switched servers', async () => {
    const answer = deferred<Reply>();
    fakeFetch(routes({ 'POST /servers/s1/invites': () => answer.promise }));
    const run = createInviteLink();
    store().setActiveServerId('s2');
    answer.resolve({ json: { code: 'abc' } });
    await run;
    expect(dialogs().invite).toBeNull();
  });
});

describe('deleteActiveServer', () => {
  beforeEach(() => {
    store().setServers([server('s1'), server('s2'), server('s3')]);
    store().setActiveServerId('s2');
    store().setActiveChannelId('c2');
    useActiveServerStore.setState({
      channels: [channel('c2', 's2')],
      serverMembers: [{ user_id: 'me' }],
      serverRoles: [{ id: 'r', name: 'r' }],
    });
  });

  it('empties what belonged to the deleted active server and activates the first remaining one', async () => {
    store().setActiveZone('server');
    const { calls } = fakeFetch(routes({ 'DELETE /servers/s2': { status: 204 } }));
    await deleteActiveServer('s2');
    expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual(['DELETE /servers/s2']);
    expect(store().servers.map((s) => s.id)).toEqual(['s1', 's3']);
    expect(store()).toMatchObject({ activeServerId: 's1', activeChannelId: null });
    // Its messages go with its channel list (the messages' own tests hold that).
    expect(useActiveServerStore.getState()).toMatchObject({ channels: [], serverMembers: [], serverRoles: [] });
    expect(store().activeZone).toBe('server');
  });

  it('takes only the list entry when the user has moved to another server meanwhile', async () => {
    const answer = deferred<Reply>();
    fakeFetch(routes({ 'DELETE /servers/s2': () => answer.promise }));
    const run = deleteActiveServer('s2');
    store().setActiveServerId('s3');
    answer.resolve({ status: 204 });
    await run;
    expect(store().servers.map((s) => s.id)).toEqual(['s1', 's3']);
    expect(store().activeServerId).toBe('s3');
    expect(channels()).toEqual([channel('c2', 's2')]);
  });

  it('leaves no server active when the last one goes', async () => {
    store().setServers([server('s2')]);
    fakeFetch(routes({ 'DELETE /servers/s2': { status: 204 } }));
    await deleteActiveServer('s2');
    expect(store().servers).toEqual([]);
    expect(store().activeServerId).toBeNull();
  });

  it('changes nothing when the service refuses', async () => {
    fakeFetch(routes({ 'DELETE /servers/s2': { status: 403, json: { error: { message: 'Только владелец' } } } }));
    await expect(deleteActiveServer('s2')).rejects.toThrow('Только владелец');
    expect(store().servers).toHaveLength(3);
    expect(store().activeServerId).toBe('s2');
  });
});

describe('updateActiveServer', () => {
  it('replaces the list entry with the answer for the server it was given', async () => {
    store().setServers([server('s1'), server('s2')]);
    store().setActiveServerId('s2');
    const { calls } = fakeFetch(
      routes({ 'PATCH /servers/s1': (c) => ({ json: { ...server('s1'), ...(c.body as object) } }) }),
    );
    await updateActiveServer('s1', { name: 'Новое имя' });
    expect(calls[0].body).toEqual({ name: 'Новое имя' });
    expect(store().servers.map((s) => s.name)).toEqual(['Новое имя', 'Сервер s2']);
  });
});

describe('loadActiveServer', () => {
  it('lets a later load of the same server win over an earlier one that answers last', async () => {
    store().setActiveServerId('s1');
    const early = deferred<Reply>();
    let asked = 0;
    fakeFetch(
      routes({
        ...loadRoutes('s1', () => []),
        'GET /servers/s1/channels': () => (++asked === 1 ? early.promise : { json: [channel('late', 's1')] }),
      }),
    );
    const first = loadActiveServer('t', 's1');
    await loadActiveServer('t', 's1');
    early.resolve({ json: [channel('early', 's1')] });
    await first;
    expect(channels().map((c) => c.id)).toEqual(['late']);
  });
});
