import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { signOut } from '../../core/session/session';
import { useAppStore } from '../../core/store';
import { freshPage, openServerChannels } from '../../core/testing/openChannels';
import { deferred, fakeFetch, flush, routes, type Reply } from '../../core/testing/fakeFetch';
import { loadReactions, mergeReactionReplies, useChannelMessagesStore } from '../list/channelMessages';
import {
  loadReactionUsers,
  openReactionPicker,
  reactionName,
  reactionTooltip,
  reactorKey,
  toggleReaction,
  useReactionsStore,
} from './reactions';
import { closeReactionPicker, pickReaction, reactionPickerPosition } from './ReactionPicker';
import { ReactionRow } from './ReactionRow';
import { loadRecentEmojis } from '../pickers/recentPicks';
import { message } from '../testing/records';
import type { ReactionSummary } from '../../core/records';
import { closeAllOverlays, overlayNow } from '../../core/overlays';

const msg = (id: string, channel = 'c1') => message(id, { channel_id: channel, author_id: 'u2' });
const summary = (emoji_name: string, count: number, reacted_by_me = false): ReactionSummary => ({
  emoji_name,
  count,
  reacted_by_me,
});
const map = () => useChannelMessagesStore.getState().reactionSummaries;
const names = () => useReactionsStore.getState().reactorNames;

beforeEach(() => {
  freshPage();
  useAppStore.getState().setSession({ accessToken: 't', refreshToken: 'r' });
  openServerChannels('c1', 'c2');
  useAppStore.getState().setActiveChannelId('c1');
  useChannelMessagesStore.setState({ messages: [msg('m1'), msg('m2')] });
  useChannelMessagesStore.setState({ channelPins: [], reactionSummaries: {}, attachmentsByMessage: {} });
  useReactionsStore.setState({ reactorNames: {} });
  closeAllOverlays();
});
afterEach(cleanup);

describe('the reaction path', () => {
  it.each([
    ['thumbs up', '\u{1F44D}', '%F0%9F%91%8D'],
    ['red heart with its variation selector', '\u2764\uFE0F', '%E2%9D%A4%EF%B8%8F'],
    ['a server emoji by name', ':wave:', '%3Awave%3A'],
    ['the characters that stay', "a-Z_0.!~*'()", "a-Z_0.!~*'()"],
    ['a slash and a question mark', '/?#', '%2F%3F%23'],
  ])('carries %s percent-encoded', async (_, emoji, encoded) => {
    const { calls } = fakeFetch(() => ({ json: [] }));
    await toggleReaction(msg('m1'), emoji);
    await loadReactionUsers(msg('m1'), emoji);
    expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual([
      `PUT /channels/c1/messages/m1/reactions/${encoded}`,
      `GET /channels/c1/messages/m1/reactions/${encoded}/users`,
    ]);
  });
});

describe('toggleReaction', () => {
  it.each<[string, ReactionSummary[], string]>([
    ['adds a reaction the user does not hold', [summary('🔥', 2)], 'PUT'],
    ['takes back the user’s own', [summary('🔥', 2, true)], 'DELETE'],
    ['adds when only another emoji is the user’s', [summary('👍', 1, true)], 'PUT'],
  ])('%s', async (_, stored, method) => {
    useChannelMessagesStore.setState({ reactionSummaries: { m1: stored } });
    const { calls } = fakeFetch(() => ({ json: [summary('🔥', 3, method === 'PUT')] }));
    await toggleReaction(msg('m1'), '🔥');
    expect(calls[0].method).toBe(method);
    expect(map().m1).toEqual([summary('🔥', 3, method === 'PUT')]);
  });

  it('changes nothing before the answer, and forgets the names of that reaction after it', async () => {
    useChannelMessagesStore.setState({ reactionSummaries: { m1: [summary('🔥', 1)] } });
    useReactionsStore.setState({ reactorNames: { 'm1:🔥': ['lev#0003'], 'm1:👍': ['vera#0002'] } });
    const answer = deferred<Reply>();
    fakeFetch(() => answer.promise);
    const toggling = toggleReaction(msg('m1'), '🔥');
    expect(map().m1).toEqual([summary('🔥', 1)]);
    answer.resolve({ json: [summary('🔥', 2, true)] });
    await toggling;
    expect(names()).toEqual({ 'm1:👍': ['vera#0002'] });
    expect(reactionTooltip(names()[reactorKey('m1', '🔥')], '🔥', 2)).toBe('🔥 — наведите, чтобы увидеть кто');
  });

  it.each<[string, () => void]>([
    ['a failure', () => fakeFetch(() => ({ status: 500 }))],
    ['no session', () => useAppStore.getState().setSession(null)],
  ])('with %s changes nothing', async (_, arrange) => {
    useChannelMessagesStore.setState({ reactionSummaries: { m1: [summary('🔥', 1)] } });
    useReactionsStore.setState({ reactorNames: { 'm1:🔥': ['lev#0003'] } });
    const { calls } = fakeFetch(() => ({ status: 500 }));
    arrange();
    await toggleReaction(msg('m1'), '🔥');
    expect(map().m1).toEqual([summary('🔥', 1)]);
    expect(names()).toEqual({ 'm1:🔥': ['lev#0003'] });
    if (!useAppStore.getState().session) expect(calls).toHaveLength(0);
  });

  it('drops an answer that arrives after the channel was left', async () => {
    const answer = deferred<Reply>();
    fakeFetch(() => answer.promise);
    const toggling = toggleReaction(msg('m1'), '🔥');
    useAppStore.getState().setActiveChannelId('c2');
    answer.resolve({ json: [summary('🔥', 1, true)] });
    await toggling;
    expect(map().m1).toBeUndefined();
  });
});

