// Sign-in, sessions and the signed-in user.
import { fail, isObject, text } from './util.mjs';

const PRESENCE = ['online', 'idle', 'dnd', 'offline'];
const URL_FIELDS = ['avatar_url', 'avatar_frame_url', 'banner_url', 'profile_frame_url', 'profile_background_url'];

export function accountRoutes(router, { state, auth, feed }) {
  router.post('/auth/register', ({ body }) => auth.register(body), { auth: false });
  router.post(
    '/auth/email/verify',
    ({ body }) => {
      const { user, tokens } = auth.verifyEmail(body);
      feed.publish(state.watchersOf(user.id), 'user.verified', { user_id: user.id, verified: true });
      return tokens;
    },
    { auth: false },
  );
  router.post('/auth/email/resend', ({ body }) => auth.resendVerification(body), { auth: false });
  router.post('/auth/login', ({ body }) => auth.login(body), { auth: false });
  router.post('/auth/refresh', ({ body }) => auth.refresh(body), { auth: false });
  router.post('/auth/logout', ({ body }) => auth.logout(body), { auth: false });
  router.post('/auth/password/forgot', ({ body }) => auth.forgotPassword(body), { auth: false });
  router.post('/auth/password/reset', ({ body }) => auth.resetPassword(body), { auth: false });
  router.patch('/auth/password', ({ user, sessionId, body }) => auth.changePassword(user, sessionId, body));

  router.get('/auth/sessions', ({ user }) => auth.sessionRows(user.id));
  router.delete('/auth/sessions/:session', ({ user, params }) => {
    const s = state.sessions.get(params.session);
    if (!s || s.userId !== user.id) fail(404, 'Сессия не найдена');
    auth.revokeSession(s.id);
  });
  router.delete('/auth/sessions', ({ user, sessionId, body }) => {
    // Keep the session that holds the given refresh token, else the one making the call.
    const keep = (isObject(body) && auth.sessionOfRefresh(body.refresh_token)) || state.sessions.get(sessionId);
    if (keep && keep.userId !== user.id) fail(400, 'Чужой refresh token');
    for (const s of [...state.sessions.values()])
      if (s.userId === user.id && s.id !== keep?.id) auth.revokeSession(s.id);
  });

  router.get('/users/@me', ({ user }) => state.userRecord(user, { self: true }));
  router.patch('/users/@me', ({ user, body }) => {
    if (!isObject(body)) fail(400, 'Ожидается JSON-объект');
    if ('username' in body) {
      const username = text(body.username, 'username', { min: 2, max: 32 });
      if (username.toLowerCase() !== user.username.toLowerCase() && state.userByTag(username, user.discriminator)) {
        user.discriminator = state.freeDiscriminator(username);
      }
      user.username = username;
    }
    if ('bio' in body) user.bio = body.bio === null ? null : text(body.bio, 'bio', { max: 190, trim: false });
    for (const f of URL_FIELDS) {
      if (f in body) user[f] = body[f] === null || body[f] === '' ? null : text(body[f], f, { max: 2048 });
    }
    return state.userRecord(user, { self: true });
  });
  router.get('/users/@me/mentions', ({ user }) => {
    const counts = state.mentions.get(user.id) ?? new Map();
    return [...counts]
      .filter(([channelId, count]) => count > 0 && state.channels.has(channelId))
      .map(([channel_id, count]) => ({ channel_id, count }));
  });
  router.post('/users/@me/presence', ({ user, body }) => {
    if (!isObject(body)) fail(400, 'Ожидается JSON-объект');
    const p = user.presence;
    if (body.status !== undefined && body.status !== null) {
      if (!PRESENCE.includes(body.status)) fail(400, 'Неизвестный статус');
      p.status = body.status;
    }
    if ('activity_name' in body)
      p.activity_name =
        body.activity_name === null ? null : text(body.activity_name, 'activity_name', { max: 128 }) || null;
    if ('streaming' in body) p.streaming = body.streaming === true;
    feed.publish(state.watchersOf(user.id), 'presence.update', {
      user_id: user.id,
      activity_name: p.activity_name,
      streaming: p.streaming,
      status: p.status,
    });
  });
  router.put('/users/@me/server-tag', ({ user, body }) => {
    const serverId = isObject(body) ? body.server_id : undefined;
    if (serverId === null || serverId === undefined || serverId === '') {
      Object.assign(user, { server_tag: null, server_tag_icon_url: null, server_tag_id: null });
      return;
    }
    const server = state.memberServer(String(serverId), user.id);
    if (!server.tag) fail(400, 'У этого сервера нет тега');
    Object.assign(user, { server_tag: server.tag, server_tag_icon_url: server.tag_icon_url, server_tag_id: server.id });
  });
  router.get(
    '/users/:user',
    ({ params }) => {
      const u = state.users.get(params.user) ?? fail(404, 'Пользователь не найден');
      return state.userRecord(u);
    },
    { auth: false },
  );
}
