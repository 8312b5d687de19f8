// The feed's frames as a pure function: the state of the moment and one frame in, the changed
// pieces and the side effects out. The connection applies both; nothing here touches a store.
import type { Presence, TypingEntry, TypingMap } from './realtimeState';
import type { User } from '../records';
import type {
  AttachmentView,
  DmChannel,
  DmMessage,
  Member,
  Message,
  PinnedMessage,
  ReactionSummary,
  Server,
} from '../records';
import { attachmentsByMessage as attachmentViewsOf } from '../attachmentViews';
import { cutLine } from '../format';

export const TYPING_TTL_MS = 8_000;

export interface DispatchState {
  /** The session's access token of the moment, or null when signed out. */
  accessToken: string | null;
  activeChannelId: string | null;
  user: User | null;
  messages: Message[];
  servers: Server[];
  channelPins: PinnedMessage[];
  reactionSummaries: Record<string, ReactionSummary[]>;
  attachmentsByMessage: Record<string, AttachmentView[]>;
  serverMembers: Member[];
  profileUser: User | null;
  friendStatuses: Record<string, string>;
  typing: TypingMap;
  unreadChannels: string[];
  presenceMap: Record<string, Presence>;
  dmChannels: DmChannel[];
  /** The conversation whose messages `dmMessages` holds, or null. */
  dmMessagesOf: string | null;
  dmMessages: DmMessage[];
}

export type DispatchPatch = Partial<
  Omit<DispatchState, 'accessToken' | 'activeChannelId' | 'dmChannels' | 'dmMessagesOf'>
>;

export type RealtimeEffect =
  | { kind: 'notify'; message: Message }
  | { kind: 'reloadMentionCounts' }
  | { kind: 'reloadFriendRequests' }
  | { kind: 'reloadDms' }
  | { kind: 'sound'; event: 'friend-request' }
  | { kind: 'notice'; text: string }
  | { kind: 'desktopNotification'; title: string; body: string; tag: string; clickZone: 'home' };

export interface DispatchResult {
  patch: DispatchPatch;
  effects: RealtimeEffect[];
}

export interface RealtimeFrame {
  op: string;
  d: Record<string, unknown>;
}

