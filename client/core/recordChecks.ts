/**
 * The service's records checked where they enter (a REST answer, a feed frame): one check per record
 * kind, built from the fields its type names. A record whose required field does not fit is dropped;
 * an optional field that does not fit is dropped from the record; a list keeps the entries that fit.
 * Fields the type does not name pass as they are (the records carry more than the client reads).
 * Nothing here walks into a field it does not know, so a value of any depth costs only its known
 * fields. What was dropped is counted, never shown: the entry logs how much, not what.
 */
import type {
  Ad,
  Attachment,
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
  PinnedMessage,
  ReactionSummary,
  ReactionUser,
  Role,
  Server,
  ServerEmoji,
  SessionRow,
  Sticker,
  StickerPack,
  SupportThread,
} from './records';
import type { Announcement, BootstrapInfo, MentionCount, SoundOverride, TokenPair, User } from './records';

/** What a check gives for a value that does not fit. */
export const MISFIT: unique symbol = Symbol('misfit');
export type Fit<T> = (value: unknown) => T | typeof MISFIT;

/** A record kind's check, with the kind's name for the log. */
export interface Check<T> {
  readonly kind: string;
  readonly fit: Fit<T>;
}

// Dropped records and fields since the entry started counting (the checks run synchronously).
let dropped = 0;

/**
 * Runs a check and tells how many entries and fields it dropped on the way (a value that does not
 * fit at all counts as one).
 */
export function fitCounted<T>(check: Check<T>, value: unknown): { value: T | typeof MISFIT; dropped: number } {
  const before = dropped;
  const result = check.fit(value);
  return { value: result, dropped: dropped - before + (result === MISFIT ? 1 : 0) };
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// ---- field checks -----------------------------------------------------------------------------

export const text: Fit<string> = (v) => (typeof v === 'string' ? v : MISFIT);
/** A text that holds something: ids and names that a view keys or labels by. */
export const someText: Fit<string> = (v) => (typeof v === 'string' && v !== '' ? v : MISFIT);
export const count: Fit<number> = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : MISFIT);
export const flag: Fit<boolean> = (v) => (typeof v === 'boolean' ? v : MISFIT);
export const anything: Fit<unknown> = (v) => v;

export const nullable =
  <T>(fit: Fit<T>): Fit<T | null> =>
  (v) =>
    v === null ? null : fit(v);

export const oneOf =
  <T extends string>(...values: readonly T[]): Fit<T> =>
  (v) =>
    typeof v === 'string' && (values as readonly string[]).includes(v) ? (v as T) : MISFIT;

/** A list of entries: the ones that fit are kept, in order; the list itself is the same value when all fit. */
export function listOf<T>(fit: Fit<T>): Fit<T[]> {
  return (v) => {
    if (!Array.isArray(v)) return MISFIT;
    let kept: T[] | null = null;
    for (let i = 0; i < v.length; i++) {
      const entry = fit(v[i]);
      if (entry === MISFIT) {
        if (kept === null) kept = v.slice(0, i) as T[];
        dropped += 1;
        continue;
      }
      if (kept !== null) kept.push(entry);
      else if (entry !== v[i]) kept = [...(v.slice(0, i) as T[]), entry];
    }
    return kept ?? (v as T[]);
  };
}

// ---- records ----------------------------------------------------------------------------------

interface Field {
  fit: Fit<unknown>;
  /** Required: a record without it, or with a value that does not fit, is dropped. */
  required: boolean;
  /** A required field's value when the record leaves it out. */
  absent?: () => unknown;
}

const req = (fit: Fit<unknown>): Field => ({ fit, required: true });
const opt = (fit: Fit<unknown>): Field => ({ fit, required: false });
/** Required, with the value a record that leaves it out is taken to have. */
const orElse = (fit: Fit<unknown>, absent: () => unknown): Field => ({ fit, required: true, absent });

type Fields = Record<string, Field>;

