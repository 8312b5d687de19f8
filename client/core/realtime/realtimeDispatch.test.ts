import { describe, expect, it } from 'vitest';
import {
  dispatchRealtimeFrame,
  dispatchRealtimeFrames,
  parseRealtimeFrame,
  pruneTyping,
  typingNames,
  type DispatchState,
  type RealtimeEffect,
} from './realtimeDispatch';
import type { TypingMap } from './realtimeState';
import type { User } from '../records';
import { reactionsOf } from '../../messages/list/channelMessages';
import type { DmMessage, Message, Server } from '../records';

const NOW = 1_700_000_000_000;

const msg = (id: string, over: Partial<Message> = {}): Message => ({
  id,
  channel_id: 'c1',
  author_id: 'u2',
  content: `text ${id}`,
  updated_at: null,
  attachments: [],
  created_at: '',
  ...over,
});
const dmMsg = (id: string, conversation_id = 'dm1', author_id = 'u2'): DmMessage => ({
  id,
  conversation_id,
  author_id,
  content: `dm ${id}`,
  created_at: '2026-01-01T10:00:00Z',
});
const user = (id: string, username: string, verified: boolean) => ({ id, username, verified }) as User;
const server = (id: string, verified: boolean) => ({ id, verified }) as Server;

function startState(): DispatchState {
  return {
    accessToken: 'tok',
    activeChannelId: 'c1',
    user: user('me', 'mira', false),
    messages: [msg('m1'), msg('m2')],
    servers: [server('s1', false), server('s2', false)],
    channelPins: [{ message_id: 'm1', channel_id: 'c1', content: 'old', updated_at: 'a', pinned_by: 'x' } as never],
    reactionSummaries: { m1: [], m2: [] },
    attachmentsByMessage: {},
    serverMembers: [
      { user_id: 'me', verified: false },
      { user_id: 'u2', verified: false },
    ],
    profileUser: user('u2', 'lev', false),
    friendStatuses: { u2: 'dnd' },
    typing: new Map(),
    unreadChannels: ['c9'],
    presenceMap: { u2: { activityName: null, streaming: false, status: 'dnd' } },
    dmChannels: [{ id: 'dm1' }, { id: 'dm2' }],
    dmMessagesOf: 'dm1',
    dmMessages: [dmMsg('d1')],
  };
}

const frame = (op: string, d: unknown) => ({ op, d });

/** Freezes the state's records, lists and maps, so that a write into any of them throws. */
function deepFreeze<T>(value: T): T {
  if (value instanceof Map) {
    for (const inner of value.values()) deepFreeze(inner);
    const refuse = () => {
      throw new TypeError('a frozen map was written');
    };
    value.set = refuse;
    value.delete = refuse;
  } else if (typeof value === 'object' && value !== null) {
    for (const inner of Object.values(value)) deepFreeze(inner);
  }
  return typeof value === 'object' && value !== null ? Object.freeze(value) : value;
}

describe('parseRealtimeFrame', () => {
  it.each([
    ['a binary message', new ArrayBuffer(4), undefined],
    ['text that is not JSON', '{"op":', undefined],
    ['JSON null', 'null', undefined],
    ['JSON false', 'false', undefined],
    ['JSON 0', '0', undefined],
    ['JSON empty string', '""', undefined],
    ['an object', '{"op":"x","d":{}}', { op: 'x', d: {} }],
  ])('%s', (_name, data, expected) => {
    expect(parseRealtimeFrame(data)).toEqual(expected);
  });
});

