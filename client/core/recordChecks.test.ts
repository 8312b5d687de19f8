import { describe, expect, it } from 'vitest';
import { checks, fitCounted, listCheck, MISFIT, wholeListCheck, type Check } from './recordChecks';
import { randomJson, seededRandom } from './testing/randomJson';

const message = {
  id: 'm1',
  channel_id: 'c1',
  author_id: 'u1',
  content: 'привет',
  attachments: [],
  created_at: '2026-01-01T10:00:00Z',
};
const attachment = {
  id: 'a1',
  file_name: 'a.png',
  content_type: 'image/png',
  size_bytes: 10,
  storage_url: 'https://x/a.png',
};
const server = { id: 's1', name: 'Лаунж', owner_id: 'u1', verified: false };
const user = { id: 'u1', username: 'demo', discriminator: '0001', email: 'd@x', verified: true };

/** Nested arrays this deep, as a value that a recursive walk would choke on. */
function deep(levels: number): unknown {
  let value: unknown = 'x';
  for (let i = 0; i < levels; i += 1) value = [value];
  return value;
}

const fit = <T>(check: { fit: (v: unknown) => T | typeof MISFIT }, value: unknown) => check.fit(value);

describe('hostile records', () => {
  it.each<[string, unknown]>([
    ['only the list keys', { id: 'm1', channel_id: 'c1' }],
    ['content as a number', { ...message, content: 5 }],
    ['content as null', { ...message, content: null }],
    ['content as arrays 5,000 deep', { ...message, content: deep(5_000) }],
    ['attachments that are no list', { ...message, attachments: 'a.png' }],
    ['an empty id', { ...message, id: '' }],
    ['an id that is a number', { ...message, id: 1 }],
    ['no created_at', { ...message, created_at: undefined }],
    ['null', null],
    ['a text', 'message'],
    ['a list', [message]],
  ])('a message with %s is dropped', (_, value) => {
    expect(fit(checks.message, value)).toBe(MISFIT);
  });

  it.each<[string, unknown, unknown]>([
    ['attachments left out', { ...message, attachments: undefined }, { ...message, attachments: [] }],
    ['attachments [{}]', { ...message, attachments: [{}] }, message],
    [
      'one good attachment among odd ones',
      { ...message, attachments: [null, attachment, { id: 'a2' }, 7] },
      { ...message, attachments: [attachment] },
    ],
    ['an edit time that is a number', { ...message, updated_at: 5 }, message],
    ['a reply id that is an object', { ...message, reply_to_message_id: {} }, message],
    ['a field it does not know, kept as received', { ...message, extra: deep(100) }, { ...message, extra: deep(100) }],
  ])('a message with %s keeps what fits', (_, value, expected) => {
    expect(fit(checks.message, value)).toEqual(expected);
  });

  it('gives back the same record when all of it fits', () => {
    const record = { ...message, attachments: [attachment] };
    expect(fit(checks.message, record)).toBe(record);
    const list = [server, server];
    expect(fit(listCheck(checks.server), list)).toBe(list);
  });

  it('takes a "__proto__" field as a plain field and touches no prototype', () => {
    const value = JSON.parse(`{"id":"s1","name":"x","__proto__":{"polluted":true},"icon_url":5}`) as unknown;
    // The odd address makes the check copy the record: the copy must not take the field as a prototype.
    const checked = fit(checks.server, value) as unknown as Record<string, unknown>;
    expect(checked).toMatchObject({ id: 's1', name: 'x', verified: false });
    expect(checked.icon_url).toBeUndefined();
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.getPrototypeOf(checked)).toBe(Object.prototype);
  });

  it.each<[string, Check<unknown>, unknown, unknown]>([
    [
      'a server without its owner or flag',
      checks.server,
      { id: 's1', name: 'x' },
      { id: 's1', name: 'x', owner_id: '', verified: false },
    ],
    ['a server flag that is a text', checks.server, { ...server, verified: 'true' }, MISFIT],
    ['a server name that is a number', checks.server, { ...server, name: 64 }, MISFIT],
    [
      'a channel of a type the client does not know',
      checks.channel,
      { id: 'c', server_id: 's', name: 'x', channel_type: 'forum' },
      MISFIT,
    ],
    [
      'a channel with odd role ids',
      checks.channel,
      { id: 'c', server_id: 's', name: 'x', channel_type: 'text', allowed_role_ids: ['r1', 2, null] },
      { id: 'c', server_id: 's', name: 'x', channel_type: 'text', allowed_role_ids: ['r1'] },
    ],
    [
      'a mention count of Infinity (what 1e999 parses to)',
      checks.mentionCount,
      { channel_id: 'c', count: JSON.parse('1e999') },
      MISFIT,
    ],
    ['a user that is an empty object', checks.user, {}, MISFIT],
    ['a user with an empty id', checks.user, { ...user, id: '' }, MISFIT],
    [
      'a public user without e-mail',
      checks.user,
      { id: 'u', username: 'a' },
      { id: 'u', username: 'a', discriminator: '', email: '', verified: false },
    ],
    [
      'a friend request without the requester',
      checks.friendRequest,
      { id: 'f', recipient_id: 'u', recipient_username: 'a' },
      MISFIT,
    ],
    [
      'a sticker pack whose stickers are odd',
      checks.stickerPack,
      { id: 'p', name: 'n', stickers: [{}] },
      { id: 'p', name: 'n', cover_url: null, stickers: [] },
    ],
    ['a voice token whose address is a number', checks.voiceToken, { url: 5, token: 't' }, { token: 't' }],
  ])('%s', (_, check, value, expected) => {
    expect(fit(check, value)).toEqual(expected);
  });

  it.each<[string, unknown, unknown]>([
    ['null', null, MISFIT],
    ['a text', 'servers', MISFIT],
    ['an object', {}, MISFIT],
    ['nothing but odd entries', [{}, null], MISFIT],
    ['no entry at all', [], []],
    ['good entries among odd ones', [{}, server, 5], [server]],
  ])('a server list that is %s', (_, value, expected) => {
    expect(fit(wholeListCheck(checks.server), value)).toEqual(expected);
  });

  it('an ordinary list keeps its good entries, also none; an answer that is no list is an empty one', () => {
    expect(fit(listCheck(checks.friend), [{}, { id: 'f' }])).toEqual([]);
    for (const odd of ['friends', null, {}, 7])
      expect(fitCounted(listCheck(checks.friend), odd)).toEqual({ value: [], dropped: 1 });
    expect(fit(checks.textList, ['u1', 2, 'u3'])).toEqual(['u1', 'u3']);
    expect(fit(checks.textList, { u1: true })).toEqual([]);
  });

  it('counts what it dropped: entries, fields and a value that does not fit at all', () => {
    expect(fitCounted(listCheck(checks.message), [message, {}, { ...message, updated_at: 1 }]).dropped).toBe(2);
    expect(fitCounted(checks.user, null).dropped).toBe(1);
    expect(fitCounted(checks.user, user).dropped).toBe(0);
  });
});