function recordFit<T>(fields: Fields): Fit<T> {
  const names = Object.keys(fields);
  return (value) => {
    if (!isPlainObject(value)) return MISFIT;
    let copy: Record<string, unknown> | null = null;
    for (const name of names) {
      const field = fields[name];
      const own = Object.prototype.hasOwnProperty.call(value, name);
      const current = own ? value[name] : undefined;
      if (current === undefined) {
        if (!field.required) continue;
        if (!field.absent) return MISFIT;
        copy ??= { ...value };
        copy[name] = field.absent();
        continue;
      }
      const fitted = field.fit(current);
      if (fitted === MISFIT) {
        if (field.required) return MISFIT;
        dropped += 1;
        copy ??= { ...value };
        delete copy[name];
      } else if (fitted !== current) {
        copy ??= { ...value };
        copy[name] = fitted;
      }
    }
    return (copy ?? value) as T;
  };
}

function record<T>(kind: string, fields: Fields): Check<T> {
  return { kind, fit: recordFit<T>(fields) };
}

/**
 * A list the page goes on without: an answer that is no list at all is an empty one (counted as
 * dropped), as a list of nothing but odd entries is.
 */
function orNone<T>(kind: string, fit: Fit<T>): Check<T[]> {
  const list = listOf(fit);
  return {
    kind,
    fit: (v) => {
      if (Array.isArray(v)) return list(v);
      dropped += 1;
      return [];
    },
  };
}

export function listCheck<T>(item: Check<T>): Check<T[]> {
  return orNone(`${item.kind}[]`, item.fit);
}

/**
 * A list the page cannot go on without (the server list): a list whose every entry was dropped is
 * no list at all, not an empty one.
 */
export function wholeListCheck<T>(item: Check<T>): Check<T[]> {
  const fit = listOf(item.fit);
  return {
    kind: `${item.kind}[]`,
    fit: (v) => {
      const list = fit(v);
      return list !== MISFIT && list.length === 0 && Array.isArray(v) && v.length > 0 ? MISFIT : list;
    },
  };
}

const maybeText = opt(nullable(text));
const look = {
  avatar_url: maybeText,
  avatar_frame_url: maybeText,
  profile_background_url: maybeText,
  server_tag: maybeText,
  server_tag_icon_url: maybeText,
  server_tag_id: maybeText,
};

const announcement = record<Announcement>('Announcement', {
  id: req(someText),
  title: opt(text),
  body: opt(text),
  severity: opt(text),
});

const soundOverride = record<SoundOverride>('SoundOverride', { event: req(text), url: req(text) });

const attachment = record<Attachment>('Attachment', {
  id: req(someText),
  file_name: req(text),
  content_type: orElse(text, () => ''),
  size_bytes: orElse(count, () => 0),
  storage_url: req(text),
  kind: opt(oneOf('image', 'video', 'audio', 'file')),
});

const sticker = record<Sticker>('Sticker', { id: req(someText), name: req(text), image_url: req(text) });

