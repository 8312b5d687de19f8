// The in-memory world of the stand-in service and the rules every route shares:
// identities, membership, permissions, and the records as the client reads them.
import { fail } from './util.mjs';

export const PERM = {
  READ_MESSAGES: 1,
  READ_MESSAGE_HISTORY: 2,
  SEND_MESSAGES: 4,
  CREATE_INVITE: 8,
  CONNECT: 16,
  SPEAK: 32,
  MANAGE_SERVER: 64,
  MANAGE_CHANNELS: 128,
  MANAGE_ROLES: 256,
  MANAGE_MESSAGES: 512,
  KICK_MEMBERS: 1024,
  BAN_MEMBERS: 2048,
  MUTE_MEMBERS: 4096,
  VIEW_AUDIT_LOG: 8192,
  ADMINISTRATOR: 1073741824,
};

export const EVERYONE_PERMISSIONS =
  PERM.READ_MESSAGES | PERM.READ_MESSAGE_HISTORY | PERM.SEND_MESSAGES | PERM.CREATE_INVITE | PERM.CONNECT | PERM.SPEAK;

export const CHANNEL_TYPES = ['text', 'voice', 'category', 'welcome', 'rules'];

export function createState({ baseUrl, now = () => Date.now() }) {
  let counter = 0;
  const state = {
    baseUrl,
    now,
    nextId(prefix) {
      counter += 1;
      return `${prefix}_${counter}`;
    },
    iso(ms = now()) {
      return new Date(ms).toISOString();
    },

    users: new Map(),
    sessions: new Map(),
    refreshIndex: new Map(), // digest(refresh token) -> session id
    accessIndex: new Map(), // digest(access token) -> { sessionId, userId, expiresAt }
    servers: new Map(),
    members: new Map(), // server id -> Map(user id -> member)
    roles: new Map(), // server id -> [role]
    channels: new Map(),
    messages: new Map(), // channel id -> [message], oldest first
    messageIndex: new Map(),
    pins: new Map(), // channel id -> [{ message_id, pinned_at }], newest first
    invites: new Map(),
    bans: new Map(), // server id -> Map(user id -> ban)
    audit: new Map(), // server id -> [entry], newest first
    emojis: new Map(), // server id -> [emoji]
    mentions: new Map(), // user id -> Map(channel id -> count)
    lastSent: new Map(), // `${channel}:${user}` -> ms, for slow mode
    friends: new Map(), // user id -> Set(user id)
    friendRequests: new Map(),
    blocks: new Map(), // user id -> Set(user id)
    dms: new Map(),
    uploads: new Map(),
    tickets: new Map(), // digest(public token) -> ticket
    mail: new Map(), // lower-cased e-mail -> [{ kind, code, sent_at }]
    manifest: null,
    updatePackages: new Map(),

    // ---- users -------------------------------------------------------------
    userByEmail(email) {
      const key = String(email ?? '')
        .trim()
        .toLowerCase();
      for (const u of state.users.values()) if (u.emailLower === key) return u;
      return undefined;
    },
    userByTag(username, discriminator) {
      for (const u of state.users.values()) {
        if (u.username.toLowerCase() === username.toLowerCase() && u.discriminator === discriminator) return u;
      }
      return undefined;
    },
    freeDiscriminator(username) {
      const taken = new Set(
        [...state.users.values()]
          .filter((u) => u.username.toLowerCase() === username.toLowerCase())
          .map((u) => u.discriminator),
      );
      // Start from a point that depends on the name, so tags differ from one person to the next.
      let start = 0;
      for (const ch of username.toLowerCase()) start = (start * 31 + ch.codePointAt(0)) % 10000;
      for (let i = 1; i < 10000; i++) {
        const d = String((start + i * 7919) % 10000).padStart(4, '0');
        if (!taken.has(d) && d !== '0000') return d;
      }
      fail(409, 'Это имя пользователя занято');
    },
    sendMail(email, kind, code) {
      const key = email.toLowerCase();
      const box = state.mail.get(key) ?? [];
      box.push({ kind, code, sent_at: state.iso() });
      state.mail.set(key, box);
    },

    // ---- servers and access -----------------------------------------------
    server(id) {
      return state.servers.get(id) ?? fail(404, 'Сервер не найден');
    },
    member(serverId, userId) {
      return state.members.get(serverId)?.get(userId);
    },
    /** The server, for a member only; others learn nothing about it. */
    memberServer(serverId, userId) {
      const server = state.servers.get(serverId);
      if (!server || !state.member(serverId, userId)) fail(404, 'Сервер не найден');
      return server;
    },
    serversOf(userId) {
      const list = [];
      for (const [serverId, members] of state.members) {
        const m = members.get(userId);
        if (m && state.servers.has(serverId)) list.push([m.joined_seq, state.servers.get(serverId)]);
      }
      return list.sort((a, b) => a[0] - b[0]).map((x) => x[1]);
    },
    everyoneRole(serverId) {
      return state.roles.get(serverId).find((r) => r.name === '@everyone');
    },
    permissions(serverId, userId) {
      const server = state.servers.get(serverId);
      if (!server) return 0;
      if (server.owner_id === userId) return -1;
      const m = state.member(serverId, userId);
      if (!m) return 0;
      let bits = 0;
      for (const role of state.roles.get(serverId)) {
        if (role.name === '@everyone' || m.role_ids.includes(role.id)) bits |= role.permissions;
      }
      return bits;
    },
    can(serverId, userId, bit) {
      const p = state.permissions(serverId, userId);
      return (p & PERM.ADMINISTRATOR) !== 0 || (p & bit) !== 0;
    },
    require(serverId, userId, bit, message = 'Недостаточно прав') {
      if (!state.can(serverId, userId, bit)) fail(403, message);
    },
    canSeeChannel(channel, userId) {
      const server = state.servers.get(channel.server_id);
      const m = state.member(channel.server_id, userId);
      if (!server || !m) return false;
      if (server.owner_id === userId || state.can(channel.server_id, userId, PERM.ADMINISTRATOR)) return true;
      if (!state.can(channel.server_id, userId, PERM.READ_MESSAGES)) return false;
      if (channel.allowed_role_ids.length > 0 && !channel.allowed_role_ids.some((r) => m.role_ids.includes(r)))
        return false;
      // A private channel inside a private category follows the category too.
      const cat = state.categoryOf(channel);
      if (cat && cat.allowed_role_ids.length > 0 && !cat.allowed_role_ids.some((r) => m.role_ids.includes(r)))
        return false;
      return true;
    },
    categoryOf(channel) {
      if (channel.channel_type === 'category') return undefined;
      let cat;
      for (const c of state.channelsOf(channel.server_id)) {
        if (c.id === channel.id) return cat;
        if (c.channel_type === 'category') cat = c;
      }
      return undefined;
    },
    /** The channel, for a reader only; a channel the user may not see answers like a missing one to outsiders. */
    readableChannel(channelId, userId) {
      const channel = state.channels.get(channelId);
      if (!channel || !state.member(channel.server_id, userId)) fail(404, 'Канал не найден');
      if (!state.canSeeChannel(channel, userId)) fail(403, 'Нет доступа к этому каналу');
      return channel;
    },
    channelsOf(serverId) {
      return [...state.channels.values()]
        .filter((c) => c.server_id === serverId)
        .sort((a, b) => a.position - b.position || a.seq - b.seq);
    },
    readersOf(channel) {
      const members = state.members.get(channel.server_id);
      return members ? [...members.keys()].filter((u) => state.canSeeChannel(channel, u)) : [];
    },
    addAudit(serverId, actorId, action, targetUserId = null, reason = null) {
      const list = state.audit.get(serverId) ?? [];
      list.unshift({
        id: state.nextId('aud'),
        actor_id: actorId,
        action,
        target_user_id: targetUserId,
        reason: reason ?? null,
        created_at: state.iso(),
      });
      state.audit.set(serverId, list);
    },
    sharesServer(a, b) {
      for (const members of state.members.values()) if (members.has(a) && members.has(b)) return true;
      return false;
    },
    /** Everyone who sees a user's presence: friends and co-members. */
    watchersOf(userId) {
      const out = new Set([userId, ...(state.friends.get(userId) ?? [])]);
      for (const members of state.members.values()) if (members.has(userId)) for (const u of members.keys()) out.add(u);
      return [...out];
    },
    areFriends(a, b) {
      return state.friends.get(a)?.has(b) ?? false;
    },
    makeFriends(a, b) {
      if (!state.friends.has(a)) state.friends.set(a, new Set());
      if (!state.friends.has(b)) state.friends.set(b, new Set());
      state.friends.get(a).add(b);
      state.friends.get(b).add(a);
    },

    // ---- records -----------------------------------------------------------
    userRecord(u, { self = false } = {}) {
      const rec = {
        id: u.id,
        username: u.username,
        discriminator: u.discriminator,
        verified: u.verified,
        bio: u.bio,
        avatar_url: u.avatar_url,
        avatar_frame_url: u.avatar_frame_url,
        banner_url: u.banner_url,
        profile_frame_url: u.profile_frame_url,
        profile_background_url: u.profile_background_url,
        server_tag: u.server_tag,
        server_tag_icon_url: u.server_tag_icon_url,
        server_tag_id: u.server_tag_id,
        created_at: u.created_at,
        server_count: state.serversOf(u.id).length,
      };
      // The e-mail is the account's private detail: only its owner sees it.
      if (self) rec.email = u.email;
      return rec;
    },
    lookFields(u) {
      return {
        avatar_url: u.avatar_url,
        avatar_frame_url: u.avatar_frame_url,
        profile_background_url: u.profile_background_url,
        server_tag: u.server_tag,
        server_tag_icon_url: u.server_tag_icon_url,
        server_tag_id: u.server_tag_id,
      };
    },
    serverRecord(s) {
      const { seq, featured, created_at, ...rec } = s;
      return { ...rec };
    },
    channelRecord(c) {
      const { seq, ...rec } = c;
      return { ...rec, allowed_role_ids: [...c.allowed_role_ids] };
    },
    memberRecord(serverId, m) {
      const u = state.users.get(m.user_id);
      return {
        user_id: u.id,
        username: u.username,
        discriminator: u.discriminator,
        nickname: m.nickname,
        ...state.lookFields(u),
        role_ids: [...m.role_ids],
        verified: u.verified,
        server_muted: m.server_muted,
        server_deafened: m.server_deafened,
        timeout_until: m.timeout_until ? state.iso(m.timeout_until) : null,
        joined_at: m.joined_at,
      };
    },
    messageRecord(m) {
      return {
        id: m.id,
        channel_id: m.channel_id,
        author_id: m.author_id,
        reply_to_message_id: m.reply_to_message_id,
        content: m.content,
        system_kind: m.system_kind,
        attachments: m.attachments.map((a) => ({ ...a })),
        created_at: m.created_at,
        updated_at: m.updated_at,
        deleted_at: m.deleted_at,
      };
    },
    pinRecord(m) {
      return {
        message_id: m.id,
        channel_id: m.channel_id,
        author_id: m.author_id,
        reply_to_message_id: m.reply_to_message_id,
        content: m.content,
        created_at: m.created_at,
        updated_at: m.updated_at,
      };
    },
    reactionSummaries(m, viewerId) {
      return [...m.reactions].map(([emoji_name, users]) => ({
        emoji_name,
        count: users.size,
        reacted_by_me: users.has(viewerId),
      }));
    },
    friendRecord(u) {
      return { id: u.id, username: u.username, discriminator: u.discriminator, ...state.lookFields(u) };
    },
    friendRequestRecord(r) {
      const a = state.users.get(r.requester_id);
      const b = state.users.get(r.recipient_id);
      return {
        id: r.id,
        requester_id: a.id,
        requester_username: a.username,
        requester_discriminator: a.discriminator,
        recipient_id: b.id,
        recipient_username: b.username,
        recipient_discriminator: b.discriminator,
        created_at: r.created_at,
      };
    },
    dmRecord(dm, viewerId) {
      const rec = {
        id: dm.id,
        kind: dm.kind,
        name: dm.name,
        member_ids: [...dm.member_ids],
        created_at: dm.created_at,
      };
      if (dm.kind !== 'group') {
        const other = state.users.get(dm.member_ids.find((id) => id !== viewerId) ?? viewerId);
        const look = state.lookFields(other);
        Object.assign(rec, {
          friend_id: other.id,
          friend_username: other.username,
          friend_discriminator: other.discriminator,
          friend_avatar_url: look.avatar_url,
          friend_avatar_frame_url: look.avatar_frame_url,
          friend_profile_background_url: look.profile_background_url,
          friend_server_tag: look.server_tag,
          friend_server_tag_icon_url: look.server_tag_icon_url,
          friend_server_tag_id: look.server_tag_id,
        });
      }
      return rec;
    },
  };
  return state;
}

