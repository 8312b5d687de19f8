/**
 * The only road to the service's REST API: base addresses, the request function with its
 * one-refresh-one-retry rule, the method table and the two requests made outside it.
 */
import type { GameInfo, PresenceStatus } from './records';
import type { OutgoingAttachment } from './records';

import { randomId } from './ids';
import type { AnswerKind, AnswerOf } from './recordChecks';

export const SESSION_EXPIRED = 'Сессия истекла — войдите заново';
export const INVALID_INVITE_CODE = 'Неверный код приглашения';
export const UPLOAD_WITHOUT_URL = 'Сервис не вернул адрес загруженного файла';
/** A request that got no answer at all: the engine's own text ("Failed to fetch") is never shown. */
export const NO_CONNECTION = 'Нет связи с сервером';

export interface BaseAddresses {
  apiBaseUrl: string;
  socketBaseUrl: string;
  apiOrigin: string;
}

/** Derives the three addresses from the API host's origin (a build setting). */
export function baseAddresses(host: string): BaseAddresses {
  const trimmed = host.replace(/\/+$/, '');
  const apiBaseUrl = `${trimmed}/api/v1`;
  let apiOrigin = '';
  let socketBaseUrl = '';
  try {
    const url = new URL(apiBaseUrl);
    apiOrigin = url.origin;
    socketBaseUrl = `${url.protocol === 'https:' ? 'wss:' : 'ws:'}//${url.host}/ws`;
  } catch {
    // an unparsable host leaves the origin empty; requests then fail with the transport's text
  }
  return { apiBaseUrl, socketBaseUrl, apiOrigin };
}

export const { apiBaseUrl, socketBaseUrl, apiOrigin } = baseAddresses(__ZORVANT_API_URL__);

/** A failed call; its message is all that callers use. */
export class ApiError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

/** An answer that came but holds no record the client can use (a `null` user, a server list that is a string). */
export const UNUSABLE_ANSWER = 'Сервис прислал ответ, который не удалось прочитать';

export class UnusableAnswer extends ApiError {
  constructor(status: number) {
    super(UNUSABLE_ANSWER, status);
    this.name = 'UnusableAnswer';
  }
}

// The record checks are a chunk of their own: the first request starts its load, which runs beside
// the request, so no answer waits for it long, and the page's first paint never does.
let recordChecks: Promise<typeof import('./recordChecks')> | null = null;

export function loadRecordChecks(): Promise<typeof import('./recordChecks')> {
  recordChecks ??= import('./recordChecks').catch((error: unknown) => {
    recordChecks = null;
    throw error;
  });
  return recordChecks;
}

/** The answer as its record kind; an answer that holds nothing usable fails the call. */
export async function checkedAnswer<K extends AnswerKind>(kind: K, value: unknown, status = 200): Promise<AnswerOf<K>> {
  const checks = await loadRecordChecks();
  const fitted = checks.checkAnswer(kind, value);
  if (fitted === checks.MISFIT) throw new UnusableAnswer(status);
  return fitted as AnswerOf<K>;
}

/** A call that got no answer at all (status 0): nothing says whether the service acted on it. */
export function isNoAnswer(error: unknown): boolean {
  return error instanceof ApiError && error.status === 0;
}

/** Runs a transport step; a failure without an answer becomes the one Russian text. */
async function answered<T>(step: () => Promise<T>): Promise<T> {
  try {
    return await step();
  } catch {
    throw new ApiError(NO_CONNECTION, 0);
  }
}

/** The error's text, or the fallback when the failure carries none. */
export function errorText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return fallback;
}

/** The error's own text, possibly empty. */
export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

export interface RequestOptions {
  method?: string;
  token?: string | null;
  body?: unknown;
  /** false: a 401 is final, no refresh is asked for (a check of a token made by the refresh itself). */
  refresh?: boolean;
  /** The record kind of the answer: it is checked before anyone reads it. */
  answer?: AnswerKind;
}

/**
 * Given the token that a 401 refused; completes with the token to repeat the call with, or nothing.
 * It fails when the refresh could not be made (no answer, a 5xx): the call then fails with that, not
 * with the expired-session text, since the session may well be good.
 */
export type RefreshHook = (refusedToken: string) => Promise<string | null | undefined>;

let refreshHook: RefreshHook | null = null;

/** Fills the refresh-hook slot, or empties it when given nothing. */
export function setRefreshHook(hook?: RefreshHook | null): void {
  refreshHook = hook ?? null;
}

/**
 * The same single-flight refresh as a REST 401, for a refusal that did not come over REST (the feed
 * closed with 4001). Completes with the session's token afterwards, or nothing; never fails.
 */
