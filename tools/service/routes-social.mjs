// Friends, blocks, conversations, the look catalogue, support, and the public odds and ends.
import { digest, fail, isObject, randomToken, text } from './util.mjs';

const TAG_RE = /^(.+)#(\d{1,4})$/;
const SUPPORT_CATEGORIES = ['general', 'account', 'billing', 'moderation', 'security', 'legal'];
const COSMETIC_FIELDS = {
  avatar_frame: 'avatar_frame_url',
  nameplate: 'profile_background_url',
  banner: 'banner_url',
  profile_frame: 'profile_frame_url',
};

export function socialRoutes(router, { state, feed, catalogue }) {
  const friendList = (userId) =>
    [...(state.friends.get(userId) ?? [])].map((id) => state.friendRecord(state.users.get(id)));
  const requestsOf = (userId) =>
    [...state.friendRequests.values()]
      .filter((r) => r.requester_id === userId || r.recipient_id === userId)
      .reverse()
      .map(state.friendRequestRecord);
  const blockList = (userId) =>
    [...(state.blocks.get(userId) ?? [])].map((id) => {
      const u = state.users.get(id);
      return { id: u.id, username: u.username, discriminator: u.discriminator };
    });
  const blocked = (a, b) => state.blocks.get(a)?.has(b) || state.blocks.get(b)?.has(a);
  const removeRequestsBetween = (a, b) => {
    for (const [id, r] of state.friendRequests) {
      if ((r.requester_id === a && r.recipient_id === b) || (r.requester_id === b && r.recipient_id === a))
        state.friendRequests.delete(id);
    }
  };

  // ---- friends -----------------------------------------------------------------
  router.get('/users/@me/friends', ({ user }) => friendList(user.id));
  router.get('/users/@me/friends/online', ({ user }) =>
    [...(state.friends.get(user.id) ?? [])].filter(
      (id) => feed.online(id) && state.users.get(id).presence.status !== 'offline',
    ),
  );
  router.get('/users/@me/friend-requests', ({ user }) => requestsOf(user.id));
  router.post('/users/@me/friend-requests', ({ user, body }) => {
    if (!isObject(body)) fail(400, 'Ожидается JSON-объект');
    let target;
    if (typeof body.user_id === 'string') target = state.users.get(body.user_id);
    else if (typeof body.username === 'string') {
      const m = TAG_RE.exec(body.username.trim());
      if (!m) fail(400, 'Укажите тег в формате имя#0000');
      target = state.userByTag(m[1].trim(), m[2].padStart(4, '0'));
    } else if (typeof body.email === 'string') target = state.userByEmail(body.email);
    else fail(400, 'Укажите тег, e-mail или id пользователя');
    if (!target || !target.verified) fail(404, 'Пользователь не найден');
    if (target.id === user.id) fail(400, 'Нельзя добавить в друзья себя');
    if (state.areFriends(user.id, target.id)) fail(409, 'Вы уже друзья');
    if (blocked(user.id, target.id)) fail(403, 'Нельзя отправить заявку этому пользователю');
    const existing = [...state.friendRequests.values()].find(
      (r) =>
        (r.requester_id === user.id && r.recipient_id === target.id) ||
        (r.requester_id === target.id && r.recipient_id === user.id),
    );
    if (existing?.requester_id === user.id) fail(409, 'Заявка уже отправлена');
    if (existing) fail(409, 'Этот пользователь уже отправил вам заявку — примите её');
    const r = { id: state.nextId('frq'), requester_id: user.id, recipient_id: target.id, created_at: state.iso() };
    state.friendRequests.set(r.id, r);
    feed.publish([target.id], 'friend.request', {
      request_id: r.id,
      from_user_id: user.id,
      from_username: user.username,
      from_discriminator: user.discriminator,
    });
    return state.friendRequestRecord(r);
  });
  router.post('/users/@me/friend-requests/:request/accept', ({ user, params }) => {
    const r = state.friendRequests.get(params.request);
    if (!r || r.recipient_id !== user.id) fail(404, 'Заявка не найдена');
    state.friendRequests.delete(r.id);
    state.makeFriends(r.requester_id, r.recipient_id);
    return friendList(user.id);
  });
  router.delete('/users/@me/friend-requests/:request', ({ user, params }) => {
    const r = state.friendRequests.get(params.request);
    if (!r || (r.recipient_id !== user.id && r.requester_id !== user.id)) fail(404, 'Заявка не найдена');
    state.friendRequests.delete(r.id);
    return requestsOf(user.id);
  });
  router.delete('/users/@me/friends/:user', ({ user, params }) => {
    state.friends.get(user.id)?.delete(params.user);
    state.friends.get(params.user)?.delete(user.id);
    return friendList(user.id);
  });

  // ---- blocks ------------------------------------------------------------------
  router.get('/users/@me/blocks', ({ user }) => blockList(user.id));
  router.post('/users/@me/blocks/:user', ({ user, params }) => {
    if (!state.users.has(params.user)) fail(404, 'Пользователь не найден');
    if (params.user === user.id) fail(400, 'Нельзя заблокировать себя');
    if (!state.blocks.has(user.id)) state.blocks.set(user.id, new Set());
    state.blocks.get(user.id).add(params.user);
    state.friends.get(user.id)?.delete(params.user);
    state.friends.get(params.user)?.delete(user.id);
    removeRequestsBetween(user.id, params.user);
    return blockList(user.id);
  });
  router.delete('/users/@me/blocks/:user', ({ user, params }) => {
    state.blocks.get(user.id)?.delete(params.user);
    return blockList(user.id);
  });

  // ---- conversations -----------------------------------------------------------
  const dmsOf = (userId) =>
    [...state.dms.values()].filter((d) => d.member_ids.includes(userId)).sort((a, b) => b.last_at - a.last_at);
  const dmFor = (user, id) => {
    const dm = state.dms.get(id);
    if (!dm || !dm.member_ids.includes(user.id)) fail(404, 'Беседа не найдена');
    return dm;
  };
  const dmMessage = (m) => ({
    id: m.id,
    conversation_id: m.conversation_id,
    author_id: m.author_id,
    content: m.content,
    created_at: m.created_at,
  });
  router.get('/users/@me/dms', ({ user }) => dmsOf(user.id).map((d) => state.dmRecord(d, user.id)));
  router.post('/users/@me/dms', ({ user, body }) => {
    const friendId = isObject(body) ? body.friend_id : undefined;
    if (typeof friendId !== 'string' || !state.users.has(friendId)) fail(404, 'Пользователь не найден');
    if (!state.areFriends(user.id, friendId)) fail(403, 'Написать можно только другу');
    let dm = [...state.dms.values()].find(
      (d) => d.kind === 'dm' && d.member_ids.includes(user.id) && d.member_ids.includes(friendId),
    );
    if (!dm) {
      dm = {
        id: state.nextId('dm'),
        kind: 'dm',
        name: null,
        member_ids: [user.id, friendId],
        created_at: state.iso(),
        last_at: state.now(),
        messages: [],
      };
      state.dms.set(dm.id, dm);
    }
    return state.dmRecord(dm, user.id);
  });
  router.post('/users/@me/group-dms', ({ user, body }) => {
    if (!isObject(body)) fail(400, 'Ожидается JSON-объект');
    const name = text(body.name, 'name', { min: 1, max: 64 });
    if (!Array.isArray(body.member_ids) || body.member_ids.length === 0 || body.member_ids.length > 9)
      fail(400, 'Выберите от 1 до 9 друзей');
    const ids = [...new Set(body.member_ids.map(String))].filter((id) => id !== user.id);
    if (!ids.every((id) => state.areFriends(user.id, id))) fail(403, 'В группу можно позвать только друзей');
    const dm = {
      id: state.nextId('dm'),
      kind: 'group',
      name,
      member_ids: [user.id, ...ids],
      created_at: state.iso(),
      last_at: state.now(),
      messages: [],
    };
    state.dms.set(dm.id, dm);
    return state.dmRecord(dm, user.id);
  });
  router.get('/users/@me/dms/:conversation/messages', ({ user, params }) => {
    const dm = dmFor(user, params.conversation);
    return dm.messages.slice(-100).reverse().map(dmMessage);
  });
  router.post('/users/@me/dms/:conversation/messages', ({ user, params, body }) => {
    const dm = dmFor(user, params.conversation);
    if (!isObject(body)) fail(400, 'Ожидается JSON-объект');
    if (dm.kind === 'dm') {
      const other = dm.member_ids.find((id) => id !== user.id);
      if (other && blocked(user.id, other)) fail(403, 'Нельзя написать этому пользователю');
    }
    const nonce = typeof body.client_nonce === 'string' ? body.client_nonce.slice(0, 64) : null;
    const same = nonce && dm.messages.find((m) => m.nonce === nonce && m.author_id === user.id);
    if (same) return dmMessage(same);
    const content = text(body.content, 'content', { min: 1, max: 2000 });
    const m = {
      id: state.nextId('dmm'),
      conversation_id: dm.id,
      author_id: user.id,
      content,
      created_at: state.iso(),
      nonce,
    };
    dm.messages.push(m);
    dm.last_at = state.now();
    return dmMessage(m);
  });

  // ---- looks ---------------------------------------------------------------------
  router.get('/cosmetics', () => catalogue.cosmetics.map((c) => ({ ...c })));
  router.post('/cosmetics/:cosmetic/apply', ({ user, params }) => {
    const c = catalogue.cosmetics.find((x) => x.id === params.cosmetic) ?? fail(404, 'Предмет не найден');
    user[COSMETIC_FIELDS[c.kind]] = state.baseUrl + c.image_url;
  });
  router.get('/stickers/packs', () =>
    catalogue.stickerPacks.map((p) => ({ ...p, stickers: p.stickers.map((s) => ({ ...s })) })),
  );

  // ---- public ----------------------------------------------------------------------
  router.get(
    '/client/bootstrap',
    () => ({
      announcements: catalogue.announcements.map((a) => ({ ...a })),
      feature_flags: { ...catalogue.featureFlags },
      sounds: [],
    }),
    { auth: false },
  );
  router.get(
    '/site/ads',
    ({ query }) => catalogue.ads.filter((a) => a.placement === query.get('placement')).map(({ placement, ...a }) => a),
    { auth: false },
  );
  router.get(
    '/games/lookup',
    ({ query }) => {
      const name = (query.get('name') ?? '').trim().toLowerCase();
      const game = catalogue.games.find((g) => g.name.toLowerCase() === name) ?? fail(404, 'Игра не найдена');
      return { name: game.name, cover_url: state.baseUrl + game.cover_path };
    },
    { auth: false },
  );

  // ---- support ---------------------------------------------------------------------
  // The public token is the ticket's only key, so it is kept as a digest like the session tokens.
  const ticketOf = (token) => state.tickets.get(digest(token)) ?? fail(404, 'Обращение не найдено');
  const thread = (t, token) => ({
    ticket: {
      public_token: token,
      status: t.status,
      subject: t.subject,
      category: t.category,
      created_at: t.created_at,
    },
    messages: t.messages.map((m) => ({ ...m })),
  });
  router.post(
    '/support/tickets',
    ({ body }) => {
      if (!isObject(body)) fail(400, 'Ожидается JSON-объект');
      const email = text(body.email, 'email', { min: 3, max: 254 });
      if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email)) fail(400, 'Некорректный e-mail');
      const category = SUPPORT_CATEGORIES.includes(body.category)
        ? body.category
        : fail(400, 'Неизвестная категория обращения');
      const t = {
        email,
        name: text(body.name ?? '', 'name', { max: 64 }),
        category,
        subject: text(body.subject, 'subject', { min: 1, max: 120 }),
        status: 'open',
        created_at: state.iso(),
        messages: [],
      };
      t.messages.push({
        id: state.nextId('sup'),
        author_kind: 'user',
        body: text(body.message, 'message', { min: 1, max: 4000 }),
        created_at: state.iso(),
      });
      t.messages.push({
        id: state.nextId('sup'),
        author_kind: 'staff',
        body: 'Спасибо за обращение! Мы ответим в течение суток.',
        created_at: state.iso(),
      });
      const token = randomToken(24);
      state.tickets.set(digest(token), t);
      return thread(t, token);
    },
    { auth: false },
  );
  router.get('/support/tickets/:token', ({ params }) => thread(ticketOf(params.token), params.token), { auth: false });
  router.post(
    '/support/tickets/:token/messages',
    ({ params, body }) => {
      const t = ticketOf(params.token);
      if (t.status === 'closed') fail(400, 'Обращение закрыто');
      t.messages.push({
        id: state.nextId('sup'),
        author_kind: 'user',
        body: text(isObject(body) ? body.message : undefined, 'message', { min: 1, max: 4000 }),
        created_at: state.iso(),
      });
      return thread(t, params.token);
    },
    { auth: false },
  );
}