// ---- mutations shared by the seed and the routes ---------------------------

export function addUser(state, fields) {
  const id = fields.id ?? state.nextId('usr');
  const u = {
    id,
    username: fields.username,
    discriminator: fields.discriminator ?? state.freeDiscriminator(fields.username),
    email: fields.email,
    emailLower: fields.email.toLowerCase(),
    passwordHash: fields.passwordHash,
    verified: fields.verified ?? false,
    bio: fields.bio ?? null,
    avatar_url: fields.avatar_url ?? null,
    avatar_frame_url: null,
    banner_url: null,
    profile_frame_url: null,
    profile_background_url: null,
    server_tag: null,
    server_tag_icon_url: null,
    server_tag_id: null,
    created_at: fields.created_at ?? state.iso(),
    totpSecret: fields.totpSecret ?? null,
    recoveryCodes: new Set(fields.recoveryCodes ?? []), // digests
    pendingVerify: null,
    pendingReset: null,
    presence: { status: fields.status ?? 'offline', activity_name: null, streaming: false },
  };
  state.users.set(id, u);
  return u;
}

let joinSeq = 0;

export function addMember(state, serverId, userId, { role_ids = [], nickname = null } = {}) {
  const members = state.members.get(serverId);
  if (members.has(userId)) return members.get(userId);
  const m = {
    user_id: userId,
    nickname,
    role_ids: [state.everyoneRole(serverId).id, ...role_ids],
    joined_at: state.iso(),
    joined_seq: ++joinSeq,
    timeout_until: null,
    server_muted: false,
    server_deafened: false,
  };
  members.set(userId, m);
  return m;
}