// ---- property: random JSON never throws, and what comes out fits the type -----------------------

const isText = (v: unknown) => typeof v === 'string';
const isId = (v: unknown) => typeof v === 'string' && v !== '';
const isMaybeText = (v: unknown) => v === undefined || v === null || typeof v === 'string';
const isFlag = (v: unknown) => typeof v === 'boolean';
const isCount = (v: unknown) => typeof v === 'number' && Number.isFinite(v);
type Shape = Record<string, (v: unknown) => boolean>;

/** What the views rely on, written out apart from the checks themselves. */
const shapes: Partial<Record<keyof typeof checks, Shape>> = {
  message: {
    id: isId,
    channel_id: isId,
    author_id: isText,
    content: isText,
    created_at: isText,
    updated_at: isMaybeText,
    reply_to_message_id: isMaybeText,
    attachments: (v) =>
      Array.isArray(v) &&
      v.every(
        (a: Record<string, unknown>) =>
          isId(a.id) && isText(a.file_name) && isText(a.storage_url) && isCount(a.size_bytes) && isText(a.content_type),
      ),
  },
  server: { id: isId, name: isText, owner_id: isText, verified: isFlag, icon_url: isMaybeText },
  channel: {
    id: isId,
    server_id: isText,
    name: isText,
    channel_type: (v) => ['text', 'voice', 'category', 'welcome', 'rules'].includes(v as string),
    topic: isMaybeText,
    allowed_role_ids: (v) => v === undefined || (Array.isArray(v) && v.every(isText)),
  },
  user: { id: isId, username: isText, discriminator: isText, email: isText, verified: isFlag, avatar_url: isMaybeText },
  member: {
    user_id: isId,
    username: (v) => v === undefined || isText(v),
    role_ids: (v) => v === undefined || (Array.isArray(v) && v.every(isText)),
  },
  role: { id: isId, name: isText, color: isMaybeText, position: (v) => v === undefined || isCount(v) },
  friend: { id: isId, username: isText, discriminator: isText },
  friendRequest: {
    id: isId,
    requester_id: isId,
    requester_username: isText,
    recipient_id: isId,
    recipient_username: isText,
  },
  dmChannel: { id: isId, name: isMaybeText, friend_username: isMaybeText },
  dmMessage: { id: isId, author_id: isText, content: isText, created_at: isText },
  pinnedMessage: { message_id: isId, channel_id: isId, content: isText },
  mentionCount: { channel_id: isId, count: isCount },
  reactionSummary: { emoji_name: isId, count: isCount, reacted_by_me: isFlag },
  stickerPack: { id: isId, name: isText, stickers: (v) => Array.isArray(v) },
  bootstrap: { announcements: (v) => Array.isArray(v) && v.every((a: { id: unknown }) => isId(a.id)) },
};