export async function refreshRefusedToken(refusedToken: string): Promise<string | null> {
  if (!refreshHook) return null;
  try {
    return (await refreshHook(refusedToken)) || null;
  } catch {
    return null;
  }
}

function requestHeaders(token: string | null): Record<string, string> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  return headers;
}

async function readJsonOrNull(response: Response): Promise<unknown> {
  try {
    return JSON.parse(await answered(() => response.text()));
  } catch {
    return null;
  }
}

function serviceMessage(payload: unknown): string | undefined {
  if (!payload || typeof payload !== 'object') return undefined;
  const error = (payload as { error?: unknown }).error;
  if (!error || typeof error !== 'object') return undefined;
  const message = (error as { message?: unknown }).message;
  return typeof message === 'string' ? message : undefined;
}

async function failureOf(response: Response): Promise<ApiError> {
  const message = serviceMessage(await readJsonOrNull(response));
  return new ApiError(message ?? `HTTP ${response.status}`, response.status);
}

export async function apiRequest<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  if (options.answer) void loadRecordChecks();
  const url = apiBaseUrl + path;
  const method = options.method ?? 'GET';
  const token = typeof options.token === 'string' && options.token !== '' ? options.token : null;
  const body = options.body === undefined ? undefined : JSON.stringify(options.body);
  const send = (bearer: string | null) => answered(() => fetch(url, { method, headers: requestHeaders(bearer), body }));

  let response = await send(token);
  if (response.status === 401 && token && refreshHook && options.refresh !== false) {
    let fresh: string | null | undefined;
    try {
      fresh = await refreshHook(token);
    } catch (error) {
      if (error instanceof ApiError) throw error;
      fresh = null;
    }
    if (typeof fresh === 'string' && fresh !== '') response = await send(fresh);
  }

  if (response.status < 200 || response.status > 299) {
    // A 401 to a call without a token (a wrong password, say) keeps the service's own message.
    if (response.status === 401 && token) throw new ApiError(SESSION_EXPIRED, 401);
    throw await failureOf(response);
  }
  const value: unknown = response.status === 204 ? undefined : JSON.parse(await answered(() => response.text()));
  return (options.answer ? checkedAnswer(options.answer, value, response.status) : value) as T;
}

/** Percent-encodes one path or query argument. */
export const enc = (value: string | number): string => encodeURIComponent(String(value));

const INVITE_CODE = /^[A-Za-z0-9_-]+$/;

export function isValidInviteCode(code: string): boolean {
  return INVITE_CODE.test(code);
}

/** Uploads an image file; completes with its absolute address. */
export async function uploadImage(token: string, file: Blob, serverId?: string | null): Promise<string> {
  const query = serverId ? `?server_id=${enc(serverId)}` : '';
  const response = await answered(() =>
    fetch(`${apiBaseUrl}/uploads${query}`, {
      method: 'POST',
      headers: {
        'Content-Type': file.type || 'application/octet-stream',
        Authorization: `Bearer ${token}`,
      },
      body: file,
    }),
  );
  if (response.status < 200 || response.status > 299) throw await failureOf(response);
  const payload = (await response.json().catch(() => null)) as { url?: unknown } | null;
  const path = typeof payload?.url === 'string' ? payload.url : '';
  // An answer without an address is a failed upload, never an empty image.
  if (path === '') throw new ApiError(UPLOAD_WITHOUT_URL, response.status);
  return apiOrigin && path.startsWith('/') ? apiOrigin + path : path;
}

/** Looks a game's title up for its cover; gives nothing on any failure. */
export async function lookupGame(name: string): Promise<GameInfo | null> {
  try {
    const response = await fetch(`${apiBaseUrl}/games/lookup?name=${enc(name)}`);
    if (!response.ok) return null;
    const payload = (await response.json()) as Partial<GameInfo> | null;
    if (!payload || typeof payload.name !== 'string') return null;
    return payload as GameInfo;
  } catch {
    return null;
  }
}

// Every answer that a caller reads names its record kind; only calls whose answer nobody reads go without.
const get = <K extends AnswerKind>(path: string, token: string | undefined, answer: K) =>
  apiRequest<AnswerOf<K>>(path, { token, answer });
function send(method: string, path: string, token?: string, body?: unknown): Promise<void>;
function send<K extends AnswerKind>(
  method: string,
  path: string,
  token: string | undefined,
  body: unknown,
  answer: K,
): Promise<AnswerOf<K>>;
function send(method: string, path: string, token?: string, body?: unknown, answer?: AnswerKind) {
  return apiRequest(path, { method, token, body, answer });
}