export function addServer(state, { name, ownerId, ...rest }) {
  const id = rest.id ?? state.nextId('srv');
  const server = {
    id,
    name,
    slug: rest.slug ?? null,
    description: rest.description ?? null,
    icon_url: rest.icon_url ?? null,
    banner_url: rest.banner_url ?? null,
    owner_id: ownerId,
    verified: rest.verified ?? false,
    discoverable: rest.discoverable ?? false,
    category: rest.category ?? null,
    tag: rest.tag ?? null,
    tag_icon_url: rest.tag_icon_url ?? null,
    featured: rest.featured ?? false,
    created_at: state.iso(),
  };
  state.servers.set(id, server);
  state.members.set(id, new Map());
  state.roles.set(id, [
    { id: state.nextId('rol'), name: '@everyone', color: null, position: 0, permissions: EVERYONE_PERMISSIONS },
  ]);
  state.bans.set(id, new Map());
  state.audit.set(id, []);
  state.emojis.set(id, []);
  addMember(state, id, ownerId);
  return server;
}

export function addRole(state, serverId, { name, color = null, permissions = 0, position }) {
  const roles = state.roles.get(serverId);
  const role = {
    id: state.nextId('rol'),
    name,
    color,
    position: position ?? Math.max(0, ...roles.map((r) => r.position)) + 1,
    permissions,
  };
  roles.push(role);
  return role;
}

