import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearTimedNotice, setNotice, showNotice, useNoticeStore } from '../core/notices';
import { initialFields, useAppStore } from '../core/store';
import { deferred, fakeFetch, routes, type Reply } from '../core/testing/fakeFetch';
import { noteChannels, setUnreadChannels, useUnreadStore } from '../core/realtime/unread';
import {
  chooseActiveChannel,
  loadActiveServer,
  loadJoinedMember,
  openChannel,
  resetActiveServerState,
  selectChannel,
  useActiveServerStore,
} from './activeServer';
import type { Channel, ChannelType } from '../core/records';

const ch = (id: string, channel_type: ChannelType): Channel => ({ id, server_id: 's1', name: id, channel_type });
const store = () => useAppStore.getState();
const channels = () => useActiveServerStore.getState().channels;

beforeEach(() => {
  useAppStore.setState(initialFields());
  useActiveServerStore.setState({ serverMembers: [], serverRoles: [], memberProfile: null });
  store().setSession({ accessToken: 't', refreshToken: 'r' });
  setNotice(null);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('chooseActiveChannel', () => {
  const mixed = [ch('cat', 'category'), ch('v', 'voice'), ch('t1', 'text'), ch('t2', 'text')];
  it.each([
    ['keeps the current channel when listed', mixed, 't2', 't2'],
    ['takes the first text channel for an unlisted id', mixed, 'gone', 't1'],
    ['never keeps a category', mixed, 'cat', 't1'],
    [
      'takes the first voice channel when there is no text channel',
      [ch('cat', 'category'), ch('v1', 'voice'), ch('v2', 'voice')],
      null,
      'v1',
    ],
    ['takes a welcome channel before nothing', [ch('w', 'welcome')], null, 'w'],
    ['gives none when all are categories', [ch('a', 'category'), ch('b', 'category')], 'a', null],
    ['gives none for no channels', [], 'x', null],
  ])('%s', (_name, channels, current, expected) => {
    expect(chooseActiveChannel(channels, current)).toBe(expected);
  });
});

describe('loadActiveServer', () => {
  const answers = (channels: Channel[]): Record<string, Reply> => ({
    'GET /servers/s1/members/@me': { json: { nickname: 'me' } },
    'GET /servers/s1/channels': { json: channels },
    'GET /servers/s1/members': { json: [{ user_id: 'u1' }] },
    'GET /servers/s1/roles': { json: [{ id: 'r1', name: '@everyone' }] },
  });

  it('stores the lists and the chosen channel, removing the key when there is none', async () => {
    store().setActiveServerId('s1');
    store().setActiveChannelId('old');
    fakeFetch(routes(answers([ch('a', 'category')])));
    await loadActiveServer('t', 's1');
    expect(useActiveServerStore.getState()).toEqual({
      channels: [ch('a', 'category')],
      serverMembers: [{ user_id: 'u1' }],
      serverRoles: [{ id: 'r1', name: '@everyone' }],
      memberProfile: { nickname: 'me' },
    });
    expect(store().activeChannelId).toBeNull();
    expect(localStorage.getItem('zorvant_active_channel_id')).toBeNull();
  });

  it('shows a failure in the plain notice and keeps the lists', async () => {
    store().setActiveServerId('s1');
    useActiveServerStore.setState({ channels: [ch('keep', 'text')] });
    store().setActiveChannelId('keep');
    fakeFetch(
      routes({ ...answers([]), 'GET /servers/s1/roles': { status: 403, json: { error: { message: 'Нет доступа' } } } }),
    );
    await loadActiveServer('t', 's1');
    expect(useNoticeStore.getState().notice).toBe('Нет доступа');
    expect(channels()).toEqual([ch('keep', 'text')]);
    expect(store().activeChannelId).toBe('keep');
  });

  it('shows the channels, and so opens a channel, while the members are still on their way', async () => {
    store().setActiveServerId('s1');
    const members = deferred<Reply>();
    fakeFetch(routes({ ...answers([ch('t1', 'text')]), 'GET /servers/s1/members': () => members.promise }));
    const load = loadActiveServer('t', 's1');
    await vi.waitFor(() => expect(store().activeChannelId).toBe('t1'));
    expect(channels()).toEqual([ch('t1', 'text')]);
    expect(useActiveServerStore.getState().serverRoles).toEqual([{ id: 'r1', name: '@everyone' }]);
    expect(useActiveServerStore.getState().serverMembers).toEqual([]);
    members.resolve({ json: [{ user_id: 'u1' }] });
    await load;
    expect(useActiveServerStore.getState().serverMembers).toEqual([{ user_id: 'u1' }]);
    expect(useNoticeStore.getState().notice).toBeNull();
  });

  it.each([
    ['the members', 'GET /servers/s1/members'],
    ['the roles', 'GET /servers/s1/roles'],
    ['the channels', 'GET /servers/s1/channels'],
  ])('puts back what was shown when %s fail after the others arrived', async (_, failing) => {
    store().setActiveServerId('s1');
    useActiveServerStore.setState({ channels: [ch('keep', 'text')] });
    store().setActiveChannelId('keep');
    useActiveServerStore.setState({ serverMembers: [{ user_id: 'old' }] as never, serverRoles: [] });
    const late = deferred<Reply>();
    fakeFetch(routes({ ...answers([ch('t1', 'text')]), [failing]: () => late.promise }));
    const load = loadActiveServer('t', 's1');
    // Everything but the failing list is shown first.
    await vi.waitFor(() =>
      expect(
        failing.endsWith('channels') ? useActiveServerStore.getState().serverRoles.length : channels()[0].id === 't1',
      ).toBeTruthy(),
    );
    late.resolve({ status: 500, json: { error: { message: 'Сбой сервиса' } } });
    await load;
    expect(useNoticeStore.getState().notice).toBe('Сбой сервиса');
    expect(channels()).toEqual([ch('keep', 'text')]);
    expect(store().activeChannelId).toBe('keep');
    expect(useActiveServerStore.getState().serverMembers).toEqual([{ user_id: 'old' }]);
    expect(useActiveServerStore.getState().serverRoles).toEqual([]);
  });

  it('drops the answers of a server the user has left meanwhile', async () => {
    store().setActiveServerId('s1');
    const answer = deferred<Reply>();
    fakeFetch(routes({ ...answers([]), 'GET /servers/s1/channels': () => answer.promise }));
    const load = loadActiveServer('t', 's1');
    store().setActiveServerId('s2');
    useActiveServerStore.setState({ channels: [ch('s2-general', 'text')] });
    answer.resolve({ json: [ch('s1-general', 'text')] });
    await load;
    expect(channels()).toEqual([ch('s2-general', 'text')]);
    expect(useActiveServerStore.getState().serverMembers).toEqual([]);
    expect(useActiveServerStore.getState().memberProfile).toBeNull();
  });

  it('encodes the server id into the paths', async () => {
    store().setActiveServerId('a/b');
    const { calls } = fakeFetch(() => ({ json: [] }));
    await loadActiveServer('t', 'a/b');
    expect(calls.map((c) => c.path).sort()).toEqual([
      '/servers/a%2Fb/channels',
      '/servers/a%2Fb/members',
      '/servers/a%2Fb/members/@me',
      '/servers/a%2Fb/roles',
    ]);
  });
});

describe('selectChannel', () => {
  beforeEach(() => {
    // An unread channel of another server that the client has seen.
    noteChannels([{ ...ch('other', 'text'), server_id: 's2' }]);
    useActiveServerStore.setState({ channels: [ch('cat', 'category'), ch('t1', 'text')] });
    setUnreadChannels(['t1', 'other']);
  });
  afterEach(() => clearTimedNotice());

  it('makes the channel active, stores it and marks it read', () => {
    selectChannel('t1');
    expect(store().activeChannelId).toBe('t1');
    expect(localStorage.getItem('zorvant_active_channel_id')).toBe('t1');
    expect(useUnreadStore.getState().unreadChannels).toEqual(['other']);
    expect(localStorage.getItem('zorvant_unread_channels')).toBe('["other"]');
  });

  it('ignores a category and leaves the notice alone', () => {
    vi.useFakeTimers();
    showNotice('timed');
    selectChannel('cat');
    expect(store().activeChannelId).toBeNull();
    expect(useNoticeStore.getState().notice).toBe('timed');
  });

  it('clears a timed notice but not a plain one', () => {
    vi.useFakeTimers();
    showNotice('timed');
    selectChannel('t1');
    expect(useNoticeStore.getState().notice).toBeNull();
    setNotice('plain');
    selectChannel('t1');
    expect(useNoticeStore.getState().notice).toBe('plain');
  });
});

describe('openChannel', () => {
  const own = ch('c1', 'text');
  const other: Channel = { ...ch('x1', 'text'), server_id: 's0' };
  it.each([
    ['the active channel of the active server', { activeServerId: 's1', activeChannelId: 'c1', channels: [own] }, own],
    [
      'after a switch, while the old list is loaded',
      { activeServerId: 's1', activeChannelId: 'x1', channels: [other] },
      undefined,
    ],
    ['a channel the list does not hold', { activeServerId: 's1', activeChannelId: 'c9', channels: [own] }, undefined],
    ['no active channel', { activeServerId: 's1', activeChannelId: null, channels: [own] }, undefined],
    ['no active server', { activeServerId: null, activeChannelId: 'c1', channels: [own] }, undefined],
  ])('%s', (_, { channels, ...ids }, expected) => {
    useAppStore.setState(ids);
    useActiveServerStore.setState({ channels });
    expect(openChannel()).toBe(expected);
  });
});

describe('loadJoinedMember', () => {
  beforeEach(() => {
    resetActiveServerState();
    store().setActiveServerId('s1');
    useActiveServerStore.setState({ serverMembers: [{ user_id: 'old' }] });
  });

  it('loads the members again, once, for someone the list lacks', async () => {
    const { calls } = fakeFetch(
      routes({ 'GET /servers/s1/members': { json: [{ user_id: 'old' }, { user_id: 'new' }] } }),
    );
    await loadJoinedMember('new');
    await loadJoinedMember('new');
    await loadJoinedMember('old');
    expect(calls.map((c) => c.path)).toEqual(['/servers/s1/members']);
    expect(useActiveServerStore.getState().serverMembers.map((m) => m.user_id)).toEqual(['old', 'new']);
  });

  it('serves asks made while a reload runs with one more reload', async () => {
    const first = deferred<Reply>();
    let n = 0;
    const { calls } = fakeFetch(
      routes({
        'GET /servers/s1/members': () =>
          ++n === 1 ? first.promise : { json: [{ user_id: 'a' }, { user_id: 'b' }, { user_id: 'c' }] },
      }),
    );
    const running = loadJoinedMember('a');
    void loadJoinedMember('b');
    void loadJoinedMember('c');
    first.resolve({ json: [{ user_id: 'a' }] });
    await running;
    expect(calls).toHaveLength(2);
    expect(useActiveServerStore.getState().serverMembers.map((m) => m.user_id)).toEqual(['a', 'b', 'c']);
  });

  it('drops an answer for a server the user has left, and keeps the list after a failure', async () => {
    const answer = deferred<Reply>();
    fakeFetch(routes({ 'GET /servers/s1/members': () => answer.promise }));
    const running = loadJoinedMember('new');
    store().setActiveServerId('s2');
    answer.resolve({ json: [{ user_id: 'new' }] });
    await running;
    expect(useActiveServerStore.getState().serverMembers).toEqual([{ user_id: 'old' }]);

    store().setActiveServerId('s1');
    fakeFetch(routes({ 'GET /servers/s1/members': { status: 500 } }));
    await loadJoinedMember('other');
    expect(useActiveServerStore.getState().serverMembers).toEqual([{ user_id: 'old' }]);
  });
});