describe('loadReactionUsers', () => {
  it('asks once per reaction, an empty list counting as loaded', async () => {
    const { calls } = fakeFetch(
      routes({
        'GET /channels/c1/messages/m1/reactions/%F0%9F%94%A5/users': {
          json: [
            { username: 'lev', discriminator: '0003' },
            { username: 'Вера', discriminator: '0002' },
          ],
        },
        'GET /channels/c1/messages/m2/reactions/%F0%9F%94%A5/users': { json: [] },
      }),
    );
    await loadReactionUsers(msg('m1'), '🔥');
    await loadReactionUsers(msg('m1'), '🔥');
    await loadReactionUsers(msg('m2'), '🔥');
    await loadReactionUsers(msg('m2'), '🔥');
    expect(calls).toHaveLength(2);
    expect(names()).toEqual({ 'm1:🔥': ['lev#0003', 'Вера#0002'], 'm2:🔥': [] });
  });

  it('stores nothing on failure, so the next hover asks again', async () => {
    const { calls } = fakeFetch(() => ({ status: 500 }));
    await loadReactionUsers(msg('m1'), '🔥');
    await loadReactionUsers(msg('m1'), '🔥');
    expect(calls).toHaveLength(2);
    expect(names()).toEqual({});
  });
});

describe('reactionTooltip', () => {
  const twelve = Array.from({ length: 12 }, (_, i) => `u${i + 1}#000${i % 10}`);
  it.each<[string, string[] | undefined, number, string]>([
    ['not loaded', undefined, 3, '🔥 — наведите, чтобы увидеть кто'],
    ['loaded empty', [], 3, '🔥'],
    ['one name', ['lev#0003'], 1, 'lev#0003 — 🔥'],
    ['eight names', twelve.slice(0, 8), 8, `${twelve.slice(0, 8).join(', ')} — 🔥`],
    ['twelve names', twelve, 12, `${twelve.slice(0, 8).join(', ')} и ещё 4 — 🔥`],
    ['more counted than loaded', twelve.slice(0, 9), 15, `${twelve.slice(0, 8).join(', ')} и ещё 7 — 🔥`],
  ])('%s', (_, list, count, text) => {
    expect(reactionTooltip(list, '🔥', count)).toBe(text);
  });
});

describe('reactionName', () => {
  const twelve = Array.from({ length: 12 }, (_, i) => `u${i + 1}#000${i % 10}`);
  it.each<[string, string[] | undefined, number, string]>([
    ['not loaded: what the button shows', undefined, 3, '🔥 3'],
    ['loaded empty', [], 3, '🔥 3'],
    ['one name', ['lev#0003'], 1, '🔥 1: lev#0003'],
    ['twelve names', twelve, 12, `🔥 12: ${twelve.slice(0, 8).join(', ')} и ещё 4`],
  ])('%s', (_, list, count, text) => {
    expect(reactionName(list, '🔥', count)).toBe(text);
  });
});

describe('loading a channel’s reactions', () => {
  const ok = (value: ReactionSummary[]): PromiseSettledResult<ReactionSummary[]> => ({ status: 'fulfilled', value });
  const failed: PromiseSettledResult<ReactionSummary[]> = { status: 'rejected', reason: new Error('x') };

  it('a failed message keeps what it had, every other message takes its answer', () => {
    const previous = { m1: [summary('👍', 1)], m2: [summary('🔥', 4)], old: [summary('😂', 1)] };
    const result = mergeReactionReplies(previous, [msg('m1'), msg('m2'), msg('m3')], [ok([]), failed, failed]);
    expect(result).toEqual({ m1: [], m2: [summary('🔥', 4)] });
  });

  it('asks once per message and stores each answer through one failure', async () => {
    const { calls } = fakeFetch(
      routes({
        'GET /channels/c1/messages/m1/reactions/_': { json: [summary('👍', 2, true)] },
        'GET /channels/c1/messages/m2/reactions/_': { status: 500 },
      }),
    );
    useChannelMessagesStore.setState({ reactionSummaries: { m2: [summary('🔥', 1)] } });
    await loadReactions('t', 'c1', [msg('m1'), msg('m2')]);
    expect(calls).toHaveLength(2);
    expect(map()).toEqual({ m1: [summary('👍', 2, true)], m2: [summary('🔥', 1)] });
  });

  it('drops a load for a channel that is no longer open', async () => {
    const answer = deferred<Reply>();
    fakeFetch(() => answer.promise);
    const loading = loadReactions('t', 'c1', [msg('m1')]);
    useAppStore.getState().setActiveChannelId('c2');
    answer.resolve({ json: [summary('👍', 1)] });
    await loading;
    expect(map()).toEqual({});
  });
});

