import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setNotice, useNoticeStore } from '../../core/notices';
import { useAppStore } from '../../core/store';
import { freshPage, openServerChannels } from '../../core/testing/openChannels';
import { deferred, fakeFetch, routes, type Reply } from '../../core/testing/fakeFetch';
import { attachmentsByMessage } from '../../core/attachmentViews';
import { loadChannelMessages, mergePushed, useChannelMessagesLoad, useChannelMessagesStore } from './channelMessages';
import { handleRealtimeFrame } from '../../core/realtime/realtime';
import { cleanup, renderHook } from '@testing-library/react';
import { reloadOpenChannel } from './catchUp';
import { deleteActiveServer } from '../../servers/rail/serverList';
import type { Message } from '../../core/records';

const msg = (id: string, extra: Partial<Message> = {}): Message => ({
  id,
  channel_id: 'c1',
  author_id: 'u1',
  content: id,
  attachments: [],
  created_at: '2024-01-01T00:00:00Z',
  ...extra,
});
const file = {
  id: 'f1',
  file_name: 'a.png',
  size_bytes: 10,
  content_type: 'image/png',
  storage_url: 'https://cdn/a.png',
};
const store = () => useAppStore.getState();
const listed = () => useChannelMessagesStore.getState().messages;

beforeEach(() => {
  freshPage();
  useChannelMessagesStore.setState({ messages: [], channelPins: [], reactionSummaries: {}, attachmentsByMessage: {} });
  store().setSession({ accessToken: 't', refreshToken: 'r' });
  openServerChannels('c1', 'c2');
  store().setActiveChannelId('c1');
  setNotice(null);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

it('builds attachment views only for messages with attachments', () => {
  expect(attachmentsByMessage([msg('m1'), msg('m2', { attachments: [file] })])).toEqual({
    m2: [{ id: 'f1', name: 'a.png', size: 10, type: 'image/png', url: 'https://cdn/a.png', spoiler: false }],
  });
});

describe('loadChannelMessages', () => {
  const answers: Record<string, Reply> = {
    'GET /channels/c1/messages': { json: [msg('m2', { attachments: [file] }), msg('m1')] },
    'GET /channels/c1/pins': { json: [{ message_id: 'm1', channel_id: 'c1', content: 'm1' }] },
    'GET /channels/c1/messages/m1/reactions/_': { json: [{ emoji_name: '👍', count: 1, reacted_by_me: true }] },
    'GET /channels/c1/messages/m2/reactions/_': { json: [] },
  };

  it('stores the messages oldest first with pins, reactions and attachment views', async () => {
    fakeFetch(routes(answers));
    await loadChannelMessages('t', 'c1');
    await vi.waitFor(() => expect(Object.keys(useChannelMessagesStore.getState().reactionSummaries)).toHaveLength(2));
    expect(listed().map((m) => m.id)).toEqual(['m1', 'm2']);
    const state = useChannelMessagesStore.getState();
    expect(state.channelPins).toHaveLength(1);
    expect(Object.keys(state.attachmentsByMessage)).toEqual(['m2']);
    expect(state.reactionSummaries).toEqual({ m1: [{ emoji_name: '👍', count: 1, reacted_by_me: true }], m2: [] });
  });

  it('shows a failure in the plain notice and keeps the list', async () => {
    useChannelMessagesStore.setState({ messages: [msg('keep')] });
    fakeFetch(routes({ ...answers, 'GET /channels/c1/messages': { status: 500 } }));
    await loadChannelMessages('t', 'c1');
    expect(useNoticeStore.getState().notice).toBe('HTTP 500');
    expect(listed().map((m) => m.id)).toEqual(['keep']);
    expect(useChannelMessagesStore.getState().channelPins).toHaveLength(1);
  });

  it('drops the answers of a channel the user has left meanwhile', async () => {
    const list = deferred<Reply>();
    fakeFetch(routes({ ...answers, 'GET /channels/c1/messages': () => list.promise }));
    const load = loadChannelMessages('t', 'c1');
    store().setActiveChannelId('c2');
    useChannelMessagesStore.setState({ messages: [msg('c2-message', { channel_id: 'c2' })] });
    list.resolve({ json: [msg('m1')] });
    await load;
    expect(listed().map((m) => m.id)).toEqual(['c2-message']);
    expect(useChannelMessagesStore.getState().channelPins).toEqual([]);
  });
});

describe('a message pushed while its channel loads', () => {
  const at = (id: string, minute: number, channel = 'c1') =>
    msg(id, { channel_id: channel, created_at: `2024-01-01T00:${String(minute).padStart(2, '0')}:00Z` });

  it.each([
    ['a pushed message newer than the page is kept', [at('m1', 1)], [at('p', 5)], ['m1', 'p']],
    ['one the page holds already is not doubled', [at('m1', 1), at('p', 5)], [at('p', 5)], ['m1', 'p']],
    ['an empty page keeps what was pushed', [], [at('p', 5)], ['p']],
    ['older messages the page no longer holds go', [at('m2', 2)], [at('m0', 0), at('m2', 2)], ['m2']],
    ["another channel's messages go", [at('m1', 1)], [at('q', 9, 'c2')], ['m1']],
  ])('%s', (_, page, listed, ids) => {
    expect(mergePushed(page, listed, 'c1').map((m) => m.id)).toEqual(ids);
  });

  it('lands in the list with the answer that was pending when the feed pushed it', async () => {
    const list = deferred<Reply>();
    fakeFetch(
      routes({
        'GET /channels/c1/messages': () => list.promise,
        'GET /channels/c1/pins': { json: [] },
        'GET /users/@me/mentions': { json: [] },
        'GET /channels/c1/messages/m1/reactions/_': { json: [] },
        'GET /channels/c1/messages/live/reactions/_': { json: [] },
      }),
    );
    useChannelMessagesStore.setState({ messages: [] });
    const load = loadChannelMessages('t', 'c1');
    handleRealtimeFrame({ op: 'message.create', d: { message: at('live', 30) } }, 't');
    list.resolve({ json: [at('m1', 1)] });
    await load;
    expect(listed().map((m) => m.id)).toEqual(['m1', 'live']);
  });

  it('a switch empties the list at once, keeping only what the feed pushed for the new channel', async () => {
    const list = deferred<Reply>();
    fakeFetch(routes({ 'GET /channels/c2/messages': () => list.promise, 'GET /channels/c2/pins': { json: [] } }));
    useChannelMessagesStore.setState({
      messages: [at('m1', 1), at('m2', 2)],
      channelPins: [{ message_id: 'm1', channel_id: 'c1', content: 'm1' }],
    });
    const { rerender } = renderHook(() => useChannelMessagesLoad());
    store().setActiveChannelId('c2');
    useChannelMessagesStore.setState({ messages: [...listed(), at('early', 3, 'c2')] });
    rerender();
    await vi.waitFor(() => expect(listed().map((m) => m.id)).toEqual(['early']));
    expect(useChannelMessagesStore.getState().channelPins).toEqual([]);
    list.resolve({ json: [] });
  });
});

it('empties the list with the channel list when the active server is deleted', async () => {
  store().setServers([{ id: 's1', name: 's1', owner_id: 'u1', verified: false }]);
  useChannelMessagesStore.setState({ messages: [msg('m1')] });
  fakeFetch(routes({ 'DELETE /servers/s1': { status: 204 } }));
  await deleteActiveServer('s1');
  expect(listed()).toEqual([]);
});

describe('reloadOpenChannel after the feed came back', () => {
  const at = (id: string, minute: number, extra: Partial<Message> = {}) =>
    msg(id, { created_at: `2024-01-01T00:${String(minute).padStart(2, '0')}:00Z`, ...extra });
  const reactions = { json: [{ emoji_name: '🔥', count: 2, reacted_by_me: false }] };

  it('merges the newest page into what is loaded, with the views and reactions of what is new', async () => {
    const held = [at('m1', 1), at('m2', 2)];
    useChannelMessagesStore.setState({ messages: held });
    useChannelMessagesStore.setState({ reactionSummaries: { m1: [], m2: [] } });
    const { calls } = fakeFetch(
      routes({
        'GET /channels/c1/messages': { json: [at('m3', 3, { attachments: [file] }), at('m2', 2), at('m1', 1)] },
        'GET /channels/c1/pins': { json: [{ message_id: 'm3', channel_id: 'c1', content: 'm3' }] },
        'GET /channels/c1/messages/m3/reactions/_': reactions,
      }),
    );
    await reloadOpenChannel('t');
    await vi.waitFor(() => expect(useChannelMessagesStore.getState().reactionSummaries.m3).toBeDefined());
    expect(listed().map((m) => m.id)).toEqual(['m1', 'm2', 'm3']);
    // The rows already drawn keep their records.
    expect(listed()[0]).toBe(held[0]);
    const state = useChannelMessagesStore.getState();
    expect(Object.keys(state.attachmentsByMessage)).toEqual(['m3']);
    expect(state.reactionSummaries).toEqual({ m1: [], m2: [], m3: reactions.json });
    expect(state.channelPins).toHaveLength(1);
    // Only the new message's reactions are asked for.
    expect(calls.filter((c) => c.path.includes('/reactions/')).map((c) => c.path)).toEqual([
      '/channels/c1/messages/m3/reactions/_',
    ]);
  });

  it('leaves the list as it is when the page brings nothing new', async () => {
    const held = [at('m1', 1), at('m2', 2)];
    useChannelMessagesStore.setState({ messages: held });
    fakeFetch(
      routes({
        'GET /channels/c1/messages': { json: [at('m2', 2), at('m1', 1)] },
        'GET /channels/c1/pins': { json: [] },
      }),
    );
    await reloadOpenChannel('t');
    expect(listed()).toBe(held);
  });

  it.each([
    ['another channel was opened', () => store().setActiveChannelId('c2')],
    ['the token was replaced', () => store().setSession({ accessToken: 't2', refreshToken: 'r2' })],
  ])('drops the answer when %s meanwhile', async (_, change) => {
    useChannelMessagesStore.setState({ messages: [at('m1', 1)] });
    const page = deferred<Reply>();
    fakeFetch(routes({ 'GET /channels/c1/messages': () => page.promise, 'GET /channels/c1/pins': { json: [] } }));
    const reload = reloadOpenChannel('t');
    change();
    page.resolve({ json: [at('m2', 2), at('m1', 1)] });
    await reload;
    expect(listed().map((m) => m.id)).toEqual(['m1']);
  });

  it('asks for nothing without an open channel', async () => {
    store().setActiveChannelId(null);
    const { calls } = fakeFetch(routes({}));
    await reloadOpenChannel('t');
    expect(calls).toHaveLength(0);
  });
});
