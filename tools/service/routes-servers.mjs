// Servers, channels, roles, members, moderation, emoji, invites and discovery.
import { addChannel, addMember, addRole, addServer, CHANNEL_TYPES, PERM, removeChannel, addMessage } from './state.mjs';
import { fail, isObject, randomCode, text } from './util.mjs';

const SLUG_RE = /^[a-z0-9-]{2,32}$/;
const EMOJI_RE = /^[a-z0-9_]{2,32}$/;
const COLOR_RE = /^#[0-9a-fA-F]{6}$/;
const CODE_RE = /^[A-Za-z0-9_-]+$/;

const obj = (b) => (isObject(b) ? b : fail(400, 'Ожидается JSON-объект'));
const optUrl = (v, f) => (v === null || v === '' ? null : text(v, f, { max: 2048 }));

export function serverRoutes(router, { state, feed }) {
  const membersOf = (serverId) => [...state.members.get(serverId).keys()];

  function joinServer(server, user) {
    if (state.bans.get(server.id).has(user.id)) fail(403, 'Вы забанены на этом сервере');
    const already = state.member(server.id, user.id);
    addMember(state, server.id, user.id);
    if (!already) {
      const welcome = state.channelsOf(server.id).find((c) => c.channel_type === 'welcome');
      if (welcome) {
        const m = addMessage(state, welcome, { authorId: user.id, content: '', systemKind: 'member_join' });
        feed.publish(state.readersOf(welcome), 'message.create', { message: state.messageRecord(m) });
      }
    }
    return state.serverRecord(server);
  }

  function targetMember(serverId, userId) {
    return state.member(serverId, userId) ?? fail(404, 'Участник не найден');
  }

  function guardTarget(server, actor, targetId) {
    if (targetId === server.owner_id) fail(403, 'Нельзя применить это к владельцу сервера');
    if (targetId === actor.id) fail(400, 'Нельзя применить это к себе');
  }

  // ---- servers -------------------------------------------------------------
  router.get('/servers', ({ user }) => state.serversOf(user.id).map(state.serverRecord));
  router.post('/servers', ({ user, body }) => {
    const name = text(obj(body).name, 'name', { min: 1, max: 64 });
    const server = addServer(state, { name, ownerId: user.id });
    addChannel(state, server.id, { name: 'общий', channel_type: 'text' });
    return state.serverRecord(server);
  });
  router.get('/servers/discover', ({ user, query }) => {
    const tab = query.get('tab') ?? 'recommended';
    const q = (query.get('q') ?? '').trim().toLowerCase();
    let list = [...state.servers.values()].filter((s) => s.discoverable);
    if (q) list = list.filter((s) => `${s.name} ${s.description ?? ''} ${s.category ?? ''}`.toLowerCase().includes(q));
    const count = (s) => state.members.get(s.id).size;
    if (tab === 'recommended') list = list.filter((s) => s.featured || s.verified);
    if (tab === 'popular') list = [...list].sort((a, b) => count(b) - count(a));
    return list.map((s) => ({
      id: s.id,
      name: s.name,
      description: s.description ?? '',
      icon_url: s.icon_url,
      banner_url: s.banner_url,
      verified: s.verified,
      category: s.category,
      featured: s.featured,
      joined: Boolean(state.member(s.id, user.id)),
      member_count: count(s),
    }));
  });
  router.patch('/servers/:server', ({ user, params, body }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.MANAGE_SERVER);
    obj(body);
    if ('name' in body) server.name = text(body.name, 'name', { min: 1, max: 64 });
    if ('slug' in body) {
      const slug = body.slug === null || body.slug === '' ? null : text(body.slug, 'slug').toLowerCase();
      if (slug !== null && !SLUG_RE.test(slug)) fail(400, 'ID сервера: 2–32 латинские буквы, цифры или «-»');
      if (slug && [...state.servers.values()].some((s) => s.slug === slug && s.id !== server.id))
        fail(409, 'Этот ID уже занят');
      server.slug = slug;
    }
    if ('description' in body)
      server.description =
        body.description === null ? null : text(body.description, 'description', { max: 300 }) || null;
    for (const f of ['icon_url', 'banner_url', 'tag_icon_url']) if (f in body) server[f] = optUrl(body[f], f);
    if ('tag' in body) server.tag = body.tag === null || body.tag === '' ? null : text(body.tag, 'tag', { max: 8 });
    if ('discoverable' in body) server.discoverable = body.discoverable === true;
    if ('category' in body)
      server.category =
        body.category === null || body.category === '' ? null : text(body.category, 'category', { max: 32 });
    return state.serverRecord(server);
  });
  router.delete('/servers/:server', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    if (server.owner_id !== user.id) fail(403, 'Удалить сервер может только владелец');
    for (const c of state.channelsOf(server.id)) removeChannel(state, c.id);
    for (const [code, inv] of state.invites) if (inv.server_id === server.id) state.invites.delete(code);
    for (const k of ['servers', 'members', 'roles', 'bans', 'audit', 'emojis']) state[k].delete(server.id);
  });
  router.post('/servers/:server/join', ({ user, params }) => {
    const server = state.servers.get(params.server);
    if (!server || (!server.discoverable && !state.member(server.id, user.id))) fail(404, 'Сервер не найден');
    return joinServer(server, user);
  });

  // ---- invites ---------------------------------------------------------------
  router.post('/servers/:server/invites', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.CREATE_INVITE, 'Нет права создавать приглашения');
    let code;
    do code = randomCode(8);
    while (state.invites.has(code));
    state.invites.set(code, { code, server_id: server.id, inviter_id: user.id, created_at: state.iso(), uses: 0 });
    return { code, server_id: server.id, created_at: state.iso() };
  });
  router.post('/invites/:code/join', ({ user, params }) => {
    if (!CODE_RE.test(params.code)) fail(400, 'Некорректный код приглашения');
    const invite = state.invites.get(params.code);
    const server = invite
      ? state.servers.get(invite.server_id)
      : [...state.servers.values()].find((s) => s.slug && s.slug === params.code.toLowerCase());
    if (!server) fail(404, 'Приглашение не найдено или устарело');
    const rec = joinServer(server, user);
    if (invite) invite.uses += 1;
    return rec;
  });

  // ---- channels ------------------------------------------------------------
  router.get('/servers/:server/channels', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    return state
      .channelsOf(server.id)
      .filter((c) => state.canSeeChannel(c, user.id))
      .map(state.channelRecord);
  });
  const roleIdsOf = (serverId, v) => {
    if (v === undefined || v === null) return [];
    if (!Array.isArray(v)) fail(400, 'allowed_role_ids должен быть списком');
    const known = new Set(state.roles.get(serverId).map((r) => r.id));
    if (!v.every((id) => typeof id === 'string' && known.has(id))) fail(400, 'Неизвестная роль');
    return [...new Set(v)];
  };
  function applyChannelFields(channel, body) {
    if ('name' in body) channel.name = text(body.name, 'name', { min: 1, max: 64 });
    if ('topic' in body)
      channel.topic = body.topic === null ? null : text(body.topic, 'topic', { max: 1024, trim: false }) || null;
    if ('slowmode_seconds' in body) {
      const s = body.slowmode_seconds;
      if (!Number.isInteger(s) || s < 0 || s > 21600) fail(400, 'Медленный режим: от 0 до 21600 секунд');
      channel.slowmode_seconds = s;
    }
    if ('is_nsfw' in body) channel.is_nsfw = body.is_nsfw === true;
    if ('allowed_role_ids' in body) channel.allowed_role_ids = roleIdsOf(channel.server_id, body.allowed_role_ids);
    if ('cover_url' in body) channel.cover_url = optUrl(body.cover_url, 'cover_url');
    if ('welcome_enabled' in body) channel.welcome_enabled = body.welcome_enabled === true;
    if ('user_limit' in body) {
      const l = body.user_limit;
      if (l !== null && (!Number.isInteger(l) || l < 1 || l > 99)) fail(400, 'Лимит участников: от 1 до 99');
      channel.user_limit = l;
    }
    if ('position' in body) {
      if (!Number.isInteger(body.position) || body.position < 0) fail(400, 'position должен быть целым числом ≥ 0');
      channel.position = body.position;
    }
  }
  router.post('/servers/:server/channels', ({ user, params, body }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.MANAGE_CHANNELS, 'Нет права управлять каналами');
    obj(body);
    const type = body.channel_type ?? 'text';
    if (!CHANNEL_TYPES.includes(type)) fail(400, 'Неизвестный тип канала');
    const channel = addChannel(state, server.id, {
      name: text(body.name, 'name', { min: 1, max: 64 }),
      channel_type: type,
    });
    const { name, channel_type, ...rest } = body;
    applyChannelFields(channel, rest);
    return state.channelRecord(channel);
  });
  router.patch('/channels/:channel', ({ user, params, body }) => {
    const channel = state.readableChannel(params.channel, user.id);
    state.require(channel.server_id, user.id, PERM.MANAGE_CHANNELS, 'Нет права управлять каналами');
    applyChannelFields(channel, obj(body));
    return state.channelRecord(channel);
  });
  router.delete('/channels/:channel', ({ user, params }) => {
    const channel = state.readableChannel(params.channel, user.id);
    state.require(channel.server_id, user.id, PERM.MANAGE_CHANNELS, 'Нет права управлять каналами');
    if (channel.channel_type === 'welcome' || channel.channel_type === 'rules') fail(400, 'Этот канал нельзя удалить');
    removeChannel(state, channel.id);
  });

  // ---- roles -----------------------------------------------------------------
  router.get('/servers/:server/roles', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    return state.roles.get(server.id).map((r) => ({ ...r }));
  });
  const roleOf = (serverId, roleId) =>
    state.roles.get(serverId).find((r) => r.id === roleId) ?? fail(404, 'Роль не найдена');
  function applyRoleFields(role, body) {
    if ('name' in body) {
      const name = text(body.name, 'name', { min: 1, max: 32 });
      if (name === '@everyone' && role.name !== '@everyone') fail(400, 'Это имя зарезервировано');
      if (role.name === '@everyone' && name !== '@everyone') fail(400, 'Роль @everyone нельзя переименовать');
      role.name = name;
    }
    if ('color' in body) {
      if (body.color !== null && body.color !== '' && !COLOR_RE.test(String(body.color)))
        fail(400, 'Цвет в форме #RRGGBB');
      role.color = body.color || null;
    }
    if ('permissions' in body) {
      if (!Number.isInteger(body.permissions) || body.permissions < -2147483648 || body.permissions > 2147483647)
        fail(400, 'permissions — 32-битное целое');
      role.permissions = body.permissions;
    }
    if ('position' in body) {
      if (!Number.isInteger(body.position) || body.position < 0) fail(400, 'position должен быть целым числом ≥ 0');
      role.position = body.position;
    }
  }
  router.post('/servers/:server/roles', ({ user, params, body }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.MANAGE_ROLES, 'Нет права управлять ролями');
    obj(body);
    const role = addRole(state, server.id, { name: text(body.name ?? 'новая роль', 'name', { min: 1, max: 32 }) });
    applyRoleFields(role, { ...body, name: role.name });
    return { ...role };
  });
  router.patch('/servers/:server/roles/:role', ({ user, params, body }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.MANAGE_ROLES, 'Нет права управлять ролями');
    const role = roleOf(server.id, params.role);
    applyRoleFields(role, obj(body));
    return { ...role };
  });
  router.delete('/servers/:server/roles/:role', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.MANAGE_ROLES, 'Нет права управлять ролями');
    const role = roleOf(server.id, params.role);
    if (role.name === '@everyone') fail(400, 'Роль @everyone нельзя удалить');
    state.roles.set(
      server.id,
      state.roles.get(server.id).filter((r) => r !== role),
    );
    for (const m of state.members.get(server.id).values()) m.role_ids = m.role_ids.filter((id) => id !== role.id);
    for (const c of state.channelsOf(server.id)) c.allowed_role_ids = c.allowed_role_ids.filter((id) => id !== role.id);
  });

  // ---- members ---------------------------------------------------------------
  router.get('/servers/:server/members', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    return [...state.members.get(server.id).values()].map((m) => state.memberRecord(server.id, m));
  });
  router.get('/servers/:server/members/@me', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    const m = state.member(server.id, user.id);
    return { server_id: server.id, ...state.memberRecord(server.id, m), bio: m.bio ?? null };
  });
  router.patch('/servers/:server/members/@me', ({ user, params, body }) => {
    const server = state.memberServer(params.server, user.id);
    const m = state.member(server.id, user.id);
    obj(body);
    if ('nickname' in body)
      m.nickname = body.nickname === null || body.nickname === '' ? null : text(body.nickname, 'nickname', { max: 32 });
    if ('bio' in body) m.bio = body.bio === null ? null : text(body.bio, 'bio', { max: 190, trim: false });
  });
  router.delete('/servers/:server/members/@me', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    if (server.owner_id === user.id) fail(400, 'Владелец не может покинуть свой сервер — удалите его или передайте');
    state.members.get(server.id).delete(user.id);
  });
  router.delete('/servers/:server/members/:user', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.KICK_MEMBERS, 'Нет права исключать участников');
    guardTarget(server, user, params.user);
    targetMember(server.id, params.user);
    state.members.get(server.id).delete(params.user);
    state.addAudit(server.id, user.id, 'member.kick', params.user);
  });
  router.put('/servers/:server/members/:user/roles/:role', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.MANAGE_ROLES, 'Нет права управлять ролями');
    const m = targetMember(server.id, params.user);
    const role = roleOf(server.id, params.role);
    if (!m.role_ids.includes(role.id)) m.role_ids.push(role.id);
  });
  router.delete('/servers/:server/members/:user/roles/:role', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.MANAGE_ROLES, 'Нет права управлять ролями');
    const m = targetMember(server.id, params.user);
    const role = roleOf(server.id, params.role);
    if (role.name === '@everyone') fail(400, 'Роль @everyone нельзя снять');
    m.role_ids = m.role_ids.filter((id) => id !== role.id);
  });
  router.patch('/servers/:server/members/:user/timeout', ({ user, params, body }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.MUTE_MEMBERS, 'Нет права выдавать тайм-аут');
    guardTarget(server, user, params.user);
    const m = targetMember(server.id, params.user);
    const seconds = obj(body).timeout_seconds;
    if (!Number.isInteger(seconds) || seconds < 0 || seconds > 28 * 86400)
      fail(400, 'Длительность тайм-аута: от 0 до 28 дней');
    const reason =
      body.reason === undefined || body.reason === null ? null : text(body.reason, 'reason', { max: 512 }) || null;
    m.timeout_until = seconds === 0 ? null : state.now() + seconds * 1000;
    state.addAudit(server.id, user.id, seconds === 0 ? 'member.timeout.clear' : 'member.timeout', m.user_id, reason);
  });
  router.patch('/servers/:server/members/:user/voice-state', ({ user, params, body }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.MUTE_MEMBERS, 'Нет права управлять голосом участников');
    const m = targetMember(server.id, params.user);
    obj(body);
    for (const [field, on, off] of [
      ['server_muted', 'member.mute', 'member.unmute'],
      ['server_deafened', 'member.deafen', 'member.undeafen'],
    ]) {
      if (typeof body[field] === 'boolean' && body[field] !== m[field]) {
        m[field] = body[field];
        state.addAudit(server.id, user.id, body[field] ? on : off, m.user_id);
      }
    }
  });

  // ---- bans and audit ------------------------------------------------------
  router.get('/servers/:server/bans', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.BAN_MEMBERS, 'Нет права смотреть баны');
    return [...state.bans.get(server.id).values()].map((b) => {
      const u = state.users.get(b.user_id);
      return {
        user_id: b.user_id,
        username: u?.username ?? '',
        discriminator: u?.discriminator ?? '0000',
        reason: b.reason,
      };
    });
  });
  router.put('/servers/:server/bans/:user', ({ user, params, body }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.BAN_MEMBERS, 'Нет права банить участников');
    guardTarget(server, user, params.user);
    if (!state.users.has(params.user)) fail(404, 'Пользователь не найден');
    const reason =
      isObject(body) && typeof body.reason === 'string' && body.reason.trim() ? body.reason.trim().slice(0, 512) : null;
    state.bans.get(server.id).set(params.user, { user_id: params.user, reason, created_at: state.iso() });
    state.members.get(server.id).delete(params.user);
    state.addAudit(server.id, user.id, 'member.ban', params.user, reason);
  });
  router.delete('/servers/:server/bans/:user', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.BAN_MEMBERS, 'Нет права снимать баны');
    if (!state.bans.get(server.id).delete(params.user)) fail(404, 'Бан не найден');
    state.addAudit(server.id, user.id, 'member.unban', params.user);
  });
  router.get('/servers/:server/audit-log', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.VIEW_AUDIT_LOG, 'Нет права смотреть журнал аудита');
    return state.audit.get(server.id).map((e) => ({ ...e }));
  });

  // ---- emoji -----------------------------------------------------------------
  router.get('/servers/:server/emojis', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    return state.emojis.get(server.id).map((e) => ({ ...e }));
  });
  router.post('/servers/:server/emojis', ({ user, params, body }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.MANAGE_SERVER, 'Нет права управлять эмодзи');
    obj(body);
    const name = text(body.name, 'name').toLowerCase();
    if (!EMOJI_RE.test(name)) fail(400, 'Имя эмодзи: 2–32 латинские буквы, цифры или «_»');
    const list = state.emojis.get(server.id);
    if (list.some((e) => e.name === name)) fail(409, 'Эмодзи с таким именем уже есть');
    const emoji = {
      id: state.nextId('emj'),
      name,
      image_url: text(body.image_url, 'image_url', { min: 1, max: 2048 }),
    };
    list.push(emoji);
    return { ...emoji };
  });
  router.delete('/servers/:server/emojis/:emoji', ({ user, params }) => {
    const server = state.memberServer(params.server, user.id);
    state.require(server.id, user.id, PERM.MANAGE_SERVER, 'Нет права управлять эмодзи');
    const list = state.emojis.get(server.id);
    const i = list.findIndex((e) => e.id === params.emoji);
    if (i < 0) fail(404, 'Эмодзи не найден');
    list.splice(i, 1);
  });

  return { membersOf, joinServer };
}