let channelSeq = 0;

export function addChannel(state, serverId, fields) {
  const siblings = state.channelsOf(serverId);
  const c = {
    id: state.nextId('chn'),
    server_id: serverId,
    name: fields.name,
    channel_type: fields.channel_type ?? 'text',
    position: fields.position ?? (siblings.length ? Math.max(...siblings.map((s) => s.position)) + 1 : 0),
    topic: fields.topic ?? null,
    slowmode_seconds: fields.slowmode_seconds ?? 0,
    is_nsfw: fields.is_nsfw ?? false,
    allowed_role_ids: fields.allowed_role_ids ?? [],
    cover_url: fields.cover_url ?? null,
    welcome_enabled: fields.welcome_enabled ?? fields.channel_type === 'welcome',
    user_limit: fields.user_limit ?? null,
    seq: ++channelSeq,
  };
  state.channels.set(c.id, c);
  state.messages.set(c.id, []);
  state.pins.set(c.id, []);
  return c;
}

export function removeChannel(state, channelId) {
  for (const m of state.messages.get(channelId) ?? []) state.messageIndex.delete(m.id);
  state.channels.delete(channelId);
  state.messages.delete(channelId);
  state.pins.delete(channelId);
  for (const counts of state.mentions.values()) counts.delete(channelId);
}

/** Who a message mentions among the channel's readers (the author never counts). */
export function mentionedUsers(state, channel, content, authorId) {
  const lower = content.toLowerCase();
  const mass = /(^|[^\w])@(everyone|here)\b/.test(lower);
  const userIds = new Set([...lower.matchAll(/<@([\w-]+)>/g)].map((x) => x[1]));
  const roleIds = new Set([...lower.matchAll(/<@&([\w-]+)>/g)].map((x) => x[1]));
  const out = [];
  for (const readerId of state.readersOf(channel)) {
    if (readerId === authorId) continue;
    const m = state.member(channel.server_id, readerId);
    if (mass || userIds.has(readerId.toLowerCase()) || m.role_ids.some((r) => roleIds.has(r.toLowerCase())))
      out.push(readerId);
  }
  return out;
}

export function addMessage(
  state,
  channel,
  { authorId, content, replyTo = null, attachments = [], systemKind = null, createdAt, nonce = null },
) {
  const m = {
    id: state.nextId('msg'),
    channel_id: channel.id,
    author_id: authorId,
    reply_to_message_id: replyTo,
    content,
    system_kind: systemKind,
    attachments,
    created_at: createdAt ?? state.iso(),
    updated_at: null,
    deleted_at: null,
    nonce,
    reactions: new Map(), // emoji -> Set(user id), in the order first used
  };
  state.messages.get(channel.id).push(m);
  state.messageIndex.set(m.id, m);
  for (const userId of mentionedUsers(state, channel, content, authorId)) {
    if (!state.mentions.has(userId)) state.mentions.set(userId, new Map());
    const counts = state.mentions.get(userId);
    counts.set(channel.id, (counts.get(channel.id) ?? 0) + 1);
  }
  return m;
}

export function markRead(state, userId, channelId) {
  state.mentions.get(userId)?.delete(channelId);
}