export const checks = {
  tokenPair: record<TokenPair>('TokenPair', { access_token: req(text), refresh_token: req(text) }),
  user: record<User>('User', {
    id: req(someText),
    username: req(text),
    discriminator: orElse(text, () => ''),
    email: orElse(text, () => ''),
    verified: orElse(flag, () => false),
    bio: maybeText,
    banner_url: maybeText,
    profile_frame_url: maybeText,
    created_at: opt(text),
    server_count: opt(count),
    ...look,
  }),
  mentionCount: record<MentionCount>('MentionCount', { channel_id: req(someText), count: req(count) }),
  announcement,
  soundOverride,

  server: record<Server>('Server', {
    id: req(someText),
    name: req(text),
    owner_id: orElse(text, () => ''),
    verified: orElse(flag, () => false),
    slug: maybeText,
    description: maybeText,
    icon_url: maybeText,
    banner_url: maybeText,
    discoverable: opt(flag),
    category: maybeText,
    tag: maybeText,
    tag_icon_url: maybeText,
  }),
  channel: record<Channel>('Channel', {
    id: req(someText),
    server_id: req(text),
    name: req(text),
    channel_type: req(oneOf('text', 'voice', 'category', 'welcome', 'rules')),
    position: opt(count),
    topic: maybeText,
    slowmode_seconds: opt(count),
    is_nsfw: opt(flag),
    allowed_role_ids: opt(listOf(text)),
    cover_url: maybeText,
    welcome_enabled: opt(flag),
    user_limit: opt(nullable(count)),
  }),
  invite: record<Invite>('Invite', { code: req(someText) }),
  role: record<Role>('Role', {
    id: req(someText),
    name: req(text),
    color: maybeText,
    permissions: opt(count),
    position: opt(count),
  }),
  member: record<Member>('Member', {
    user_id: req(someText),
    username: opt(text),
    discriminator: opt(text),
    nickname: maybeText,
    verified: opt(flag),
    server_muted: opt(flag),
    server_deafened: opt(flag),
    role_ids: opt(listOf(text)),
    ...look,
  }),
  memberProfile: record<MemberProfile>('MemberProfile', {}),
  ban: record<Ban>('Ban', {
    user_id: req(someText),
    username: req(text),
    discriminator: orElse(text, () => ''),
    reason: maybeText,
  }),
  auditEntry: record<AuditEntry>('AuditEntry', {
    id: req(someText),
    actor_id: orElse(nullable(text), () => null),
    action: req(text),
    target_user_id: orElse(nullable(text), () => null),
    reason: maybeText,
    created_at: req(text),
  }),
  serverEmoji: record<ServerEmoji>('ServerEmoji', { id: req(someText), name: req(text), image_url: req(text) }),

  attachment,
  pinnedMessage: record<PinnedMessage>('PinnedMessage', {
    message_id: req(someText),
    channel_id: req(someText),
    author_id: opt(text),
    reply_to_message_id: maybeText,
    content: req(text),
    created_at: opt(text),
    updated_at: maybeText,
  }),
  reactionSummary: record<ReactionSummary>('ReactionSummary', {
    emoji_name: req(someText),
    count: req(count),
    reacted_by_me: orElse(flag, () => false),
  }),
  reactionUser: record<ReactionUser>('ReactionUser', { username: req(text), discriminator: orElse(text, () => '') }),
  sticker,

  friend: record<Friend>('Friend', {
    id: req(someText),
    username: req(text),
    discriminator: orElse(text, () => ''),
    ...look,
  }),
  friendRequest: record<FriendRequest>('FriendRequest', {
    id: req(someText),
    requester_id: req(someText),
    requester_username: req(text),
    requester_discriminator: orElse(text, () => ''),
    recipient_id: req(someText),
    recipient_username: req(text),
    recipient_discriminator: orElse(text, () => ''),
  }),
  blockedUser: record<BlockedUser>('BlockedUser', {
    id: req(someText),
    username: req(text),
    discriminator: orElse(text, () => ''),
  }),
  dmChannel: record<DmChannel>('DmChannel', {
    id: req(someText),
    kind: maybeText,
    name: maybeText,
    friend_id: maybeText,
    friend_username: maybeText,
    friend_discriminator: maybeText,
    friend_avatar_url: maybeText,
    friend_avatar_frame_url: maybeText,
    friend_profile_background_url: maybeText,
    friend_server_tag: maybeText,
    friend_server_tag_icon_url: maybeText,
    friend_server_tag_id: maybeText,
  }),
  dmMessage: record<DmMessage>('DmMessage', {
    id: req(someText),
    conversation_id: opt(someText),
    author_id: req(text),
    content: req(text),
    created_at: req(text),
  }),
  sessionRow: record<SessionRow>('SessionRow', {
    id: req(someText),
    created_at: opt(text),
    expires_at: opt(text),
    rotated_at: maybeText,
  }),
  supportThread: record<SupportThread>('SupportThread', {}),
  cosmetic: record<Cosmetic>('Cosmetic', {
    id: req(someText),
    kind: opt(text),
    name: opt(text),
    image_url: maybeText,
  }),
  ad: record<Ad>('Ad', {
    format: maybeText,
    image_url: maybeText,
    title: maybeText,
    body: maybeText,
    cta_label: maybeText,
    cta_url: maybeText,
  }),
  discoverServer: record<DiscoverServer>('DiscoverServer', {
    id: req(someText),
    name: req(text),
    description: maybeText,
    icon_url: maybeText,
    banner_url: maybeText,
    verified: opt(flag),
    category: maybeText,
    featured: opt(flag),
    joined: opt(flag),
    member_count: opt(count),
  }),
  // The voice session tells a token without its address in its own words.
  voiceToken: record<Record<string, unknown>>('VoiceToken', { url: opt(text), token: opt(text) }),
  screenToken: record<Record<string, unknown>>('ScreenToken', {
    url: opt(text),
    token: opt(text),
    max_height: opt(count),
    max_fps: opt(count),
  }),

  /** A message of a channel; `attachments` may be left out (none). */
  message: record<Message>('Message', {
    id: req(someText),
    channel_id: req(someText),
    author_id: req(text),
    reply_to_message_id: maybeText,
    content: req(text),
    system_kind: maybeText,
    attachments: orElse(listOf(attachment.fit), () => []),
    created_at: req(text),
    updated_at: maybeText,
    deleted_at: maybeText,
  }),
  /** What a deletion names of its message: the list keys only. */
  messageRef: record<Pick<Message, 'id' | 'channel_id'>>('MessageRef', {
    id: req(someText),
    channel_id: req(someText),
  }),
  stickerPack: record<StickerPack>('StickerPack', {
    id: req(someText),
    name: req(text),
    cover_url: orElse(nullable(text), () => null),
    stickers: orElse(listOf(sticker.fit), () => []),
  }),
  bootstrap: record<BootstrapInfo>('BootstrapInfo', {
    announcements: orElse(listOf(announcement.fit), () => []),
    feature_flags: opt(anything),
    sounds: opt(listOf(soundOverride.fit)),
  }),
  textList: orNone('text[]', text),
};

