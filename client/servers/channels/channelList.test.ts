import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setNotice, useNoticeStore } from '../../core/notices';
import { useAppStore } from '../../core/store';
import { deferred, fakeFetch, routes, type Reply } from '../../core/testing/fakeFetch';
import {
  createChannelOfType,
  deleteChannelById,
  hiddenChannelIds,
  loadCollapsedCategories,
  moveChannel,
  reorderChannels,
  setChannelTopic,
  slowModeShort,
  toggleCategoryCollapsed,
  useCollapsedStore,
} from './channelList';
import type { Channel, ChannelType, Server } from '../../core/records';
import { useActiveServerStore } from '../activeServer';

const ch = (id: string, channel_type: ChannelType = 'text', extra: Partial<Channel> = {}): Channel => ({
  id,
  server_id: 's1',
  name: id,
  channel_type,
  ...extra,
});
const server: Server = { id: 's1', name: 'Orbit', owner_id: 'owner', verified: false };
const ids = (list: Channel[] | null) => list?.map((c) => c.id) ?? null;

describe('hiddenChannelIds', () => {
  // top, [A] a1 a2, [B] b1 welcome-off
  const list = [
    ch('top'),
    ch('A', 'category'),
    ch('a1'),
    ch('a2'),
    ch('B', 'category'),
    ch('b1'),
    ch('w', 'welcome', { welcome_enabled: false }),
  ];

  it.each([
    ['nothing collapsed, owner', [], null, 'owner', []],
    ['nothing collapsed, member', [], null, 'member', ['w']],
    ['A collapsed keeps the active channel', ['A'], 'a2', 'owner', ['a1']],
    ['B collapsed hides the welcome channel even when active', ['B'], 'w', 'member', ['b1', 'w']],
    ['a collapsed id that is not a category hides nothing', ['top'], null, 'owner', []],
  ])('%s', (_, collapsed, active, userId, hidden) => {
    expect([...hiddenChannelIds(list, collapsed, active, server, userId)].sort()).toEqual([...hidden].sort());
  });
});

describe('reorderChannels', () => {
  const flat = [ch('c1'), ch('c2'), ch('c3'), ch('c4')];
  const grouped = [ch('A', 'category'), ch('a1'), ch('a2'), ch('B', 'category'), ch('b1'), ch('b2')];

  it.each([
    ['first down onto third', flat, 'c3', 'c1', ['c2', 'c3', 'c1', 'c4']],
    ['third up onto first', flat, 'c1', 'c3', ['c3', 'c1', 'c2', 'c4']],
    ['a row down onto a category becomes its first channel', grouped, 'B', 'a1', ['A', 'a2', 'B', 'a1', 'b1', 'b2']],
    ['a row up onto a category ends the channels above it', grouped, 'B', 'b2', ['A', 'a1', 'a2', 'b2', 'B', 'b1']],
    ['a category moves with its channels', grouped, 'b1', 'A', ['B', 'b1', 'A', 'a1', 'a2', 'b2']],
    ['a category moved up splits the one it lands in', grouped, 'a1', 'B', ['A', 'B', 'b1', 'b2', 'a1', 'a2']],
  ])('%s', (_, list, target, dragged, order) => {
    const next = reorderChannels(list, target, dragged);
    expect(ids(next)).toEqual(order);
    expect(next?.map((c) => c.position)).toEqual(order.map((__, i) => i));
  });

  it.each([
    ['onto itself', 'a1', 'a1'],
    ['a category onto its own channel', 'a2', 'A'],
    ['a dragged id that is not listed', 'a1', 'gone'],
    ['a target that is not listed', 'gone', 'a1'],
  ])('does nothing for %s', (_, target, dragged) => {
    expect(reorderChannels(grouped, target, dragged)).toBeNull();
  });
});

describe('slowModeShort', () => {
  it.each([
    [5, '5с'],
    [59, '59с'],
    [60, '1м'],
    [90, '2м'],
    [3599, '60м'],
    [3600, '1ч'],
    [5400, '2ч'],
  ])('%i s reads %s', (seconds, text) => {
    expect(slowModeShort(seconds)).toBe(text);
  });
});