describe('dispatchRealtimeFrame', () => {
  // Frames that must leave everything exactly as it was.
  it.each([
    ['an unknown op', frame('message.react', { message: msg('m9') })],
    ['no d', { op: 'typing.start' }],
    ['d that is not an object', frame('presence.update', 'u2')],
    ['no op', { d: {} }],
    ['a parsed non-object', 42],
    ['undefined from the parser', parseRealtimeFrame('not json')],
    ['message.create without message', frame('message.create', {})],
    ['message.create with a message lacking channel_id', frame('message.create', { message: { id: 'x' } })],
    ['message.pin without pinned_message', frame('message.pin', {})],
    [
      'message.pin for another channel',
      frame('message.pin', { pinned_message: { channel_id: 'c2', message_id: 'm7' } }),
    ],
    ['message.pin already pinned', frame('message.pin', { pinned_message: { channel_id: 'c1', message_id: 'm1' } })],
    ['message.unpin for another channel', frame('message.unpin', { channel_id: 'c2', message_id: 'm1' })],
    ['message.update for another channel', frame('message.update', { message: msg('m1', { channel_id: 'c2' }) })],
    ['message.delete for another channel', frame('message.delete', { message: msg('m1', { channel_id: 'c2' }) })],
    ['message.create already listed', frame('message.create', { message: msg('m2', { content: 'dup' }) })],
    ['server.verified for an unknown server', frame('server.verified', { server_id: 'zz', verified: true })],
    ['presence.online true for a friend shown as dnd', frame('presence.online', { user_id: 'u2', online: true })],
    ['presence.online false for a stranger', frame('presence.online', { user_id: 'u7', online: false })],
    ['dm.message.create without message', frame('dm.message.create', {})],
    ['dm.message.create without conversation_id', frame('dm.message.create', { message: { id: 'x' } })],
    ['dm.message.create already listed', frame('dm.message.create', { message: dmMsg('d1') })],
    [
      'dm.message.create of a listed conversation not open',
      frame('dm.message.create', { message: dmMsg('d7', 'dm2') }),
    ],
  ])('ignores %s', (_name, f) => {
    expect(dispatchRealtimeFrame(startState(), f, NOW)).toEqual({ patch: {}, effects: [] });
  });

  type Case = [string, unknown, (s: DispatchState) => Partial<DispatchState>, RealtimeEffect[]];
  const cases: Case[] = [
    [
      'message.pin for the open channel goes in front',
      frame('message.pin', { pinned_message: { channel_id: 'c1', message_id: 'm2', content: 'p' } }),
      (s) => ({ channelPins: [{ channel_id: 'c1', message_id: 'm2', content: 'p' } as never, ...s.channelPins] }),
      [],
    ],
    [
      'message.unpin removes the pin',
      frame('message.unpin', { channel_id: 'c1', message_id: 'm1' }),
      () => ({ channelPins: [] }),
      [],
    ],
    [
      'user.verified for the own user reaches member, user and nothing else',
      frame('user.verified', { user_id: 'me', verified: true }),
      (s) => ({
        serverMembers: [{ user_id: 'me', verified: true }, s.serverMembers[1]],
        user: user('me', 'mira', true),
      }),
      [],
    ],
    [
      'user.verified for the profile user',
      frame('user.verified', { user_id: 'u2', verified: true }),
      (s) => ({
        serverMembers: [s.serverMembers[0], { user_id: 'u2', verified: true }],
        profileUser: user('u2', 'lev', true),
      }),
      [],
    ],
    [
      'server.verified replaces one server',
      frame('server.verified', { server_id: 's2', verified: true }),
      (s) => ({ servers: [s.servers[0], server('s2', true)] }),
      [],
    ],
    [
      'presence.update without status keeps the previous status and leaves friends alone',
      frame('presence.update', { user_id: 'u2', activity_name: 'Dota 2', streaming: true }),
      () => ({ presenceMap: { u2: { activityName: 'Dota 2', streaming: true, status: 'dnd' } } }),
      [],
    ],
    [
      'presence.update offline removes the friend but keeps the presence entry',
      frame('presence.update', { user_id: 'u2', activity_name: null, streaming: false, status: 'offline' }),
      () => ({
        presenceMap: { u2: { activityName: null, streaming: false, status: 'offline' } },
        friendStatuses: {},
      }),
      [],
    ],
    [
      'presence.update of a new user with idle',
      frame('presence.update', { user_id: 'u3', activity_name: null, streaming: false, status: 'idle' }),
      (s) => ({
        presenceMap: { ...s.presenceMap, u3: { activityName: null, streaming: false, status: 'idle' } },
        friendStatuses: { u2: 'dnd', u3: 'idle' },
      }),
      [],
    ],
    [
      'presence.online true for an unknown friend',
      frame('presence.online', { user_id: 'u3', online: true }),
      () => ({ friendStatuses: { u2: 'dnd', u3: 'online' } }),
      [],
    ],
    [
      'presence.online false removes the friend',
      frame('presence.online', { user_id: 'u2', online: false }),
      () => ({ friendStatuses: {} }),
      [],
    ],
    [
      'message.create for the open channel from another user',
      frame('message.create', { message: msg('m3') }),
      (s) => ({
        messages: [...s.messages, msg('m3')],
      }),
      [{ kind: 'notify', message: msg('m3') }, { kind: 'reloadMentionCounts' }],
    ],
    [
      'message.create of the own user in the open channel: no notification, counts reload',
      frame('message.create', { message: msg('m3', { author_id: 'me' }) }),
      (s) => ({
        messages: [...s.messages, msg('m3', { author_id: 'me' })],
      }),
      [{ kind: 'reloadMentionCounts' }],
    ],
    [
      'message.create with an attachment registers its view',
      frame('message.create', {
        message: msg('m3', {
          attachments: [
            { id: 'a1', file_name: 'f.png', size_bytes: 5, content_type: 'image/png', storage_url: 'https://x/f.png' },
          ],
        }),
      }),
      (s) => ({
        messages: [...s.messages, expect.objectContaining({ id: 'm3' })],
        attachmentsByMessage: {
          m3: [{ id: 'a1', name: 'f.png', size: 5, type: 'image/png', url: 'https://x/f.png', spoiler: false }],
        },
      }),
      [{ kind: 'notify', message: expect.objectContaining({ id: 'm3' }) }, { kind: 'reloadMentionCounts' }],
    ],
    [
      'message.create for another channel marks it unread',
      frame('message.create', { message: msg('m5', { channel_id: 'c2' }) }),
      () => ({ unreadChannels: ['c9', 'c2'] }),
      [{ kind: 'notify', message: msg('m5', { channel_id: 'c2' }) }, { kind: 'reloadMentionCounts' }],
    ],
    [
      'message.create for a channel already unread does not repeat it',
      frame('message.create', { message: msg('m5', { channel_id: 'c9', author_id: 'me' }) }),
      () => ({}),
      [{ kind: 'notify', message: msg('m5', { channel_id: 'c9', author_id: 'me' }) }, { kind: 'reloadMentionCounts' }],
    ],
    [
      'message.update replaces the message whole and the pin text',
      frame('message.update', { message: msg('m1', { content: 'new', updated_at: 'b' }) }),
      (s) => ({
        messages: [msg('m1', { content: 'new', updated_at: 'b' }), s.messages[1]],
        channelPins: [{ message_id: 'm1', channel_id: 'c1', content: 'new', updated_at: 'b', pinned_by: 'x' } as never],
      }),
      [],
    ],
    [
      'message.delete removes the message and its pin',
      frame('message.delete', { message: msg('m1') }),
      (s) => ({ messages: [s.messages[1]], channelPins: [] }),
      [],
    ],
    [
      'friend.request with a session',
      frame('friend.request', { from_username: 'lev', from_discriminator: '0042' }),
      () => ({}),
      [
        { kind: 'reloadFriendRequests' },
        { kind: 'sound', event: 'friend-request' },
        { kind: 'notice', text: 'lev#0042 хочет добавить вас в друзья' },
        {
          kind: 'desktopNotification',
          title: 'Заявка в друзья',
          body: 'lev#0042 хочет добавить вас в друзья',
          tag: 'zorvant:friend-request',
          clickZone: 'home',
        },
      ],
    ],
    [
      'dm.message.create for the open conversation is appended, the own copy too',
      frame('dm.message.create', { message: dmMsg('d2', 'dm1', 'me') }),
      (s) => ({ dmMessages: [...s.dmMessages, dmMsg('d2', 'dm1', 'me')] }),
      [],
    ],
    [
      'dm.message.create of a conversation the list lacks reloads the list',
      frame('dm.message.create', { message: dmMsg('d9', 'dm9') }),
      () => ({}),
      [{ kind: 'reloadDms' }],
    ],
  ];

  it.each(cases)('%s', (_name, f, expectedPatch, effects) => {
    const state = startState();
    const out = dispatchRealtimeFrame(state, f, NOW);
    expect(out.patch).toEqual(expectedPatch(state));
    expect(out.effects).toEqual(effects);
  });

  it('never edits the lists of the state it was given', () => {
    const state = startState();
    const before = structuredClone({ ...state, typing: undefined });
    for (const f of cases.map((c) => c[1])) dispatchRealtimeFrame(state, f, NOW);
    expect({ ...state, typing: undefined }).toEqual(before);
  });

  it('gives a created message no reaction entry, so its reactions read as empty', () => {
    const state = {
      ...startState(),
      reactionSummaries: { m1: [{ emoji_name: '👍', count: 2, reacted_by_me: false }] },
    };
    const { patch } = dispatchRealtimeFrame(state, frame('message.create', { message: msg('m3') }), NOW);
    const after = patch.reactionSummaries ?? state.reactionSummaries;
    expect(after).toBe(state.reactionSummaries);
    expect(reactionsOf(after, 'm3')).toEqual([]);
    expect(reactionsOf(after, 'm1')).toEqual([{ emoji_name: '👍', count: 2, reacted_by_me: false }]);
  });

  it('treats every message as another channel while no channel is open', () => {
    const state = { ...startState(), activeChannelId: null };
    expect(dispatchRealtimeFrame(state, frame('message.create', { message: msg('m3') }), NOW).patch).toEqual({
      unreadChannels: ['c9', 'c1'],
    });
    expect(dispatchRealtimeFrame(state, frame('message.delete', { message: msg('m1') }), NOW).patch).toEqual({});
  });

  it('asks for no friend-request reload without a session', () => {
    const state = { ...startState(), accessToken: null };
    const kinds = dispatchRealtimeFrame(
      state,
      frame('friend.request', { from_username: 'a', from_discriminator: '1' }),
      NOW,
    ).effects.map((e) => e.kind);
    expect(kinds).toEqual(['sound', 'notice', 'desktopNotification']);
    expect(
      dispatchRealtimeFrame(state, frame('dm.message.create', { message: dmMsg('d9', 'dm9') }), NOW).effects,
    ).toEqual([]);
  });

  it('keeps a typing user in place when the same user types again', () => {
    let state = startState();
    const type = (user: string, at: number) => {
      state = {
        ...state,
        ...dispatchRealtimeFrame(
          state,
          frame('typing.start', { channel_id: 'c1', user_id: user, username: user.toUpperCase() }),
          at,
        ).patch,
      };
    };
    type('u2', NOW);
    type('u3', NOW + 100);
    type('u2', NOW + 5_000);
    const users = state.typing.get('c1')!;
    expect([...users.keys()]).toEqual(['u2', 'u3']);
    expect(users.get('u2')!.expiresAt).toBe(NOW + 13_000);
  });
});

