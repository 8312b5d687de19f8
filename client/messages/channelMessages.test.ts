import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setNotice, useNoticeStore } from '../core/notices';
import { initialFields, useAppStore } from '../core/store';
import { deferred, fakeFetch, routes, type Reply } from '../core/testing/fakeFetch';
import { attachmentsByMessage } from '../core/attachmentViews';
import { loadChannelMessages, useChannelMessagesStore } from './channelMessages';
import type { Message } from './types';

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

beforeEach(() => {
  useAppStore.setState(initialFields());
  useChannelMessagesStore.setState({ channelPins: [], reactionSummaries: {}, attachmentsByMessage: {} });
  store().setSession({ accessToken: 't', refreshToken: 'r' });
  store().setActiveChannelId('c1');
  setNotice(null);
});

afterEach(() => vi.unstubAllGlobals());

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
    expect(store().messages.map((m) => m.id)).toEqual(['m1', 'm2']);
    const state = useChannelMessagesStore.getState();
    expect(state.channelPins).toHaveLength(1);
    expect(Object.keys(state.attachmentsByMessage)).toEqual(['m2']);
    expect(state.reactionSummaries).toEqual({ m1: [{ emoji_name: '👍', count: 1, reacted_by_me: true }], m2: [] });
  });

  it('shows a failure in the plain notice and keeps the list', async () => {
    store().setMessages([msg('keep')]);
    fakeFetch(routes({ ...answers, 'GET /channels/c1/messages': { status: 500 } }));
    await loadChannelMessages('t', 'c1');
    expect(useNoticeStore.getState().notice).toBe('HTTP 500');
    expect(store().messages.map((m) => m.id)).toEqual(['keep']);
    expect(useChannelMessagesStore.getState().channelPins).toHaveLength(1);
  });

  it('drops the answers of a channel the user has left meanwhile', async () => {
    const list = deferred<Reply>();
    fakeFetch(routes({ ...answers, 'GET /channels/c1/messages': () => list.promise }));
    const load = loadChannelMessages('t', 'c1');
    store().setActiveChannelId('c2');
    store().setMessages([msg('c2-message', { channel_id: 'c2' })]);
    list.resolve({ json: [msg('m1')] });
    await load;
    expect(store().messages.map((m) => m.id)).toEqual(['c2-message']);
    expect(useChannelMessagesStore.getState().channelPins).toEqual([]);
  });
});
