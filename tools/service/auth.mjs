// Sessions and tokens: short-lived access tokens, refresh tokens that rotate on every use, and the
// sign-in flows (register, e-mail code, second factor, password reset).
import { addUser } from './state.mjs';
import {
  digest,
  fail,
  hashPassword,
  isObject,
  randomDigits,
  randomReadable,
  randomToken,
  safeEqual,
  text,
  totpCode,
  totpMatches,
  verifyPassword,
} from './util.mjs';

const CODE_TTL_MS = 15 * 60_000;
const RESET_TTL_MS = 30 * 60_000;
const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const USERNAME_RE = /^[\p{L}\p{N}_.-]{2,32}$/u;

export function createAuth(state, { accessTtlMs, refreshTtlMs, onSessionRevoked }) {
  function issueAccess(session) {
    const token = randomToken();
    state.accessIndex.set(digest(token), {
      sessionId: session.id,
      userId: session.userId,
      expiresAt: state.now() + accessTtlMs,
    });
    return token;
  }

  function issueRefresh(session) {
    const token = randomToken();
    if (session.refreshDigest) state.refreshIndex.delete(session.refreshDigest);
    session.refreshDigest = digest(token);
    session.expiresAt = state.now() + refreshTtlMs;
    state.refreshIndex.set(session.refreshDigest, session.id);
    return token;
  }

  function startSession(user) {
    const session = {
      id: state.nextId('ses'),
      userId: user.id,
      createdAt: state.now(),
      rotatedAt: null,
      expiresAt: 0,
      refreshDigest: null,
    };
    state.sessions.set(session.id, session);
    return { access_token: issueAccess(session), refresh_token: issueRefresh(session) };
  }

  function revokeSession(sessionId) {
    const session = state.sessions.get(sessionId);
    if (!session) return;
    state.sessions.delete(sessionId);
    if (session.refreshDigest) state.refreshIndex.delete(session.refreshDigest);
    for (const [key, entry] of state.accessIndex) if (entry.sessionId === sessionId) state.accessIndex.delete(key);
    onSessionRevoked?.(sessionId);
  }

  function sessionOfRefresh(refreshToken) {
    if (typeof refreshToken !== 'string' || refreshToken === '') return undefined;
    const id = state.refreshIndex.get(digest(refreshToken));
    const session = id && state.sessions.get(id);
    if (!session || session.expiresAt <= state.now()) return undefined;
    return session;
  }

  /** The user and session behind an access token, or a reason why not. */
  function authenticate(accessToken) {
    if (!accessToken) return { error: 'Требуется авторизация' };
    const entry = state.accessIndex.get(digest(accessToken));
    if (!entry || !state.sessions.has(entry.sessionId)) return { error: 'Недействительный токен доступа' };
    if (entry.expiresAt <= state.now()) return { error: 'Срок действия токена истёк' };
    const user = state.users.get(entry.userId);
    if (!user) return { error: 'Недействительный токен доступа' };
    return { user, sessionId: entry.sessionId };
  }

  function expireAccess(userId) {
    for (const entry of state.accessIndex.values()) if (!userId || entry.userId === userId) entry.expiresAt = 0;
  }

  function sendVerification(user) {
    const code = randomDigits(6);
    user.pendingVerify = { digest: digest(code), expiresAt: state.now() + CODE_TTL_MS };
    state.sendMail(user.email, 'verification', code);
  }

  function body(b) {
    if (!isObject(b)) fail(400, 'Ожидается JSON-объект');
    return b;
  }

  async function checkPasswordStrength(password) {
    if (typeof password !== 'string' || password.length < 8) fail(400, 'Пароль должен быть не короче 8 символов');
    if (password.length > 128) fail(400, 'Пароль должен быть не длиннее 128 символов');
    return hashPassword(password);
  }

  return {
    authenticate,
    startSession,
    revokeSession,
    expireAccess,
    sessionOfRefresh,

    async register(b) {
      b = body(b);
      const username = text(b.username, 'username', { min: 2, max: 32 });
      if (!USERNAME_RE.test(username)) fail(400, 'Имя пользователя: 2–32 буквы, цифры, «_», «.» или «-»');
      const email = text(b.email, 'email', { max: 254 });
      if (!EMAIL_RE.test(email)) fail(400, 'Некорректный e-mail');
      if (b.accepted_terms !== true)
        fail(400, 'Нужно принять пользовательское соглашение, политику приватности и правила сервиса.');
      if (state.userByEmail(email)) fail(409, 'Этот e-mail уже зарегистрирован');
      const passwordHash = await checkPasswordStrength(b.password);
      // A second registration of the same address may have happened while we hashed.
      if (state.userByEmail(email)) fail(409, 'Этот e-mail уже зарегистрирован');
      const user = addUser(state, { username, email, passwordHash, verified: false });
      sendVerification(user);
    },

    verifyEmail(b) {
      b = body(b);
      const user = state.userByEmail(b.email);
      const code = typeof b.code === 'string' ? b.code.trim() : '';
      const pending = user?.pendingVerify;
      if (!user || !pending || pending.expiresAt <= state.now() || !safeEqual(pending.digest, digest(code))) {
        fail(400, 'Неверный или просроченный код подтверждения');
      }
      user.pendingVerify = null;
      user.verified = true;
      return { user, tokens: startSession(user) };
    },

    resendVerification(b) {
      b = body(b);
      const user = state.userByEmail(b.email);
      // The answer is the same for unknown and confirmed addresses, so it tells nobody who has an account.
      if (user && !user.verified) sendVerification(user);
    },

    async login(b) {
      b = body(b);
      const user = state.userByEmail(b.email);
      const password = typeof b.password === 'string' ? b.password : '';
      const ok = user ? await verifyPassword(password, user.passwordHash) : false;
      if (!ok) fail(400, 'Неверный e-mail или пароль');
      if (!user.verified) fail(403, 'E-mail не подтверждён. Введите код из письма.');
      if (user.totpSecret) {
        const code = typeof b.totp_code === 'string' ? b.totp_code.replace(/\s+/g, '') : '';
        if (!code) {
          state.sendMail(user.email, 'second-factor', totpCode(user.totpSecret, state.now()));
          fail(403, 'Требуется код двухфакторной аутентификации');
        }
        const recovery = digest(code.toUpperCase());
        if (totpMatches(user.totpSecret, code, state.now())) {
          // accepted
        } else if (user.recoveryCodes.has(recovery)) {
          user.recoveryCodes.delete(recovery);
        } else {
          fail(400, 'Неверный код двухфакторной аутентификации');
        }
      }
      return startSession(user);
    },

    refresh(b) {
      b = body(b);
      const session = sessionOfRefresh(b.refresh_token);
      if (!session) fail(401, 'Сессия недействительна — войдите заново');
      session.rotatedAt = state.now();
      return { access_token: issueAccess(session), refresh_token: issueRefresh(session) };
    },

    logout(b) {
      b = body(b);
      const session = sessionOfRefresh(b.refresh_token);
      if (session) revokeSession(session.id);
    },

    forgotPassword(b) {
      b = body(b);
      const user = state.userByEmail(b.email);
      if (!user) return;
      const token = randomReadable(10);
      user.pendingReset = { digest: digest(token), expiresAt: state.now() + RESET_TTL_MS };
      state.sendMail(user.email, 'password-reset', token);
    },

    async resetPassword(b) {
      b = body(b);
      const token = typeof b.token === 'string' ? b.token.trim().toUpperCase() : '';
      const d = digest(token);
      const user = [...state.users.values()].find((u) => u.pendingReset && safeEqual(u.pendingReset.digest, d));
      if (!user || user.pendingReset.expiresAt <= state.now())
        fail(400, 'Неверный или просроченный token восстановления');
      const passwordHash = await checkPasswordStrength(b.password);
      user.passwordHash = passwordHash;
      user.pendingReset = null;
      // A new password ends every session that the old one opened.
      for (const s of [...state.sessions.values()]) if (s.userId === user.id) revokeSession(s.id);
    },

    async changePassword(user, currentSessionId, b) {
      b = body(b);
      if (
        !(await verifyPassword(typeof b.current_password === 'string' ? b.current_password : '', user.passwordHash))
      ) {
        fail(400, 'Неверный текущий пароль');
      }
      user.passwordHash = await checkPasswordStrength(b.new_password);
      for (const s of [...state.sessions.values()])
        if (s.userId === user.id && s.id !== currentSessionId) revokeSession(s.id);
    },

    sessionRows(userId) {
      return [...state.sessions.values()]
        .filter((s) => s.userId === userId)
        .map((s) => {
          const row = { id: s.id, created_at: state.iso(s.createdAt), expires_at: state.iso(s.expiresAt) };
          if (s.rotatedAt) row.rotated_at = state.iso(s.rotatedAt);
          return row;
        });
    },
  };
}