describe('typing prune and names', () => {
  const map: TypingMap = new Map([
    [
      'c1',
      new Map([
        ['u2', { username: 'Лев', expiresAt: NOW + 8_000 }],
        ['me', { username: 'mira', expiresAt: NOW + 8_000 }],
        ['u3', { username: 'Ося', expiresAt: NOW + 2_000 }],
      ]),
    ],
    ['c2', new Map([['u4', { username: 'Ида', expiresAt: NOW + 1_000 }]])],
  ]);

  it.each([
    [NOW, Infinity, ['Лев', 'Ося']],
    [NOW + 2_000, Infinity, ['Лев']],
    [NOW + 8_000, Infinity, []],
    [NOW, 1, ['Лев']],
  ])('at %d, at most %d, lists %j, never the own user', (at, limit, names) => {
    expect(typingNames(map, 'c1', 'me', at, limit)).toEqual(names);
  });

  it('returns the same map when nothing expired', () => {
    expect(pruneTyping(map, NOW)).toBe(map);
  });

  it('drops expired entries and emptied channels', () => {
    const pruned = pruneTyping(map, NOW + 1_000);
    expect([...pruned.keys()]).toEqual(['c1']);
    expect(pruned.get('c1')).toBe(map.get('c1'));
    const later = pruneTyping(pruned, NOW + 2_000);
    expect([...later.get('c1')!.keys()]).toEqual(['u2', 'me']);
    expect(map.get('c1')!.size).toBe(3);
  });
});

