// Channel messages, pins, reactions, typing and the voice and screen tokens.
import { addMessage, markRead, PERM } from './state.mjs';
import { fail, isObject, text } from './util.mjs';
import { mintToken, SOURCES } from '../media/tokens.mjs';

const MAX_CONTENT = 4000;
const ATTACHMENT_KINDS = ['image', 'video', 'audio', 'file'];
const DEFAULT_LIMIT = 50;
const MAX_LIMIT = 100;
const DEFAULT_USER_LIMIT = 99; // a voice channel without a limit of its own

export function messageRoutes(router, { state, feed, options }) {
  const publishMessage = (op, channel, m) =>
    feed.publish(state.readersOf(channel), op, { message: state.messageRecord(m) });

  function messageIn(channel, messageId) {
    const m = state.messageIndex.get(messageId);
    if (!m || m.channel_id !== channel.id) fail(404, 'Сообщение не найдено');
    return m;
  }

  function attachmentsOf(list) {
    if (list === undefined || list === null) return [];
    if (!Array.isArray(list) || list.length > 10) fail(400, 'Вложения: список не длиннее 10');
    return list.map((a) => {
      if (!isObject(a)) fail(400, 'Некорректное вложение');
      const kind = ATTACHMENT_KINDS.includes(a.kind) ? a.kind : 'file';
      const size = Number.isInteger(a.size_bytes) && a.size_bytes >= 0 ? a.size_bytes : 0;
      return {
        id: state.nextId('att'),
        file_name: text(a.file_name, 'file_name', { min: 1, max: 255 }),
        content_type: text(a.content_type ?? 'application/octet-stream', 'content_type', { max: 255 }),
        size_bytes: size,
        storage_url: text(a.storage_url, 'storage_url', { min: 1, max: 2048 }),
        kind,
      };
    });
  }

  /** The page of a channel's history, newest first, as `before`/`after`/`limit` ask. */
  function page(list, query) {
    const raw = query.get('limit');
    const limit = raw === null ? DEFAULT_LIMIT : Number(raw);
    if (!Number.isInteger(limit) || limit < 1 || limit > MAX_LIMIT)
      fail(400, `limit — целое число от 1 до ${MAX_LIMIT}`);
    const before = query.get('before');
    const after = query.get('after');
    const indexOf = (id) => {
      const i = list.findIndex((m) => m.id === id);
      if (i < 0) fail(400, 'Сообщение для постраничной выдачи не найдено');
      return i;
    };
    let slice;
    if (before) slice = list.slice(Math.max(0, indexOf(before) - limit), indexOf(before));
    else if (after) slice = list.slice(indexOf(after) + 1, indexOf(after) + 1 + limit);
    else slice = list.slice(-limit);
    return slice.reverse();
  }

  router.get('/channels/:channel/messages', ({ user, params, query }) => {
    const channel = state.readableChannel(params.channel, user.id);
    if (!state.can(channel.server_id, user.id, PERM.READ_MESSAGE_HISTORY)) return [];
    const list = page(state.messages.get(channel.id), query);
    // Reading the newest messages counts as having read the channel.
    if (!query.get('before') && !query.get('after')) markRead(state, user.id, channel.id);
    return list.map(state.messageRecord);
  });
  router.post('/channels/:channel/read', ({ user, params }) => {
    const channel = state.readableChannel(params.channel, user.id);
    markRead(state, user.id, channel.id);
  });

  router.post('/channels/:channel/messages', ({ user, params, body }) => {
    const channel = state.readableChannel(params.channel, user.id);
    if (channel.channel_type === 'category') fail(400, 'В категорию нельзя писать');
    state.require(channel.server_id, user.id, PERM.SEND_MESSAGES, 'Нет права отправлять сообщения в этот канал');
    if (!isObject(body)) fail(400, 'Ожидается JSON-объект');
    const member = state.member(channel.server_id, user.id);
    if (member.timeout_until && member.timeout_until > state.now()) fail(403, 'Вы в тайм-ауте и пока не можете писать');

    const nonce = typeof body.client_nonce === 'string' && body.client_nonce ? body.client_nonce.slice(0, 64) : null;
    if (nonce) {
      // A repeated send (the client retrying after a lost answer) gives back the first message.
      const same = state.messages.get(channel.id).find((m) => m.nonce === nonce && m.author_id === user.id);
      if (same) return state.messageRecord(same);
    }
    const content =
      typeof body.content === 'string'
        ? body.content
        : body.content == null
          ? ''
          : fail(400, 'Поле content должно быть строкой');
    const attachments = attachmentsOf(body.attachments);
    if (content.trim() === '' && attachments.length === 0) fail(400, 'Сообщение не может быть пустым');
    if (content.length > MAX_CONTENT) fail(400, `Сообщение не длиннее ${MAX_CONTENT} символов`);
    let replyTo = null;
    if (body.reply_to_message_id !== undefined && body.reply_to_message_id !== null) {
      replyTo = messageIn(channel, String(body.reply_to_message_id)).id;
    }
    const exempt =
      state.can(channel.server_id, user.id, PERM.MANAGE_MESSAGES) ||
      state.can(channel.server_id, user.id, PERM.MANAGE_CHANNELS);
    const key = `${channel.id}:${user.id}`;
    if (channel.slowmode_seconds > 0 && !exempt) {
      const wait = (state.lastSent.get(key) ?? -Infinity) + channel.slowmode_seconds * 1000 - state.now();
      if (wait > 0) fail(429, `Медленный режим: подождите ${Math.ceil(wait / 1000)} с`);
    }
    const m = addMessage(state, channel, { authorId: user.id, content, replyTo, attachments, nonce });
    state.lastSent.set(key, state.now());
    publishMessage('message.create', channel, m);
    return state.messageRecord(m);
  });

  router.patch('/messages/:message', ({ user, params, body }) => {
    const m = state.messageIndex.get(params.message) ?? fail(404, 'Сообщение не найдено');
    const channel = state.readableChannel(m.channel_id, user.id);
    if (m.author_id !== user.id) fail(403, 'Изменить можно только своё сообщение');
    if (m.system_kind) fail(400, 'Системное сообщение нельзя изменить');
    const content = text(isObject(body) ? body.content : undefined, 'content', { max: MAX_CONTENT, trim: false });
    if (content.trim() === '' && m.attachments.length === 0) fail(400, 'Сообщение не может быть пустым');
    m.content = content;
    m.updated_at = state.iso();
    publishMessage('message.update', channel, m);
    return state.messageRecord(m);
  });

  router.delete('/messages/:message', ({ user, params }) => {
    const m = state.messageIndex.get(params.message) ?? fail(404, 'Сообщение не найдено');
    const channel = state.readableChannel(m.channel_id, user.id);
    if (m.author_id !== user.id)
      state.require(channel.server_id, user.id, PERM.MANAGE_MESSAGES, 'Нет права удалять чужие сообщения');
    const list = state.messages.get(channel.id);
    list.splice(list.indexOf(m), 1);
    state.messageIndex.delete(m.id);
    state.pins.set(
      channel.id,
      state.pins.get(channel.id).filter((p) => p.message_id !== m.id),
    );
    m.deleted_at = state.iso();
    publishMessage('message.delete', channel, m);
  });

  // ---- pins --------------------------------------------------------------------
  router.get('/channels/:channel/pins', ({ user, params }) => {
    const channel = state.readableChannel(params.channel, user.id);
    return state.pins.get(channel.id).map((p) => state.pinRecord(state.messageIndex.get(p.message_id)));
  });
  router.put('/channels/:channel/messages/:message/pin', ({ user, params }) => {
    const channel = state.readableChannel(params.channel, user.id);
    state.require(channel.server_id, user.id, PERM.MANAGE_MESSAGES, 'Нет права закреплять сообщения');
    const m = messageIn(channel, params.message);
    const pins = state.pins.get(channel.id);
    if (!pins.some((p) => p.message_id === m.id)) {
      if (pins.length >= 50) fail(400, 'В канале уже 50 закреплённых сообщений');
      pins.unshift({ message_id: m.id, pinned_at: state.iso() });
      feed.publish(state.readersOf(channel), 'message.pin', { pinned_message: state.pinRecord(m) });
    }
    return state.pinRecord(m);
  });
  router.delete('/channels/:channel/messages/:message/pin', ({ user, params }) => {
    const channel = state.readableChannel(params.channel, user.id);
    state.require(channel.server_id, user.id, PERM.MANAGE_MESSAGES, 'Нет права откреплять сообщения');
    const m = messageIn(channel, params.message);
    const pins = state.pins.get(channel.id);
    if (!pins.some((p) => p.message_id === m.id)) fail(404, 'Сообщение не закреплено');
    state.pins.set(
      channel.id,
      pins.filter((p) => p.message_id !== m.id),
    );
    feed.publish(state.readersOf(channel), 'message.unpin', { channel_id: channel.id, message_id: m.id });
  });

  // ---- reactions -------------------------------------------------------------
  const ALL = '_';
  function reactionTarget(user, params) {
    const channel = state.readableChannel(params.channel, user.id);
    return { channel, m: messageIn(channel, params.message) };
  }
  const emojiOf = (raw) => {
    if (!raw || raw.length > 64) fail(400, 'Некорректная реакция');
    return raw;
  };
  router.get('/channels/:channel/messages/:message/reactions/:emoji', ({ user, params }) => {
    const { m } = reactionTarget(user, params);
    const all = state.reactionSummaries(m, user.id);
    return params.emoji === ALL ? all : all.filter((r) => r.emoji_name === params.emoji);
  });
  router.get('/channels/:channel/messages/:message/reactions/:emoji/users', ({ user, params }) => {
    const { m } = reactionTarget(user, params);
    return [...(m.reactions.get(params.emoji) ?? [])].map((id) => {
      const u = state.users.get(id);
      return { id, username: u?.username ?? '', discriminator: u?.discriminator ?? '0000' };
    });
  });
  router.put('/channels/:channel/messages/:message/reactions/:emoji', ({ user, params }) => {
    const { m } = reactionTarget(user, params);
    const emoji = emojiOf(params.emoji);
    if (emoji === ALL) fail(400, 'Некорректная реакция');
    if (!m.reactions.has(emoji)) {
      if (m.reactions.size >= 20) fail(400, 'На сообщении уже 20 разных реакций');
      m.reactions.set(emoji, new Set());
    }
    m.reactions.get(emoji).add(user.id);
    return state.reactionSummaries(m, user.id);
  });
  router.delete('/channels/:channel/messages/:message/reactions/:emoji', ({ user, params }) => {
    const { m } = reactionTarget(user, params);
    const set = m.reactions.get(params.emoji);
    if (set) {
      set.delete(user.id);
      if (set.size === 0) m.reactions.delete(params.emoji);
    }
    return state.reactionSummaries(m, user.id);
  });

  // ---- typing, search, voice -------------------------------------------------
  router.post('/channels/:channel/typing', ({ user, params }) => {
    const channel = state.readableChannel(params.channel, user.id);
    const readers = state.readersOf(channel).filter((id) => id !== user.id);
    feed.publish(readers, 'typing.start', { channel_id: channel.id, user_id: user.id, username: user.username });
  });
  router.get('/channels/:channel/messages/search', ({ user, params, query }) => {
    const channel = state.readableChannel(params.channel, user.id);
    const q = (query.get('q') ?? '').trim().toLowerCase();
    if (!q) return [];
    return state.messages
      .get(channel.id)
      .filter((m) => m.content.toLowerCase().includes(q))
      .slice(-25)
      .reverse()
      .map(state.messageRecord);
  });
  // The room of a voice channel is named by its id; the address names the room too, so the media
  // server refuses a token of another channel. A native screen share joins as `<user id>:screen`.
  async function mediaToken(user, params, kind) {
    const channel = state.readableChannel(params.channel, user.id);
    if (channel.channel_type !== 'voice') fail(400, 'Это не голосовой канал');
    state.require(channel.server_id, user.id, PERM.CONNECT, 'Нет права подключаться к этому каналу');
    const { media } = options;
    if (kind === 'voice') {
      const limit = channel.user_limit ?? DEFAULT_USER_LIMIT;
      const others = media
        .occupants(channel.id)
        .filter((identity) => identity !== user.id && !identity.endsWith(':screen'));
      if (others.length >= limit) fail(403, `Канал заполнен: лимит ${limit} участников`);
    }
    const token = await mintToken(media.credentials, {
      room: channel.id,
      identity: kind === 'screen' ? `${user.id}:screen` : user.id,
      name: kind === 'screen' ? `${user.username} (экран)` : user.username,
      ttlSeconds: media.ttlSeconds,
      sources: SOURCES[kind],
      canSubscribe: kind === 'voice',
    });
    return { url: `${media.url}/room/${encodeURIComponent(channel.id)}`, token };
  }
  router.post('/channels/:channel/voice-token', ({ user, params }) => mediaToken(user, params, 'voice'));
  router.post('/channels/:channel/screen-token', async ({ user, params }) => ({
    ...(await mediaToken(user, params, 'screen')),
    max_height: 1080,
    max_fps: 30,
  }));
}