const reactionsPath = (channel: string, message: string, emoji: string) =>
  `/channels/${enc(channel)}/messages/${enc(message)}/reactions/${enc(emoji)}`;

export interface RegisterBody {
  username: string;
  email: string;
  password: string;
  accepted_terms: boolean;
}

export interface LoginBody {
  email: string;
  password: string;
  totp_code?: string;
}

export interface PresenceBody {
  activity_name: string | null;
  streaming: boolean;
  status: PresenceStatus;
}

export type VoiceToken = Record<string, unknown>;
export type ScreenToken = Record<string, unknown>;
type Body = Record<string, unknown>;

export const api = {
  // core
  clientBootstrap: () => get('/client/bootstrap', undefined, 'bootstrap'),
  register: (body: RegisterBody) => send('POST', '/auth/register', undefined, body),
  verifyEmail: (body: { email: string; code: string }) =>
    send('POST', '/auth/email/verify', undefined, body, 'tokenPair'),
  resendVerificationEmail: (email: string) => send('POST', '/auth/email/resend', undefined, { email }),
  login: (body: LoginBody) => {
    const { totp_code, ...rest } = body;
    const code = totp_code?.trim();
    return send('POST', '/auth/login', undefined, code ? { ...rest, totp_code: code } : rest, 'tokenPair');
  },
  refresh: (refreshToken: string) =>
    send('POST', '/auth/refresh', undefined, { refresh_token: refreshToken }, 'tokenPair'),
  forgotPassword: (email: string) => send('POST', '/auth/password/forgot', undefined, { email }),
  resetPassword: (body: { token: string; password: string }) => send('POST', '/auth/password/reset', undefined, body),
  logout: (refreshToken: string) => send('POST', '/auth/logout', undefined, { refresh_token: refreshToken }),
  me: (token: string) => get('/users/@me', token, 'user'),
  mentionCounts: (token: string) => get('/users/@me/mentions', token, 'mentionCounts'),
  listServers: (token: string) => get('/servers', token, 'servers'),
  updatePresence: (token: string, body: PresenceBody) => send('POST', '/users/@me/presence', token, body),
  uploadImage,
  websocketUrl: (token: string) => `${socketBaseUrl}?token=${enc(token)}`,

  // servers, channels, roles, moderation, emoji, invites
  createServer: (token: string, name: string) => send('POST', '/servers', token, { name }, 'server'),
  updateServer: (token: string, server: string, body: Body) =>
    send('PATCH', `/servers/${enc(server)}`, token, body, 'server'),
  deleteServer: (token: string, server: string) => send('DELETE', `/servers/${enc(server)}`, token),
  listServerEmojis: (token: string, server: string) => get(`/servers/${enc(server)}/emojis`, token, 'serverEmojis'),
  createServerEmoji: (token: string, server: string, body: { name: string; image_url: string }) =>
    send('POST', `/servers/${enc(server)}/emojis`, token, body),
  deleteServerEmoji: (token: string, server: string, emoji: string) =>
    send('DELETE', `/servers/${enc(server)}/emojis/${enc(emoji)}`, token),
  listRoles: (token: string, server: string) => get(`/servers/${enc(server)}/roles`, token, 'roles'),
  createRole: (token: string, server: string, body: Body) =>
    send('POST', `/servers/${enc(server)}/roles`, token, body, 'role'),
  updateRole: (token: string, server: string, role: string, body: Body) =>
    send('PATCH', `/servers/${enc(server)}/roles/${enc(role)}`, token, body, 'role'),
  deleteRole: (token: string, server: string, role: string) =>
    send('DELETE', `/servers/${enc(server)}/roles/${enc(role)}`, token),
  listMembers: (token: string, server: string) => get(`/servers/${enc(server)}/members`, token, 'members'),
  kickMember: (token: string, server: string, user: string) =>
    send('DELETE', `/servers/${enc(server)}/members/${enc(user)}`, token),
  assignMemberRole: (token: string, server: string, user: string, role: string) =>
    send('PUT', `/servers/${enc(server)}/members/${enc(user)}/roles/${enc(role)}`, token),
  removeMemberRole: (token: string, server: string, user: string, role: string) =>
    send('DELETE', `/servers/${enc(server)}/members/${enc(user)}/roles/${enc(role)}`, token),
  timeoutMember: (token: string, server: string, user: string, seconds: number, reason?: string | null) =>
    send('PATCH', `/servers/${enc(server)}/members/${enc(user)}/timeout`, token, {
      timeout_seconds: seconds,
      reason,
    }),
  updateMemberVoiceState: (token: string, server: string, user: string, body: Body) =>
    send('PATCH', `/servers/${enc(server)}/members/${enc(user)}/voice-state`, token, body),
  serverMemberProfile: (token: string, server: string) =>
    get(`/servers/${enc(server)}/members/@me`, token, 'memberProfile'),
  updateServerMemberProfile: (token: string, server: string, body: Body) =>
    send('PATCH', `/servers/${enc(server)}/members/@me`, token, body),
  listBans: (token: string, server: string) => get(`/servers/${enc(server)}/bans`, token, 'bans'),
  banMember: (token: string, server: string, user: string, reason?: string | null) =>
    send('PUT', `/servers/${enc(server)}/bans/${enc(user)}`, token, { reason }),
  unbanMember: (token: string, server: string, user: string) =>
    send('DELETE', `/servers/${enc(server)}/bans/${enc(user)}`, token),
  listAuditLog: (token: string, server: string) => get(`/servers/${enc(server)}/audit-log`, token, 'auditLog'),
  listChannels: (token: string, server: string) => get(`/servers/${enc(server)}/channels`, token, 'channels'),
  createChannel: (token: string, server: string, body: Body) =>
    send('POST', `/servers/${enc(server)}/channels`, token, body, 'channel'),
  updateChannel: (token: string, channel: string, body: Body) =>
    send('PATCH', `/channels/${enc(channel)}`, token, body, 'channel'),
  deleteChannel: (token: string, channel: string) => send('DELETE', `/channels/${enc(channel)}`, token),
  createInvite: (token: string, server: string) => send('POST', `/servers/${enc(server)}/invites`, token, {}, 'invite'),
  joinInvite: async (token: string, code: string) => {
    if (!isValidInviteCode(code)) throw new ApiError(INVALID_INVITE_CODE, 0);
    return send('POST', `/invites/${enc(code)}/join`, token, undefined, 'server');
  },

  // messages
  listMessages: (token: string, channel: string) => get(`/channels/${enc(channel)}/messages`, token, 'messages'),
  sendMessage: (
    token: string,
    channel: string,
    content: string,
    replyTo?: string | null,
    attachments?: OutgoingAttachment[],
    nonce: string = randomId(),
  ) =>
    send(
      'POST',
      `/channels/${enc(channel)}/messages`,
      token,
      { content, client_nonce: nonce, reply_to_message_id: replyTo, attachments },
      'message',
    ),
  updateMessage: (token: string, message: string, content: string) =>
    send('PATCH', `/messages/${enc(message)}`, token, { content }, 'message'),
  deleteMessage: (token: string, message: string) => send('DELETE', `/messages/${enc(message)}`, token),
  listPinnedMessages: (token: string, channel: string) => get(`/channels/${enc(channel)}/pins`, token, 'pins'),
  pinMessage: (token: string, channel: string, message: string) =>
    send('PUT', `/channels/${enc(channel)}/messages/${enc(message)}/pin`, token, undefined, 'pinnedMessage'),
  unpinMessage: (token: string, channel: string, message: string) =>
    send('DELETE', `/channels/${enc(channel)}/messages/${enc(message)}/pin`, token),
  listReactions: (token: string, channel: string, message: string, emoji = '_') =>
    get(reactionsPath(channel, message, emoji), token, 'reactions'),
  listReactionUsers: (token: string, channel: string, message: string, emoji: string) =>
    get(`${reactionsPath(channel, message, emoji)}/users`, token, 'reactionUsers'),
  addReaction: (token: string, channel: string, message: string, emoji: string) =>
    send('PUT', reactionsPath(channel, message, emoji), token, undefined, 'reactions'),
  removeReaction: (token: string, channel: string, message: string, emoji: string) =>
    send('DELETE', reactionsPath(channel, message, emoji), token, undefined, 'reactions'),
  sendTyping: (token: string, channel: string) => send('POST', `/channels/${enc(channel)}/typing`, token),
  stickerPacks: (token: string) => get('/stickers/packs', token, 'stickerPacks'),

  // voice
  voiceToken: (token: string, channel: string) =>
    send('POST', `/channels/${enc(channel)}/voice-token`, token, undefined, 'voiceToken'),
  screenToken: (token: string, channel: string) =>
    send('POST', `/channels/${enc(channel)}/screen-token`, token, undefined, 'screenToken'),

  // account, friends, conversations, profile, discovery, support
  userProfile: (user: string) => get(`/users/${enc(user)}`, undefined, 'user'),
  updateMe: (token: string, body: Body) => send('PATCH', '/users/@me', token, body, 'user'),
  changePassword: (token: string, body: { current_password: string; new_password: string }) =>
    send('PATCH', '/auth/password', token, body),
  listSessions: (token: string) => get('/auth/sessions', token, 'sessions'),
  revokeSession: (token: string, session: string) => send('DELETE', `/auth/sessions/${enc(session)}`, token),
  revokeOtherSessions: (token: string, refreshToken: string) =>
    send('DELETE', '/auth/sessions', token, { refresh_token: refreshToken }),
  listFriends: (token: string) => get('/users/@me/friends', token, 'friends'),
  listOnlineFriends: (token: string) => get('/users/@me/friends/online', token, 'onlineFriends'),
  listFriendRequests: (token: string) => get('/users/@me/friend-requests', token, 'friendRequests'),
  createFriendRequest: (token: string, email: string) =>
    send('POST', '/users/@me/friend-requests', token, { email }, 'friendRequest'),
  addFriendByUsername: (token: string, username: string) =>
    send('POST', '/users/@me/friend-requests', token, { username }, 'friendRequest'),
  addFriendById: (token: string, user: string) =>
    send('POST', '/users/@me/friend-requests', token, { user_id: user }, 'friendRequest'),
  acceptFriendRequest: (token: string, request: string) =>
    send('POST', `/users/@me/friend-requests/${enc(request)}/accept`, token, undefined, 'friends'),
  deleteFriendRequest: (token: string, request: string) =>
    send('DELETE', `/users/@me/friend-requests/${enc(request)}`, token, undefined, 'friendRequests'),
  deleteFriend: (token: string, user: string) =>
    send('DELETE', `/users/@me/friends/${enc(user)}`, token, undefined, 'friends'),
  listBlocks: (token: string) => get('/users/@me/blocks', token, 'blocks'),
  blockUser: (token: string, user: string) =>
    send('POST', `/users/@me/blocks/${enc(user)}`, token, undefined, 'blocks'),
  unblockUser: (token: string, user: string) =>
    send('DELETE', `/users/@me/blocks/${enc(user)}`, token, undefined, 'blocks'),
  listDms: (token: string) => get('/users/@me/dms', token, 'dmChannels'),
  openDm: (token: string, friend: string) => send('POST', '/users/@me/dms', token, { friend_id: friend }, 'dmChannel'),
  createGroupDm: (token: string, name: string, memberIds: string[]) =>
    send('POST', '/users/@me/group-dms', token, { name, member_ids: memberIds }, 'dmChannel'),
  listDmMessages: (token: string, conversation: string) =>
    get(`/users/@me/dms/${enc(conversation)}/messages`, token, 'dmMessages'),
  sendDmMessage: (token: string, conversation: string, content: string, nonce: string = randomId()) =>
    send('POST', `/users/@me/dms/${enc(conversation)}/messages`, token, { content, client_nonce: nonce }, 'dmMessage'),
  wearServerTag: (token: string, server: string | null) =>
    send('PUT', '/users/@me/server-tag', token, { server_id: server }),
  cosmetics: async (token: string) => {
    const items = await get('/cosmetics', token, 'cosmetics');
    return items.map((item) =>
      typeof item.image_url === 'string' && item.image_url.startsWith('/')
        ? { ...item, image_url: apiOrigin + item.image_url }
        : item,
    );
  },
  applyCosmetic: (token: string, cosmetic: string) => send('POST', `/cosmetics/${enc(cosmetic)}/apply`, token),
  siteAds: (placement: string) => get(`/site/ads?placement=${enc(placement)}`, undefined, 'ads'),
  discoverServers: (token: string, tab: string, query = '') => {
    const q = query.trim();
    return get(`/servers/discover?tab=${enc(tab)}${q ? `&q=${enc(q)}` : ''}`, token, 'discoverServers');
  },
  joinDiscoverableServer: (token: string, server: string) =>
    send('POST', `/servers/${enc(server)}/join`, token, undefined, 'server'),
  createSupportTicket: (body: { email: string; name: string; category: string; subject: string; message: string }) =>
    send('POST', '/support/tickets', undefined, body, 'supportThread'),
  readSupportTicket: (publicToken: string) => get(`/support/tickets/${enc(publicToken)}`, undefined, 'supportThread'),
  sendSupportMessage: (publicToken: string, message: string) =>
    send('POST', `/support/tickets/${enc(publicToken)}/messages`, undefined, { message }, 'supportThread'),
};

export type Api = typeof api;