/** A message event's data: text JSON, else nothing. `null`, `false`, `0` and `""` count as nothing. */
export function parseRealtimeFrame(data: unknown): unknown {
  if (typeof data !== 'string') return undefined;
  try {
    return JSON.parse(data) || undefined;
  } catch {
    return undefined;
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isString(value: unknown): value is string {
  return typeof value === 'string';
}

/** A message record whose list keys are usable; without them it could only corrupt the lists. */
function asMessage(value: unknown): Message | undefined {
  if (!isObject(value) || !isString(value.id) || !isString(value.channel_id)) return undefined;
  return value as unknown as Message;
}

const NOTHING: DispatchResult = Object.freeze({ patch: Object.freeze({}), effects: Object.freeze([]) }) as never;

function result(patch: DispatchPatch, effects: RealtimeEffect[] = []): DispatchResult {
  return { patch, effects };
}

/**
 * The copies that one batch of frames has made and nobody else holds yet. A frame writes into the
 * batch's own copy of a list or map in place, so a wave of frames copies each of them once per
 * batch instead of once per frame.
 */
class BatchCopies {
  private readonly own = new WeakSet<object>();

  /** `value` itself when the batch made it, else a copy that the batch then owns. */
  writable<T extends object>(value: T, copy: (value: T) => T): T {
    if (this.own.has(value)) return value;
    const made = copy(value);
    this.own.add(made);
    return made;
  }
}

const copyRecord = <T extends object>(value: T): T => ({ ...value });
const copyList = <T>(value: readonly T[]): T[] => [...value];
const copyMap = <K, V>(value: ReadonlyMap<K, V>): Map<K, V> => new Map(value);
const NO_TYPISTS: ReadonlyMap<string, TypingEntry> = new Map();

/**
 * What one parsed frame does to `state`. Lists in the patch are new copies; untouched fields are
 * left out, so a frame that changes nothing returns an empty patch.
 */
export function dispatchRealtimeFrame(state: DispatchState, frame: unknown, now: number): DispatchResult {
  return dispatchFrame(state, frame, now, new BatchCopies());
}

function dispatchFrame(state: DispatchState, frame: unknown, now: number, copies: BatchCopies): DispatchResult {
  if (!isObject(frame) || !isString(frame.op) || !isObject(frame.d)) return NOTHING;
  const d = frame.d;
  const open = state.activeChannelId;

  switch (frame.op) {
    case 'message.pin': {
      const pin = d.pinned_message;
      if (!isObject(pin) || open === null || pin.channel_id !== open) return NOTHING;
      if (state.channelPins.some((p) => p.message_id === pin.message_id)) return NOTHING;
      return result({ channelPins: [pin as unknown as PinnedMessage, ...state.channelPins] });
    }
    case 'message.unpin': {
      if (open === null || d.channel_id !== open) return NOTHING;
      if (!state.channelPins.some((p) => p.message_id === d.message_id)) return NOTHING;
      return result({ channelPins: state.channelPins.filter((p) => p.message_id !== d.message_id) });
    }
    case 'user.verified': {
      const verified = d.verified === true;
      const patch: DispatchPatch = {};
      if (state.serverMembers.some((m) => m.user_id === d.user_id)) {
        patch.serverMembers = state.serverMembers.map((m) => (m.user_id === d.user_id ? { ...m, verified } : m));
      }
      if (state.profileUser && state.profileUser.id === d.user_id)
        patch.profileUser = { ...state.profileUser, verified };
      if (state.user && state.user.id === d.user_id) patch.user = { ...state.user, verified };
      return result(patch);
    }
    case 'friend.request': {
      const text = `${cutLine(String(d.from_username ?? ''))}#${cutLine(String(d.from_discriminator ?? ''), 16)} хочет добавить вас в друзья`;
      const effects: RealtimeEffect[] = [];
      if (state.accessToken) effects.push({ kind: 'reloadFriendRequests' });
      effects.push(
        { kind: 'sound', event: 'friend-request' },
        { kind: 'notice', text },
        {
          kind: 'desktopNotification',
          title: 'Заявка в друзья',
          body: text,
          tag: 'zorvant:friend-request',
          clickZone: 'home',
        },
      );
      return result({}, effects);
    }
    case 'server.verified': {
      if (!state.servers.some((s) => s.id === d.server_id)) return NOTHING;
      const verified = d.verified === true;
      return result({ servers: state.servers.map((s) => (s.id === d.server_id ? { ...s, verified } : s)) });
    }
    case 'presence.update': {
      if (!isString(d.user_id)) return NOTHING;
      const previous = state.presenceMap[d.user_id];
      const status = d.status !== undefined && d.status !== null ? String(d.status) : (previous?.status ?? null);
      const presenceMap = copies.writable(state.presenceMap, copyRecord);
      presenceMap[d.user_id] = {
        activityName: isString(d.activity_name) ? d.activity_name : null,
        streaming: d.streaming === true,
        status,
      };
      const patch: DispatchPatch = { presenceMap };
      if (isString(d.status) && d.status !== '') {
        const friends = copies.writable(state.friendStatuses, copyRecord);
        if (d.status === 'offline') delete friends[d.user_id];
        else friends[d.user_id] = d.status;
        patch.friendStatuses = friends;
      }
      return result(patch);
    }
    case 'presence.online': {
      if (!isString(d.user_id)) return NOTHING;
      const known = Object.prototype.hasOwnProperty.call(state.friendStatuses, d.user_id);
      if (d.online === true) {
        if (known) return NOTHING;
        const friends = copies.writable(state.friendStatuses, copyRecord);
        friends[d.user_id] = 'online';
        return result({ friendStatuses: friends });
      }
      if (d.online === false && known) {
        const friends = copies.writable(state.friendStatuses, copyRecord);
        delete friends[d.user_id];
        return result({ friendStatuses: friends });
      }
      return NOTHING;
    }
    case 'typing.start': {
      if (!isString(d.channel_id) || !isString(d.user_id)) return NOTHING;
      const typing = copies.writable(state.typing as Map<string, ReadonlyMap<string, TypingEntry>>, copyMap);
      const users = copies.writable((typing.get(d.channel_id) ?? NO_TYPISTS) as Map<string, TypingEntry>, copyMap);
      users.set(d.user_id, { username: String(d.username ?? ''), expiresAt: now + TYPING_TTL_MS });
      typing.set(d.channel_id, users);
      return result({ typing });
    }
    case 'message.create':
    case 'message.update':
    case 'message.delete':
      return dispatchMessage(state, frame.op, asMessage(d.message), copies);
    case 'dm.message.create':
      return dispatchDmMessage(state, d.message);
    default:
      return NOTHING;
  }
}

/**
 * Frames that arrived together, in order, as one result: each frame sees the state the frames
 * before it left, so the patch is what applying them one by one would leave and the effects are
 * theirs in order.
 */
export function dispatchRealtimeFrames(state: DispatchState, frames: readonly unknown[], now: number): DispatchResult {
  if (frames.length === 1) return dispatchRealtimeFrame(state, frames[0], now);
  let current = state;
  const patch: DispatchPatch = {};
  const effects: RealtimeEffect[] = [];
  // What an earlier frame of the batch copied is the batch's own until it is returned, so a run of
  // new messages copies the list once and a presence or typing wave each map once.
  const copies = new BatchCopies();
  for (const frame of frames) {
    const step = dispatchFrame(current, frame, now, copies);
    if (step === NOTHING) continue;
    Object.assign(patch, step.patch);
    current = { ...current, ...step.patch };
    for (const effect of step.effects) effects.push(effect);
  }
  return result(patch, effects);
}

// The ids of the last message list the feed saw, so that a burst of new messages is checked
// against a set instead of a scan of the whole list per frame.
let listed: { messages: readonly Message[]; ids: Set<string> } | null = null;

function listedIds(messages: readonly Message[]): Set<string> {
  if (listed?.messages !== messages) listed = { messages, ids: new Set(messages.map((m) => m.id)) };
  return listed.ids;
}

function dispatchMessage(
  state: DispatchState,
  op: string,
  message: Message | undefined,
  copies: BatchCopies,
): DispatchResult {
  if (!message) return NOTHING;
  const open = state.activeChannelId;
  if (open === null || message.channel_id !== open) {
    if (op !== 'message.create') return NOTHING;
    const patch: DispatchPatch = {};
    if (!state.unreadChannels.includes(message.channel_id)) {
      const unread = copies.writable(state.unreadChannels, copyList);
      unread.push(message.channel_id);
      patch.unreadChannels = unread;
    }
    return result(patch, [{ kind: 'notify', message }, { kind: 'reloadMentionCounts' }]);
  }

  if (op === 'message.delete') {
    const patch: DispatchPatch = {};
    if (state.messages.some((m) => m.id === message.id)) {
      patch.messages = state.messages.filter((m) => m.id !== message.id);
    }
    if (state.channelPins.some((p) => p.message_id === message.id)) {
      patch.channelPins = state.channelPins.filter((p) => p.message_id !== message.id);
    }
    return result(patch);
  }

  if (op === 'message.update') {
    const patch: DispatchPatch = {};
    if (state.messages.some((m) => m.id === message.id)) {
      patch.messages = state.messages.map((m) => (m.id === message.id ? message : m));
    }
    if (state.channelPins.some((p) => p.message_id === message.id)) {
      patch.channelPins = state.channelPins.map((p) =>
        p.message_id === message.id ? { ...p, content: message.content, updated_at: message.updated_at } : p,
      );
    }
    return result(patch);
  }

  // message.create in the open channel; the composer may already have listed it from the send reply.
  // A new message gets no reaction entry: a missing entry reads as none (reactionsOf), and copying
  // the whole map on every message would cost more than the rest of the frame.
  const ids = listedIds(state.messages);
  if (ids.has(message.id)) return NOTHING;
  const messages = copies.writable(state.messages, copyList);
  messages.push(message);
  const patch: DispatchPatch = { messages };
  // The new list is the old one and this message: its set is the old set with this id.
  ids.add(message.id);
  listed = { messages, ids };
  const views = attachmentViewsOf([message])[message.id];
  if (views) {
    const attachments = copies.writable(state.attachmentsByMessage, copyRecord);
    attachments[message.id] = views;
    patch.attachmentsByMessage = attachments;
  }
  const effects: RealtimeEffect[] = [];
  if (message.author_id !== state.user?.id) effects.push({ kind: 'notify', message });
  effects.push({ kind: 'reloadMentionCounts' });
  return result(patch, effects);
}

/**
 * A conversation's new message joins the held messages of that conversation unless listed; one of a
 * conversation the list does not know yet (a friend wrote first, a group took the user in) reloads it.
 */
function dispatchDmMessage(state: DispatchState, value: unknown): DispatchResult {
  if (!isObject(value) || !isString(value.id) || !isString(value.conversation_id)) return NOTHING;
  const message = value as unknown as DmMessage;
  const patch: DispatchPatch = {};
  if (state.dmMessagesOf === message.conversation_id && !state.dmMessages.some((m) => m.id === message.id)) {
    patch.dmMessages = [...state.dmMessages, message];
  }
  const known = state.dmChannels.some((dm) => dm.id === message.conversation_id);
  return result(patch, !known && state.accessToken ? [{ kind: 'reloadDms' }] : []);
}

/** The typing map without expired entries; the same value when nothing expired. */
export function pruneTyping(typing: TypingMap, now: number): TypingMap {
  // Looked through first: a second of a long wave that expires nothing copies nothing.
  let expired = false;
  for (const users of typing.values()) {
    for (const entry of users.values()) {
      if (entry.expiresAt <= now) {
        expired = true;
        break;
      }
    }
    if (expired) break;
  }
  if (!expired) return typing;
  const next = new Map<string, ReadonlyMap<string, TypingEntry>>();
  for (const [channelId, users] of typing) {
    const kept = new Map<string, TypingEntry>();
    for (const [userId, entry] of users) if (entry.expiresAt > now) kept.set(userId, entry);
    if (kept.size > 0) next.set(channelId, kept.size === users.size ? users : kept);
  }
  return next;
}

/**
 * Names typing in the open channel, the own user and expired entries left out, in first-added order;
 * at most `limit` of them, so that a line showing a few names costs no pass over a wave of typists.
 */
export function typingNames(
  typing: TypingMap,
  activeChannelId: string | null,
  ownUserId: string | null | undefined,
  now: number,
  limit = Infinity,
): string[] {
  if (activeChannelId === null) return [];
  const users = typing.get(activeChannelId);
  if (!users) return [];
  const names: string[] = [];
  for (const [userId, entry] of users) {
    if (names.length >= limit) break;
    if (userId !== ownUserId && entry.expiresAt > now) names.push(entry.username);
  }
  return names;
}