/**
 * What each answer of the method table holds, by the name a method gives: a record or a list of
 * records. The server list is one the page cannot go on without.
 */
export const answers = {
  tokenPair: checks.tokenPair,
  user: checks.user,
  mentionCounts: listCheck(checks.mentionCount),
  servers: wholeListCheck(checks.server),
  server: checks.server,
  serverEmojis: listCheck(checks.serverEmoji),
  roles: listCheck(checks.role),
  role: checks.role,
  members: listCheck(checks.member),
  memberProfile: checks.memberProfile,
  bans: listCheck(checks.ban),
  auditLog: listCheck(checks.auditEntry),
  channels: listCheck(checks.channel),
  channel: checks.channel,
  invite: checks.invite,
  messages: listCheck(checks.message),
  message: checks.message,
  pins: listCheck(checks.pinnedMessage),
  pinnedMessage: checks.pinnedMessage,
  reactions: listCheck(checks.reactionSummary),
  reactionUsers: listCheck(checks.reactionUser),
  stickerPacks: listCheck(checks.stickerPack),
  voiceToken: checks.voiceToken,
  screenToken: checks.screenToken,
  sessions: listCheck(checks.sessionRow),
  friends: listCheck(checks.friend),
  onlineFriends: checks.textList,
  friendRequests: listCheck(checks.friendRequest),
  friendRequest: checks.friendRequest,
  blocks: listCheck(checks.blockedUser),
  dmChannels: listCheck(checks.dmChannel),
  dmChannel: checks.dmChannel,
  dmMessages: listCheck(checks.dmMessage),
  dmMessage: checks.dmMessage,
  cosmetics: listCheck(checks.cosmetic),
  ads: listCheck(checks.ad),
  discoverServers: listCheck(checks.discoverServer),
  supportThread: checks.supportThread,
  bootstrap: checks.bootstrap,
};

export type AnswerKind = keyof typeof answers;
export type AnswerOf<K extends AnswerKind> = (typeof answers)[K] extends Check<infer T> ? T : never;

/**
 * The answer as its record kind, what does not fit dropped and counted in the log (the kind and the
 * count only: never the data); MISFIT when it holds nothing usable.
 */
export function checkAnswer<K extends AnswerKind>(kind: K, value: unknown): AnswerOf<K> | typeof MISFIT {
  const check = answers[kind] as Check<AnswerOf<K>>;
  const { value: fitted, dropped } = fitCounted(check, value);
  if (dropped > 0) console.warn(`[records] ${check.kind}: ${dropped} dropped`);
  return fitted;
}
