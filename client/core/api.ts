/**
 * The only road to the service's REST API: base addresses, the request function with its
 * one-refresh-one-retry rule, the method table and the two requests made outside it.
 */
import type { BootstrapInfo, GameInfo, MentionCount, PresenceStatus, TokenPair, User } from './types';
import type {
  Ad,
  AuditEntry,
  Ban,
  BlockedUser,
  Channel,
  Cosmetic,
  DiscoverServer,
  DmChannel,
  DmMessage,
  Friend,
  FriendRequest,
  Invite,
  Member,
  MemberProfile,
  Message,
  OutgoingAttachment,
  PinnedMessage,
  ReactionSummary,
  ReactionUser,
  Role,
  Server,
  ServerEmoji,
  SessionRow,
  StickerPack,
  SupportThread,
} from './records';

import { randomId } from './ids';
import { checks, fitCounted, listCheck, MISFIT, wholeListCheck, type Check } from './recordChecks';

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

/**
 * The answer as its record kind, what does not fit dropped and counted in the log (the kind and the
 * count only: never the data). An answer that holds nothing usable fails the call.
 */
export function checkedAnswer<T>(check: Check<T>, value: unknown, status = 200): T {
  const { value: fitted, dropped } = fitCounted(check, value);
  if (dropped > 0) console.warn(`[records] ${check.kind}: ${dropped} dropped`);
  if (fitted === MISFIT) throw new UnusableAnswer(status);
  return fitted;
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

export interface RequestOptions<T = unknown> {
  method?: string;
  token?: string | null;
  body?: unknown;
  /** false: a 401 is final, no refresh is asked for (a check of a token made by the refresh itself). */
  refresh?: boolean;
  /** The record kind of the answer: it is checked before anyone reads it. */
  answer?: Check<T>;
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

export async function apiRequest<T = unknown>(path: string, options: RequestOptions<T> = {}): Promise<T> {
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
  return options.answer ? checkedAnswer(options.answer, value, response.status) : (value as T);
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
const get = <T>(path: string, token: string | undefined, answer: Check<T>) => apiRequest<T>(path, { token, answer });
const send = <T = void>(method: string, path: string, token?: string, body?: unknown, answer?: Check<T>) =>
  apiRequest<T>(path, { method, token, body, answer });

const reactionsPath = (channel: string, message: string, emoji: string) =>
  `/channels/${enc(channel)}/messages/${enc(message)}/reactions/${enc(emoji)}`;

const lists = {
  servers: wholeListCheck(checks.server),
  channels: listCheck(checks.channel),
  roles: listCheck(checks.role),
  members: listCheck(checks.member),
  messages: listCheck(checks.message),
  pins: listCheck(checks.pinnedMessage),
  reactions: listCheck(checks.reactionSummary),
  friends: listCheck(checks.friend),
  friendRequests: listCheck(checks.friendRequest),
  blocks: listCheck(checks.blockedUser),
};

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
  clientBootstrap: () => get<BootstrapInfo>('/client/bootstrap', undefined, checks.bootstrap),
  register: (body: RegisterBody) => send<unknown>('POST', '/auth/register', undefined, body),
  verifyEmail: (body: { email: string; code: string }) =>
    send<TokenPair>('POST', '/auth/email/verify', undefined, body, checks.tokenPair),
  resendVerificationEmail: (email: string) => send<unknown>('POST', '/auth/email/resend', undefined, { email }),
  login: (body: LoginBody) => {
    const { totp_code, ...rest } = body;
    const code = totp_code?.trim();
    return send<TokenPair>(
      'POST',
      '/auth/login',
      undefined,
      code ? { ...rest, totp_code: code } : rest,
      checks.tokenPair,
    );
  },
  refresh: (refreshToken: string) =>
    send<TokenPair>('POST', '/auth/refresh', undefined, { refresh_token: refreshToken }, checks.tokenPair),
  forgotPassword: (email: string) => send<unknown>('POST', '/auth/password/forgot', undefined, { email }),
  resetPassword: (body: { token: string; password: string }) => send('POST', '/auth/password/reset', undefined, body),
  logout: (refreshToken: string) => send('POST', '/auth/logout', undefined, { refresh_token: refreshToken }),
  me: (token: string) => get<User>('/users/@me', token, checks.user),
  mentionCounts: (token: string) => get<MentionCount[]>('/users/@me/mentions', token, listCheck(checks.mentionCount)),
  listServers: (token: string) => get<Server[]>('/servers', token, lists.servers),
  updatePresence: (token: string, body: PresenceBody) => send('POST', '/users/@me/presence', token, body),
  uploadImage,
  websocketUrl: (token: string) => `${socketBaseUrl}?token=${enc(token)}`,

  // servers, channels, roles, moderation, emoji, invites
  createServer: (token: string, name: string) => send<Server>('POST', '/servers', token, { name }, checks.server),
  updateServer: (token: string, server: string, body: Body) =>
    send<Server>('PATCH', `/servers/${enc(server)}`, token, body, checks.server),
  deleteServer: (token: string, server: string) => send('DELETE', `/servers/${enc(server)}`, token),
  listServerEmojis: (token: string, server: string) =>
    get<ServerEmoji[]>(`/servers/${enc(server)}/emojis`, token, listCheck(checks.serverEmoji)),
  createServerEmoji: (token: string, server: string, body: { name: string; image_url: string }) =>
    send('POST', `/servers/${enc(server)}/emojis`, token, body),
  deleteServerEmoji: (token: string, server: string, emoji: string) =>
    send('DELETE', `/servers/${enc(server)}/emojis/${enc(emoji)}`, token),
  listRoles: (token: string, server: string) => get<Role[]>(`/servers/${enc(server)}/roles`, token, lists.roles),
  createRole: (token: string, server: string, body: Body) =>
    send<Role>('POST', `/servers/${enc(server)}/roles`, token, body, checks.role),
  updateRole: (token: string, server: string, role: string, body: Body) =>
    send<Role>('PATCH', `/servers/${enc(server)}/roles/${enc(role)}`, token, body, checks.role),
  deleteRole: (token: string, server: string, role: string) =>
    send('DELETE', `/servers/${enc(server)}/roles/${enc(role)}`, token),
  listMembers: (token: string, server: string) =>
    get<Member[]>(`/servers/${enc(server)}/members`, token, lists.members),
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
    get<MemberProfile>(`/servers/${enc(server)}/members/@me`, token, checks.memberProfile),
  updateServerMemberProfile: (token: string, server: string, body: Body) =>
    send('PATCH', `/servers/${enc(server)}/members/@me`, token, body),
  listBans: (token: string, server: string) => get<Ban[]>(`/servers/${enc(server)}/bans`, token, listCheck(checks.ban)),
  banMember: (token: string, server: string, user: string, reason?: string | null) =>
    send('PUT', `/servers/${enc(server)}/bans/${enc(user)}`, token, { reason }),
  unbanMember: (token: string, server: string, user: string) =>
    send('DELETE', `/servers/${enc(server)}/bans/${enc(user)}`, token),
  listAuditLog: (token: string, server: string) =>
    get<AuditEntry[]>(`/servers/${enc(server)}/audit-log`, token, listCheck(checks.auditEntry)),
  listChannels: (token: string, server: string) =>
    get<Channel[]>(`/servers/${enc(server)}/channels`, token, lists.channels),
  createChannel: (token: string, server: string, body: Body) =>
    send<Channel>('POST', `/servers/${enc(server)}/channels`, token, body, checks.channel),
  updateChannel: (token: string, channel: string, body: Body) =>
    send<Channel>('PATCH', `/channels/${enc(channel)}`, token, body, checks.channel),
  deleteChannel: (token: string, channel: string) => send('DELETE', `/channels/${enc(channel)}`, token),
  createInvite: (token: string, server: string) =>
    send<Invite>('POST', `/servers/${enc(server)}/invites`, token, {}, checks.invite),
  joinInvite: async (token: string, code: string) => {
    if (!isValidInviteCode(code)) throw new ApiError(INVALID_INVITE_CODE, 0);
    return send<Server>('POST', `/invites/${enc(code)}/join`, token, undefined, checks.server);
  },

  // messages
  listMessages: (token: string, channel: string) =>
    get<Message[]>(`/channels/${enc(channel)}/messages`, token, lists.messages),
  sendMessage: (
    token: string,
    channel: string,
    content: string,
    replyTo?: string | null,
    attachments?: OutgoingAttachment[],
    nonce: string = randomId(),
  ) =>
    send<Message>(
      'POST',
      `/channels/${enc(channel)}/messages`,
      token,
      { content, client_nonce: nonce, reply_to_message_id: replyTo, attachments },
      checks.message,
    ),
  updateMessage: (token: string, message: string, content: string) =>
    send<Message>('PATCH', `/messages/${enc(message)}`, token, { content }, checks.message),
  deleteMessage: (token: string, message: string) => send('DELETE', `/messages/${enc(message)}`, token),
  listPinnedMessages: (token: string, channel: string) =>
    get<PinnedMessage[]>(`/channels/${enc(channel)}/pins`, token, lists.pins),
  pinMessage: (token: string, channel: string, message: string) =>
    send<PinnedMessage>(
      'PUT',
      `/channels/${enc(channel)}/messages/${enc(message)}/pin`,
      token,
      undefined,
      checks.pinnedMessage,
    ),
  unpinMessage: (token: string, channel: string, message: string) =>
    send('DELETE', `/channels/${enc(channel)}/messages/${enc(message)}/pin`, token),
  listReactions: (token: string, channel: string, message: string, emoji = '_') =>
    get<ReactionSummary[]>(reactionsPath(channel, message, emoji), token, lists.reactions),
  listReactionUsers: (token: string, channel: string, message: string, emoji: string) =>
    get<ReactionUser[]>(`${reactionsPath(channel, message, emoji)}/users`, token, listCheck(checks.reactionUser)),
  addReaction: (token: string, channel: string, message: string, emoji: string) =>
    send<ReactionSummary[]>('PUT', reactionsPath(channel, message, emoji), token, undefined, lists.reactions),
  removeReaction: (token: string, channel: string, message: string, emoji: string) =>
    send<ReactionSummary[]>('DELETE', reactionsPath(channel, message, emoji), token, undefined, lists.reactions),
  sendTyping: (token: string, channel: string) => send('POST', `/channels/${enc(channel)}/typing`, token),
  stickerPacks: (token: string) => get<StickerPack[]>('/stickers/packs', token, listCheck(checks.stickerPack)),

  // voice
  voiceToken: (token: string, channel: string) =>
    send<VoiceToken>('POST', `/channels/${enc(channel)}/voice-token`, token, undefined, checks.voiceToken),
  screenToken: (token: string, channel: string) =>
    send<ScreenToken>('POST', `/channels/${enc(channel)}/screen-token`, token, undefined, checks.screenToken),

  // account, friends, conversations, profile, discovery, support
  userProfile: (user: string) => get<User>(`/users/${enc(user)}`, undefined, checks.user),
  updateMe: (token: string, body: Body) => send<User>('PATCH', '/users/@me', token, body, checks.user),
  changePassword: (token: string, body: { current_password: string; new_password: string }) =>
    send('PATCH', '/auth/password', token, body),
  listSessions: (token: string) => get<SessionRow[]>('/auth/sessions', token, listCheck(checks.sessionRow)),
  revokeSession: (token: string, session: string) => send('DELETE', `/auth/sessions/${enc(session)}`, token),
  revokeOtherSessions: (token: string, refreshToken: string) =>
    send('DELETE', '/auth/sessions', token, { refresh_token: refreshToken }),
  listFriends: (token: string) => get<Friend[]>('/users/@me/friends', token, lists.friends),
  listOnlineFriends: (token: string) => get<string[]>('/users/@me/friends/online', token, checks.textList),
  listFriendRequests: (token: string) =>
    get<FriendRequest[]>('/users/@me/friend-requests', token, lists.friendRequests),
  createFriendRequest: (token: string, email: string) =>
    send<FriendRequest>('POST', '/users/@me/friend-requests', token, { email }, checks.friendRequest),
  addFriendByUsername: (token: string, username: string) =>
    send<FriendRequest>('POST', '/users/@me/friend-requests', token, { username }, checks.friendRequest),
  addFriendById: (token: string, user: string) =>
    send<FriendRequest>('POST', '/users/@me/friend-requests', token, { user_id: user }, checks.friendRequest),
  acceptFriendRequest: (token: string, request: string) =>
    send<Friend[]>('POST', `/users/@me/friend-requests/${enc(request)}/accept`, token, undefined, lists.friends),
  deleteFriendRequest: (token: string, request: string) =>
    send<FriendRequest[]>(
      'DELETE',
      `/users/@me/friend-requests/${enc(request)}`,
      token,
      undefined,
      lists.friendRequests,
    ),
  deleteFriend: (token: string, user: string) =>
    send<Friend[]>('DELETE', `/users/@me/friends/${enc(user)}`, token, undefined, lists.friends),
  listBlocks: (token: string) => get<BlockedUser[]>('/users/@me/blocks', token, lists.blocks),
  blockUser: (token: string, user: string) =>
    send<BlockedUser[]>('POST', `/users/@me/blocks/${enc(user)}`, token, undefined, lists.blocks),
  unblockUser: (token: string, user: string) =>
    send<BlockedUser[]>('DELETE', `/users/@me/blocks/${enc(user)}`, token, undefined, lists.blocks),
  listDms: (token: string) => get<DmChannel[]>('/users/@me/dms', token, listCheck(checks.dmChannel)),
  openDm: (token: string, friend: string) =>
    send<DmChannel>('POST', '/users/@me/dms', token, { friend_id: friend }, checks.dmChannel),
  createGroupDm: (token: string, name: string, memberIds: string[]) =>
    send<DmChannel>('POST', '/users/@me/group-dms', token, { name, member_ids: memberIds }, checks.dmChannel),
  listDmMessages: (token: string, conversation: string) =>
    get<DmMessage[]>(`/users/@me/dms/${enc(conversation)}/messages`, token, listCheck(checks.dmMessage)),
  sendDmMessage: (token: string, conversation: string, content: string, nonce: string = randomId()) =>
    send<DmMessage>(
      'POST',
      `/users/@me/dms/${enc(conversation)}/messages`,
      token,
      { content, client_nonce: nonce },
      checks.dmMessage,
    ),
  wearServerTag: (token: string, server: string | null) =>
    send('PUT', '/users/@me/server-tag', token, { server_id: server }),
  cosmetics: async (token: string) => {
    const items = await get<Cosmetic[]>('/cosmetics', token, listCheck(checks.cosmetic));
    return items.map((item) =>
      typeof item.image_url === 'string' && item.image_url.startsWith('/')
        ? { ...item, image_url: apiOrigin + item.image_url }
        : item,
    );
  },
  applyCosmetic: (token: string, cosmetic: string) => send('POST', `/cosmetics/${enc(cosmetic)}/apply`, token),
  siteAds: (placement: string) => get<Ad[]>(`/site/ads?placement=${enc(placement)}`, undefined, listCheck(checks.ad)),
  discoverServers: (token: string, tab: string, query = '') => {
    const q = query.trim();
    return get<DiscoverServer[]>(
      `/servers/discover?tab=${enc(tab)}${q ? `&q=${enc(q)}` : ''}`,
      token,
      listCheck(checks.discoverServer),
    );
  },
  joinDiscoverableServer: (token: string, server: string) =>
    send<Server>('POST', `/servers/${enc(server)}/join`, token, undefined, checks.server),
  createSupportTicket: (body: { email: string; name: string; category: string; subject: string; message: string }) =>
    send<SupportThread>('POST', '/support/tickets', undefined, body, checks.supportThread),
  readSupportTicket: (publicToken: string) =>
    get<SupportThread>(`/support/tickets/${enc(publicToken)}`, undefined, checks.supportThread),
  sendSupportMessage: (publicToken: string, message: string) =>
    send<SupportThread>(
      'POST',
      `/support/tickets/${enc(publicToken)}/messages`,
      undefined,
      { message },
      checks.supportThread,
    ),
};

export type Api = typeof api;
