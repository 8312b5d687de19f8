import { describe, expect, it, vi } from 'vitest';
import { checkRealtimeFrame } from './frameCheck';
import { dispatchRealtimeFrame, type DispatchState } from './realtimeDispatch';
import { randomJson, seededRandom } from '../testing/randomJson';

const message = {
  id: 'm1',
  channel_id: 'c1',
  author_id: 'u2',
  content: 'привет',
  attachments: [],
  created_at: '2026-01-01T10:00:00Z',
};
const pin = { message_id: 'm1', channel_id: 'c1', content: 'привет' };

function deep(levels: number): unknown {
  let value: unknown = 'x';
  for (let i = 0; i < levels; i += 1) value = [value];
  return value;
}

const silent = () => ({ warn: vi.fn() });

describe('hostile feed frames', () => {
  it.each<[string, unknown]>([
    [
      'a message.create with only its list keys',
      { op: 'message.create', d: { message: { id: 'm1', channel_id: 'c1' } } },
    ],
    ['content as a number', { op: 'message.create', d: { message: { ...message, content: 5 } } }],
    ['content as null', { op: 'message.create', d: { message: { ...message, content: null } } }],
    ['content as arrays 5,000 deep', { op: 'message.create', d: { message: { ...message, content: deep(5_000) } } }],
    ['a message.update without content', { op: 'message.update', d: { message: { ...message, content: undefined } } }],
    ['a message.update with content null', { op: 'message.update', d: { message: { ...message, content: null } } }],
    ['a message.delete without an id', { op: 'message.delete', d: { message: { channel_id: 'c1' } } }],
    ['a message op without its message', { op: 'message.create', d: {} }],
    ['a message that is a list', { op: 'message.create', d: { message: [message] } }],
    ['a pin without its message id', { op: 'message.pin', d: { pinned_message: { channel_id: 'c1', content: 'x' } } }],
    ['an unpin with a number for the message', { op: 'message.unpin', d: { channel_id: 'c1', message_id: 3 } }],
    ['a friend request without a user', { op: 'friend.request', d: { from_discriminator: '0001' } }],
    [
      'a friend request with an empty name',
      { op: 'friend.request', d: { from_username: '', from_discriminator: '1' } },
    ],
    ['a friend request whose name is an object', { op: 'friend.request', d: { from_username: { a: 1 } } }],
    ['a verified flag that is a text', { op: 'user.verified', d: { user_id: 'u1', verified: 'yes' } }],
    ['a server flag without the server', { op: 'server.verified', d: { verified: true } }],
    ['a presence without the user', { op: 'presence.update', d: { status: 'online' } }],
    ['an online flag that is a number', { op: 'presence.online', d: { user_id: 'u1', online: 1 } }],
    ['typing without the channel', { op: 'typing.start', d: { user_id: 'u1', username: 'x' } }],
    ['a conversation message without its conversation', { op: 'dm.message.create', d: { message: { ...message } } }],
    ['no op', { d: {} }],
    ['an op that is a number', { op: 7, d: {} }],
    ['no data', { op: 'typing.start' }],
    ['data that is a list', { op: 'typing.start', d: [] }],
    ['a list', [{ op: 'message.create', d: { message } }]],
    ['a text', 'message.create'],
    ['null', null],
  ])('%s is dropped, and only its op is logged', (_, frame) => {
    const log = silent();
    expect(checkRealtimeFrame(frame, log)).toBeUndefined();
    expect(log.warn).toHaveBeenCalledTimes(1);
    const line = String(log.warn.mock.calls[0][0]);
    expect(line).toMatch(/^\[realtime\] /);
    expect(line).not.toMatch(/привет|0001|u1|c1/);
  });

  it.each<[string, unknown, unknown]>([
    [
      'a message whose attachments are [{}]',
      { op: 'message.create', d: { message: { ...message, attachments: [{}] } } },
      { op: 'message.create', d: { message } },
    ],
    [
      'a message without attachments',
      { op: 'message.create', d: { message: { ...message, attachments: undefined } } },
      { op: 'message.create', d: { message } },
    ],
    [
      'a presence whose activity is a number',
      { op: 'presence.update', d: { user_id: 'u1', activity_name: 5, streaming: false } },
      { op: 'presence.update', d: { user_id: 'u1', streaming: false } },
    ],
    [
      'a typing entry without a name',
      { op: 'typing.start', d: { channel_id: 'c1', user_id: 'u1' } },
      { op: 'typing.start', d: { channel_id: 'c1', user_id: 'u1' } },
    ],
    [
      'a pin that fits',
      { op: 'message.pin', d: { pinned_message: pin } },
      { op: 'message.pin', d: { pinned_message: pin } },
    ],
    ['an op the client does not know', { op: 'server.party', d: { x: 1 } }, { op: 'server.party', d: { x: 1 } }],
  ])('%s goes on with what fits', (_, frame, expected) => {
    expect(checkRealtimeFrame(frame, silent())).toEqual(expected);
  });

  it('hands a frame that fits on as the same value', () => {
    const frame = { op: 'message.create', d: { message } };
    expect(checkRealtimeFrame(frame, silent())).toBe(frame);
  });
});