describe('collapsed categories', () => {
  it.each([
    ['text that is not JSON', '[oops'],
    ['an object', '{"A":true}'],
  ])('start empty for %s', (_, stored) => {
    localStorage.setItem('zorvant_collapsed_categories', stored);
    expect(loadCollapsedCategories()).toEqual([]);
  });

  it('keep only text entries and store every toggle', () => {
    localStorage.setItem('zorvant_collapsed_categories', '["A", 3, null, "B"]');
    useCollapsedStore.setState({ collapsedCategories: loadCollapsedCategories() });
    toggleCategoryCollapsed('A');
    toggleCategoryCollapsed('C');
    expect(localStorage.getItem('zorvant_collapsed_categories')).toBe('["B","C"]');
  });
});

describe('channel edits against the service', () => {
  beforeEach(() => {
    setNotice(null);
    useAppStore.setState({
      session: { accessToken: 'a1', refreshToken: 'r1' },
      activeServerId: 's1',
      activeChannelId: 'c1',
    });
    useActiveServerStore.setState({ channels: [ch('c1'), ch('K', 'category'), ch('v', 'voice')] });
  });
  afterEach(() => vi.unstubAllGlobals());

  it('creates a category without changing the active channel, and makes a new voice channel active', async () => {
    const { calls } = fakeFetch(
      routes({
        'POST /servers/s1/channels': (c) => ({
          json: ch(
            `new-${(c.body as { channel_type: string }).channel_type}`,
            (c.body as { channel_type: ChannelType }).channel_type,
          ),
        }),
      }),
    );
    await createChannelOfType('s1', 'category', { name: 'Новое' });
    expect(useAppStore.getState().activeChannelId).toBe('c1');
    await createChannelOfType('s1', 'voice', { name: 'Эфир', roleId: 'r7' });
    expect(useAppStore.getState().activeChannelId).toBe('new-voice');
    expect(ids(useActiveServerStore.getState().channels)).toEqual(['c1', 'K', 'v', 'new-category', 'new-voice']);
    expect(calls.map((c) => c.body)).toEqual([
      { name: 'Новое', channel_type: 'category' },
      { name: 'Эфир', channel_type: 'voice', allowed_role_ids: ['r7'] },
    ]);
  });

  it('keeps a channel created for a server the user has left out of the new server list', async () => {
    const answer = deferred<Reply>();
    fakeFetch(routes({ 'POST /servers/s1/channels': () => answer.promise }));
    const creating = createChannelOfType('s1', 'text', { name: 'поздний' });
    useAppStore.setState({ activeServerId: 's2', activeChannelId: 'x1' });
    useActiveServerStore.setState({ channels: [{ ...ch('x1'), server_id: 's2' }] });
    answer.resolve({ json: ch('late') });
    await creating;
    expect(ids(useActiveServerStore.getState().channels)).toEqual(['x1']);
    expect(useAppStore.getState().activeChannelId).toBe('x1');
  });

  it.each([
    ['   ', null],
    ['  о чём  ', 'о чём'],
  ])('saves the topic %j as %j', async (text, topic) => {
    const { calls } = fakeFetch(
      routes({ 'PATCH /channels/c1': (c) => ({ json: { ...ch('c1'), ...(c.body as object) } }) }),
    );
    await setChannelTopic('c1', text);
    expect(calls[0].body).toEqual({ topic });
    expect(useActiveServerStore.getState().channels[0].topic).toBe(topic);
  });

  it.each([
    [
      'the voice channel when only a category and a voice channel remain',
      [ch('c1'), ch('K', 'category'), ch('v', 'voice')],
      'v',
    ],
    ['none when only a category remains', [ch('c1'), ch('K', 'category')], null],
    ['the first text channel before an earlier voice channel', [ch('v', 'voice'), ch('c1'), ch('t2')], 't2'],
  ])('deleting the active channel picks %s', async (_, channels, next) => {
    useActiveServerStore.setState({ channels });
    fakeFetch(routes({ 'DELETE /channels/c1': { status: 204 } }));
    await deleteChannelById('c1');
    expect(useAppStore.getState().activeChannelId).toBe(next);
    expect(localStorage.getItem('zorvant_active_channel_id')).toBe(next);
  });

  it('sends the positions that changed, and a refused one as the service words it, keeping the order', async () => {
    const { calls } = fakeFetch(
      routes({
        'PATCH /channels/c1': { json: { id: 'c1', server_id: 's1', name: 'c1', channel_type: 'text' } },
        'PATCH /channels/K': { status: 403, json: { error: { message: 'Нет права управлять каналами' } } },
        'PATCH /channels/v': { json: { id: 'v', server_id: 's1', name: 'v', channel_type: 'voice' } },
      }),
    );
    // Listed without positions: every channel's place is new.
    await moveChannel('v', 'c1');
    expect(ids(useActiveServerStore.getState().channels)).toEqual(['K', 'v', 'c1']);
    expect(calls.map((c) => [c.path, c.body])).toEqual([
      ['/channels/K', { position: 0 }],
      ['/channels/v', { position: 1 }],
      ['/channels/c1', { position: 2 }],
    ]);
    expect(useNoticeStore.getState().notice).toBe('Нет права управлять каналами');
    // Numbered now: moving the last one up past one other sends those two only.
    setNotice(null);
    calls.length = 0;
    await moveChannel('v', 'c1');
    expect(ids(useActiveServerStore.getState().channels)).toEqual(['K', 'c1', 'v']);
    expect(calls.map((c) => [c.path, c.body])).toEqual([
      ['/channels/c1', { position: 1 }],
      ['/channels/v', { position: 2 }],
    ]);
    expect(useNoticeStore.getState().notice).toBeNull();
  });

  it('keeps at most six saves in flight, starts the next as each answers, and sends them all', async () => {
    const many = Array.from({ length: 40 }, (_, i) => ch(`c${i}`, 'text', { position: i }));
    useAppStore.setState({ activeChannelId: 'c0' });
    useActiveServerStore.setState({ channels: many });
    const answers: (() => void)[] = [];
    let inFlight = 0;
    let most = 0;
    // Each save is answered with the channel as saved: an answer that is no channel record is refused.
    const saved = (c: { path: string; body: unknown }) => ({
      ...ch(c.path.slice('/channels/'.length)),
      position: (c.body as { position: number }).position,
    });
    const { calls } = fakeFetch((c) => {
      inFlight += 1;
      most = Math.max(most, inFlight);
      return new Promise<Reply>((resolve) =>
        answers.push(() => {
          inFlight -= 1;
          resolve({ json: saved(c) });
        }),
      );
    });
    // The first channel to the end: every channel's place changes.
    const move = moveChannel('c39', 'c0');
    await vi.waitFor(() => expect(calls).toHaveLength(6));
    while (answers.length) {
      answers.shift()!();
      await new Promise((r) => setTimeout(r, 0));
    }
    await move;
    expect(most).toBe(6);
    expect(calls).toHaveLength(40);
    const sent = new Map(calls.map((c) => [c.path, (c.body as { position: number }).position]));
    expect(sent.size).toBe(40);
    expect(ids(useActiveServerStore.getState().channels)).toEqual([...many.slice(1), many[0]].map((c) => c.id));
    useActiveServerStore.getState().channels.forEach((c, i) => expect(sent.get(`/channels/${c.id}`)).toBe(i));
    expect(useNoticeStore.getState().notice).toBeNull();
  });

  it("lands a channel's saves of two quick moves in order, a value not yet sent only once", async () => {
    const many = Array.from({ length: 12 }, (_, i) => ch(`c${i}`, 'text', { position: i }));
    useAppStore.setState({ activeChannelId: 'c0' });
    useActiveServerStore.setState({ channels: many });
    const answers: (() => void)[] = [];
    const { calls } = fakeFetch(() => new Promise<Reply>((resolve) => answers.push(() => resolve({ json: {} }))));
    const first = moveChannel('c11', 'c0');
    await vi.waitFor(() => expect(calls).toHaveLength(6));
    // Back again while the first move's saves wait: c0 to the front, the rest one down again.
    const second = moveChannel('c1', 'c0');
    while (answers.length) {
      answers.shift()!();
      await new Promise((r) => setTimeout(r, 0));
    }
    await Promise.all([first, second]);
    const last = new Map<string, number>();
    for (const c of calls) last.set(c.path, (c.body as { position: number }).position);
    useActiveServerStore.getState().channels.forEach((c, i) => expect(last.get(`/channels/${c.id}`)).toBe(i));
    // The first six went out with the first move's values; the other six were replaced before they left.
    expect(calls.length).toBeLessThan(24);
    expect(ids(useActiveServerStore.getState().channels)).toEqual(many.map((c) => c.id));
  });
});
