// Many messages at once for load measurements: a channel history written straight into the world,
// without the feed pushes or the per-message checks of the posting route.
import { addChannel, addMember, addMessage, addUser } from './state.mjs';
import { GENERAL_LINES } from './seed.mjs';
import { fail } from './util.mjs';
import { seededRandom } from '../random.mjs';

export const BULK_LIMIT = 20_000;
export const BULK_MEMBER_LIMIT = 50_000;
export const BULK_CHANNEL_LIMIT = 5_000;

// Shapes the markdown renderer meets besides the everyday lines: longer text, code, lists, quotes.
const EXTRA_LINES = [
  'Короче, посмотрел патч: **урон** по площади порезали, зато `перезарядка` теперь 8 секунд вместо 12. Посмотрим, что будет на турнире.',
  'Лог с клиента:\n```js\nconst res = await api.get("/servers");\nif (!res.ok) throw new Error(res.status);\n```',
  'План на стрим:\n- разминка\n- **рейтинговые** игры\n- [x] ответить на вопросы',
  '>>> Длинная цитата из обсуждения\nвторая строка\nи третья',
  '# Итоги недели\nСервер вырос на *двадцать* человек, спасибо всем!\n-# обновлено вечером',
  'Документация тут: [заметки](https://zorvant.example/notes) и https://zorvant.example/faq',
];

// The reactions a bulk history may carry: everyday emoji, one with its variation selector.
const REACTIONS = ['👍', '😂', '🔥', '❤️', '🎉', '👀'];

/**
 * Adds `count` messages to the channel as its readers would write them: runs by one author a minute
 * or two apart, pauses, replies, mentions of readers. With `reactions`, every message also carries
 * one to three reactions, each held by one or more of the channel's readers (the caller's own among
 * them now and then). The caller must be able to see the channel. Deterministic for a given count,
 * and the same messages with or without reactions. Returns the number added.
 */
export function bulkMessages(state, { caller, channelId, count, reactions = false, dense = false }) {
  if (!Number.isInteger(count) || count < 1 || count > BULK_LIMIT)
    fail(400, `count must be an integer 1–${BULK_LIMIT}`);
  if (typeof reactions !== 'boolean') fail(400, 'reactions must be true or false');
  if (typeof dense !== 'boolean') fail(400, 'dense must be true or false');
  const channel = state.readableChannel(String(channelId), caller.id);
  if (channel.channel_type === 'voice' || channel.channel_type === 'category') fail(400, 'not a text channel');
  const authors = state.readersOf(channel);
  const rand = seededRandom(0x5eed ^ count);
  // Apart from the messages' own draws, so that the messages are the same either way.
  const reactionRand = seededRandom(0x5eac ^ count);
  const pick = (list) => list[Math.floor(rand() * list.length)];
  const lines = [...GENERAL_LINES, ...EXTRA_LINES];
  // Gaps first, so that the history can be dated back from a minute ago.
  const gaps = Array.from({ length: count }, () =>
    rand() < 0.7 ? (1 + Math.floor(rand() * 3)) * 60_000 : (10 + Math.floor(rand() * 60)) * 60_000,
  );
  let at = state.now() - 60_000 - gaps.reduce((a, b) => a + b, 0);
  let author = pick(authors);
  const written = [];
  for (let i = 0; i < count; i++) {
    if (rand() < 0.55) author = pick(authors);
    at += gaps[i];
    let content = dense ? denseText(i) : pick(lines);
    if (rand() < 0.08) content = `<@${pick(authors)}> ${content}`;
    const replyTo = written.length > 3 && rand() < 0.1 ? written[written.length - 1 - Math.floor(rand() * 3)] : null;
    const m = addMessage(state, channel, {
      authorId: author,
      content,
      replyTo,
      createdAt: state.iso(at),
    });
    written.push(m.id);
    if (reactions) react(m, authors, reactionRand);
  }
  return written.length;
}

// A message at the length limit that is markup nearly throughout: a list whose items each carry
// bold, italic, code, a link and a strike-through, so that one message is hundreds of elements.
const DENSE_LIMIT = 4_000;

function denseText(n) {
  const items = [];
  let length = 0;
  for (let k = 0; ; k++) {
    const item = `- **жирно ${k}** и *курсив* с \`код-${n}\`, [ссылка](https://zorvant.example/p/${k}) ~~было~~ ${k % 2 ? '||спойлер||' : 'стало'}`;
    if (length + item.length + 1 > DENSE_LIMIT) break;
    items.push(item);
    length += item.length + 1;
  }
  return items.join('\n');
}

function react(message, readers, rand) {
  const kinds = 1 + Math.floor(rand() * 3);
  const start = Math.floor(rand() * REACTIONS.length);
  for (let k = 0; k < kinds; k++) {
    const holders = new Set();
    const wanted = 1 + Math.floor(rand() * Math.min(4, readers.length));
    while (holders.size < wanted) holders.add(readers[Math.floor(rand() * readers.length)]);
    message.reactions.set(REACTIONS[(start + k) % REACTIONS.length], holders);
  }
}

const checkCount = (count, limit) => {
  if (!Number.isInteger(count) || count < 1 || count > limit) fail(400, `count must be an integer 1–${limit}`);
};

// Accounts that only ever appear as members: no password opens them.
const NO_PASSWORD = 'none';

/**
 * Adds `count` new accounts to the server as members, in the order of their joining. Every third
 * holds one of the server's roles besides "@everyone", in turn (none when it has none), so that the
 * list has a group per role and the group without a role. Returns the number added.
 */
export function bulkMembers(state, { caller, serverId, count }) {
  checkCount(count, BULK_MEMBER_LIMIT);
  const server = state.memberServer(String(serverId), caller.id);
  const roles = state.roles.get(server.id).filter((r) => r.name !== '@everyone');
  for (let i = 0; i < count; i++) {
    const n = state.users.size + 1;
    const user = addUser(state, {
      username: `участник${n}`,
      discriminator: String(n % 10_000).padStart(4, '0'),
      email: `member${n}@bulk.zorvant.test`,
      passwordHash: NO_PASSWORD,
    });
    const role = roles.length && i % 3 === 0 ? [roles[(i / 3) % roles.length].id] : [];
    addMember(state, server.id, user.id, { role_ids: role });
  }
  return count;
}

/**
 * Adds `count` channels at the end of the server's order: a category heading every 25 rows, a voice
 * channel now and then, text channels otherwise. Returns the number added.
 */
export function bulkChannels(state, { caller, serverId, count }) {
  checkCount(count, BULK_CHANNEL_LIMIT);
  const server = state.memberServer(String(serverId), caller.id);
  const siblings = state.channelsOf(server.id);
  let position = siblings.length ? siblings[siblings.length - 1].position + 1 : 0;
  for (let i = 0; i < count; i++) {
    const type = i % 25 === 0 ? 'category' : i % 7 === 3 ? 'voice' : 'text';
    addChannel(state, server.id, {
      name: `${type === 'category' ? 'раздел' : 'канал'}-${i + 1}`,
      channel_type: type,
      position,
    });
    position += 1;
  }
  return count;
}