function dispatchState(): DispatchState {
  return {
    accessToken: 'tok',
    activeChannelId: 'c1',
    user: { id: 'me', username: 'mira', discriminator: '1', email: '', verified: false },
    messages: [{ ...message }],
    servers: [{ id: 's1', name: 's', owner_id: 'me', verified: false }],
    channelPins: [{ ...pin }],
    reactionSummaries: {},
    attachmentsByMessage: {},
    serverMembers: [{ user_id: 'u2' }],
    profileUser: null,
    friendStatuses: {},
    typing: new Map(),
    unreadChannels: [],
    presenceMap: {},
    dmChannels: [{ id: 'dm1' }],
    dmMessagesOf: 'dm1',
    dmMessages: [],
  };
}

const OPS = [
  'message.create',
  'message.update',
  'message.delete',
  'message.pin',
  'message.unpin',
  'user.verified',
  'friend.request',
  'server.verified',
  'presence.update',
  'presence.online',
  'typing.start',
  'dm.message.create',
];
const KEYS = [
  'message',
  'pinned_message',
  'id',
  'channel_id',
  'message_id',
  'author_id',
  'content',
  'attachments',
  'created_at',
  'updated_at',
  'conversation_id',
  'user_id',
  'server_id',
  'verified',
  'online',
  'status',
  'streaming',
  'activity_name',
  'username',
  'from_username',
  'from_discriminator',
  'file_name',
  'storage_url',
  'size_bytes',
  'content_type',
];

describe('random frames through the check and the dispatcher', () => {
  it('never throw, and every message that reaches the lists has text content', () => {
    const seed = 0xfeed;
    const random = seededRandom(seed);
    const gen = randomJson(random, KEYS);
    const log = silent();
    const goodFrame = () => ({ op: OPS[Math.floor(random() * OPS.length)], d: { message, pinned_message: pin } });
    for (let round = 0; round < 5_000; round += 1) {
      const raw =
        round % 3 === 0
          ? gen.value()
          : { op: OPS[Math.floor(random() * OPS.length)], d: gen.mutate(round % 3 === 1 ? goodFrame().d : {}) };
      let checked: unknown;
      expect(() => (checked = checkRealtimeFrame(raw, log)), `seed ${seed}, round ${round}`).not.toThrow();
      if (checked === undefined) continue;
      let patch: { messages?: { content: unknown }[] } = {};
      expect(
        () => (patch = dispatchRealtimeFrame(dispatchState(), checked, 0).patch),
        `seed ${seed}, round ${round}`,
      ).not.toThrow();
      for (const m of patch.messages ?? []) expect(typeof m.content, `seed ${seed}, round ${round}`).toBe('string');
    }
  });
});