describe('ReactionRow', () => {
  it('shows held reactions only, the own one marked, with names once hovered; none held shows no row', async () => {
    const { calls } = fakeFetch(() => ({ json: [{ username: 'lev', discriminator: '0003' }] }));
    const { container, rerender } = render(
      <ReactionRow message={msg('m1')} summaries={[summary('👍', 0), summary('🔥', 2, true), summary('😂', 1)]} />,
    );
    const buttons = [...container.querySelectorAll('.reaction-row > button:not(.reaction-add)')];
    expect(buttons.map((b) => b.textContent)).toEqual(['🔥 2', '😂 1']);
    expect(buttons.map((b) => b.className)).toEqual(['is-active', '']);
    expect(buttons[0].getAttribute('title')).toBe('🔥 — наведите, чтобы увидеть кто');
    fireEvent.mouseEnter(buttons[0]);
    await vi.waitFor(() => expect(buttons[0].getAttribute('title')).toBe('lev#0003 — 🔥'));
    expect(calls[0].path).toBe('/channels/c1/messages/m1/reactions/%F0%9F%94%A5/users');
    expect(screen.getByTitle('Добавить реакцию').className).toBe('reaction-add');

    rerender(<ReactionRow message={msg('m1')} summaries={[summary('👍', 0)]} />);
    expect(container.querySelector('.reaction-row')).toBeNull();
  });

  it('is named by who reacted once its focus has loaded the names', async () => {
    fakeFetch(() => ({ json: [{ username: 'lev', discriminator: '0003' }] }));
    render(<ReactionRow message={msg('m1')} summaries={[summary('🔥', 1)]} />);
    const chip = screen.getByRole('button', { name: '🔥 1' });
    fireEvent.focus(chip);
    await vi.waitFor(() => expect(chip.getAttribute('aria-label')).toBe('🔥 1: lev#0003'));
  });

  it('a click toggles that reaction; the add button opens the picker where the pointer is', async () => {
    const { calls } = fakeFetch(() => ({ json: [] }));
    useChannelMessagesStore.setState({ reactionSummaries: { m1: [summary('🔥', 1, true)] } });
    render(<ReactionRow message={msg('m1')} summaries={map().m1} />);
    fireEvent.click(screen.getByText('🔥', { exact: false }));
    await flush();
    expect(calls[0].method).toBe('DELETE');
    fireEvent.click(screen.getByTitle('Добавить реакцию'), { clientX: 300, clientY: 200 });
    expect(overlayNow('reactionPicker')).toEqual({ x: 300, y: 200, messageId: 'm1' });
  });
});

describe('the reaction picker', () => {
  it.each([
    [
      { x: 100, y: 100 },
      { left: 100, top: 100 },
    ],
    [
      { x: 1200, y: 700 },
      { left: 1280 - 344, top: 800 - 380 },
    ],
  ])('puts the box for %j at %j in a 1280×800 window', (point, box) => {
    expect(reactionPickerPosition(point, 1280, 800)).toEqual(box);
  });

  it('a pick toggles the reaction, is remembered and closes the picker; an emoji already held is taken back', async () => {
    useChannelMessagesStore.setState({ reactionSummaries: { m1: [summary('🔥', 1, true)] } });
    const { calls } = fakeFetch(() => ({ json: [] }));
    openReactionPicker(10, 10, 'm1');
    pickReaction('🔥');
    await flush();
    expect(calls.map((c) => c.method)).toEqual(['DELETE']);
    expect(loadRecentEmojis()).toEqual(['🔥']);
    expect(overlayNow('reactionPicker')).toBeUndefined();
  });

  it('for a message deleted while it was open, only remembers the emoji and closes', async () => {
    const { calls } = fakeFetch(() => ({ json: [] }));
    openReactionPicker(10, 10, 'gone');
    pickReaction(':wave:');
    await flush();
    expect(calls).toHaveLength(0);
    expect(loadRecentEmojis()).toEqual([':wave:']);
    expect(overlayNow('reactionPicker')).toBeUndefined();
  });

  it('sign-out forgets the names and closes the picker', async () => {
    fakeFetch(() => ({ status: 204 }));
    useReactionsStore.setState({ reactorNames: { 'm1:🔥': ['lev#0003'] } });
    openReactionPicker(1, 1, 'm1');
    await act(() => signOut());
    expect(useReactionsStore.getState()).toEqual({ reactorNames: {} });
    expect(overlayNow('reactionPicker')).toBeUndefined();
    closeReactionPicker();
  });
});