describe('dispatchRealtimeFrames', () => {
  // Frames of every kind that build on each other: a message created, edited, pinned and deleted,
  // another channel's message, presence before and after, typing, a verification and a frame of nothing.
  const frames = [
    { op: 'message.create', d: { message: msg('m3') } },
    { op: 'message.update', d: { message: msg('m3', { content: 'edited' }) } },
    { op: 'presence.update', d: { user_id: 'u3', status: 'online' } },
    { op: 'message.pin', d: { pinned_message: { message_id: 'm3', channel_id: 'c1', content: 'edited' } } },
    { op: 'message.create', d: { message: msg('x1', { channel_id: 'c7' }) } },
    { op: 'typing.start', d: { channel_id: 'c1', user_id: 'u2', username: 'lev' } },
    { op: 'message.create', d: { message: msg('m3') } },
    { op: 'message.delete', d: { message: msg('m1') } },
    { op: 'user.verified', d: { user_id: 'u2', verified: true } },
    { op: 'presence.update', d: { user_id: 'u3', status: 'offline' } },
    { op: 'nothing.known', d: {} },
    { op: 'message.create', d: { message: msg('x2', { channel_id: 'c7' }) } },
  ];

  it('leaves what applying the frames one by one leaves, with their effects in order', () => {
    let state = startState();
    const effects: RealtimeEffect[] = [];
    for (const frame of frames) {
      const step = dispatchRealtimeFrame(state, frame, NOW);
      state = { ...state, ...step.patch };
      effects.push(...step.effects);
    }
    const start = startState();
    const batch = dispatchRealtimeFrames(start, frames, NOW);
    expect({ ...start, ...batch.patch }).toEqual(state);
    expect(batch.effects).toEqual(effects);
    expect(state.messages.map((m) => m.id)).toEqual(['m2', 'm3']);
    expect(start.messages.map((m) => m.id)).toEqual(['m1', 'm2']);
    expect(state.unreadChannels).toEqual(['c9', 'c7']);
  });

  it('copies the list once for a run of new messages and never changes the list it was given', () => {
    const start = startState();
    const run = ['m3', 'm4', 'm5'].map((id) => ({ op: 'message.create', d: { message: msg(id) } }));
    const batch = dispatchRealtimeFrames(start, run, NOW);
    expect(batch.patch.messages?.map((m) => m.id)).toEqual(['m1', 'm2', 'm3', 'm4', 'm5']);
    expect(start.messages.map((m) => m.id)).toEqual(['m1', 'm2']);
    // A frame on its own after the batch copies again: the batch's list is the store's now.
    const next = dispatchRealtimeFrame({ ...start, ...batch.patch }, run[0], NOW);
    expect(next.patch).toEqual({});
    const later = dispatchRealtimeFrame(
      { ...start, ...batch.patch },
      { op: 'message.create', d: { message: msg('m6') } },
      NOW,
    );
    expect(later.patch.messages).not.toBe(batch.patch.messages);
    expect(batch.patch.messages).toHaveLength(5);
  });

  it("applies a presence and typing wave in place of the batch's own copies, never in what it was given", () => {
    // Frozen, so that a write into a map or list of the state given throws.
    const start = deepFreeze(startState());
    const wave = [
      frame('presence.update', { user_id: 'u3', status: 'online', activity_name: 'Шахматы' }),
      frame('typing.start', { channel_id: 'c1', user_id: 'u3', username: 'ola' }),
      frame('presence.update', { user_id: 'u2', streaming: true }),
      frame('presence.online', { user_id: 'u4', online: true }),
      frame('typing.start', { channel_id: 'c2', user_id: 'u2', username: 'lev' }),
      frame('presence.update', { user_id: 'u4', status: 'idle' }),
      frame('typing.start', { channel_id: 'c1', user_id: 'u2', username: 'lev' }),
      frame('presence.online', { user_id: 'u2', online: false }),
      frame('presence.update', { user_id: 'u3', status: 'offline' }),
      frame('typing.start', { channel_id: 'c1', user_id: 'u3', username: 'ola' }),
    ];
    let state: DispatchState = startState();
    for (const f of wave) state = { ...state, ...dispatchRealtimeFrame(state, f, NOW).patch };
    const batch = dispatchRealtimeFrames(start, wave, NOW);
    expect({ ...start, ...batch.patch }).toEqual(state);
    expect(batch.patch.presenceMap).toEqual({
      u2: { activityName: null, streaming: true, status: 'dnd' },
      u3: { activityName: null, streaming: false, status: 'offline' },
      u4: { activityName: null, streaming: false, status: 'idle' },
    });
    expect(batch.patch.friendStatuses).toEqual({ u4: 'idle' });
    expect([...batch.patch.typing!.get('c1')!.keys()]).toEqual(['u3', 'u2']);
    expect([...batch.patch.typing!.keys()]).toEqual(['c1', 'c2']);
    expect(start.presenceMap).toEqual({ u2: { activityName: null, streaming: false, status: 'dnd' } });
    expect(start.typing.size).toBe(0);
    // The next batch starts from the store's maps and copies them again instead of writing into them.
    const after = { ...start, ...batch.patch };
    const next = dispatchRealtimeFrames(after, wave.slice(0, 2), NOW);
    expect(next.patch.presenceMap).not.toBe(after.presenceMap);
    expect(next.patch.typing).not.toBe(after.typing);
    expect(next.patch.typing!.get('c1')).not.toBe(after.typing.get('c1'));
    expect(after.presenceMap.u3.status).toBe('offline');
  });

  it('leaves the patch empty for frames that change nothing', () => {
    const nothing = [{ op: 'message.delete', d: { message: msg('zz') } }, null, { op: 'message.create' }];
    expect(dispatchRealtimeFrames(startState(), nothing, NOW)).toEqual({ patch: {}, effects: [] });
  });
});