const samples: Partial<Record<keyof typeof checks, Record<string, unknown>>> = {
  message: { ...message, attachments: [attachment] },
  server,
  channel: { id: 'c1', server_id: 's1', name: 'общий', channel_type: 'text', allowed_role_ids: [] },
  user,
  member: { user_id: 'u1', username: 'demo', role_ids: ['r1'] },
  role: { id: 'r1', name: 'Админ', color: '#ff0000', position: 1 },
  friendRequest: {
    id: 'f1',
    requester_id: 'u1',
    requester_username: 'a',
    requester_discriminator: '1',
    recipient_id: 'u2',
    recipient_username: 'b',
    recipient_discriminator: '2',
  },
  pinnedMessage: { message_id: 'm1', channel_id: 'c1', content: 'x' },
  stickerPack: { id: 'p', name: 'n', cover_url: null, stickers: [{ id: 's', name: 'n', image_url: 'u' }] },
  bootstrap: { announcements: [{ id: 'a1', title: 't' }], sounds: [{ event: 'message', url: 'u' }] },
};

const fieldNames = [
  ...new Set(
    [...Object.values(samples), attachment].flatMap((s) => Object.keys(s ?? {})).concat('attachments', 'stickers'),
  ),
];

describe('random JSON through every check', () => {
  const ROUNDS = 1_500;
  it.each(Object.keys(checks) as (keyof typeof checks)[])(
    '%s: never throws; what comes out fits and is checked already',
    (kind) => {
      const check = checks[kind] as { fit: (v: unknown) => unknown };
      const seed = 0x5eed + kind.length;
      const random = seededRandom(seed);
      const gen = randomJson(random, fieldNames);
      const base = samples[kind];
      const shape = shapes[kind];
      let fitted = 0;
      for (let round = 0; round < ROUNDS; round += 1) {
        const input = base && round % 2 === 0 ? gen.mutate(base) : gen.value();
        let output: unknown;
        expect(() => (output = check.fit(input)), `seed ${seed}, round ${round}`).not.toThrow();
        if (output === MISFIT) continue;
        fitted += 1;
        // A checked record passes the check again unchanged.
        expect(check.fit(output), `seed ${seed}, round ${round}`).toEqual(output);
        if (shape) {
          for (const [field, holds] of Object.entries(shape)) {
            expect(
              holds((output as Record<string, unknown>)[field]),
              `${kind}.${field}, seed ${seed}, round ${round}`,
            ).toBe(true);
          }
        }
      }
      // The mutations keep some records fitting, so the shapes above are really tried.
      if (base) expect(fitted).toBeGreaterThan(ROUNDS / 20);
    },
  );
});
