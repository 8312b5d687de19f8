/**
 * Reactions of the open channel's messages: the user's own toggle, the names of who reacted (asked
 * for when the pointer rests on a reaction) and the picker's opening.
 */
import { declareStore } from '../../core/declareStore';
import { api } from '../../core/api';
import { openChannelId } from '../../servers/activeServer';
import { useChannelMessagesStore } from '../list/channelMessages';
import type { Message, ReactionSummary } from '../../core/records';
import { openOverlay } from '../../core/overlays';
import { sessionToken } from '../../core/sessionRequest';

/** Names "<username>#<discriminator>" by "<message id>:<emoji>"; an empty list counts as loaded. */
export type ReactorNames = Record<string, readonly string[]>;

export interface ReactionPickerState {
  x: number;
  y: number;
  messageId: string;
}

interface ReactionsState {
  reactorNames: ReactorNames;
}

declare module '../../core/overlays' {
  interface OverlayKinds {
    reactionPicker: ReactionPickerState;
  }
}

const empty = (): ReactionsState => ({ reactorNames: {} });

export const useReactionsStore = declareStore<ReactionsState>('reactions', {
  // The names belong to what this account could see; another account starts without them.
  signOut: 'reset',
  sample: { reactorNames: { 'm1:👍': ['vera'] } },
})(empty);

export const reactorKey = (messageId: string, emoji: string): string => `${messageId}:${emoji}`;

const NAMES_SHOWN = 8;

/** Who reacted, from the names loaded: the first eight, and how many more. */
function reactors(names: readonly string[], count: number): string {
  if (names.length <= NAMES_SHOWN) return names.join(', ');
  return `${names.slice(0, NAMES_SHOWN).join(', ')} и ещё ${count - NAMES_SHOWN}`;
}

/** The hover text of a reaction button, from the names loaded for it (undefined: not loaded yet). */
export function reactionTooltip(names: readonly string[] | undefined, emoji: string, count: number): string {
  if (!names) return `${emoji} — наведите, чтобы увидеть кто`;
  if (names.length === 0) return emoji;
  return `${reactors(names, count)} — ${emoji}`;
}

/**
 * A reaction button's name: what it shows, the emoji and the count, then who reacted once the
 * names are loaded (a focus loads them, as a hover does).
 */
export function reactionName(names: readonly string[] | undefined, emoji: string, count: number): string {
  return names && names.length > 0 ? `${emoji} ${count}: ${reactors(names, count)}` : `${emoji} ${count}`;
}

/** Reactions worth a button: those that someone still holds. */
export const shownReactions = (summaries: readonly ReactionSummary[]): ReactionSummary[] =>
  summaries.filter((s) => s.count > 0);

function forgetNames(messageId: string, emoji: string): void {
  const key = reactorKey(messageId, emoji);
  const { reactorNames } = useReactionsStore.getState();
  if (!(key in reactorNames)) return;
  const rest = { ...reactorNames };
  delete rest[key];
  useReactionsStore.setState({ reactorNames: rest });
}

/**
 * Adds the user's reaction, or takes it back when the stored list says the user holds it. Nothing
 * changes before the answer; an answer for a channel that is no longer open is dropped.
 */
export async function toggleReaction(message: Message, emoji: string): Promise<void> {
  const token = sessionToken();
  if (!token) return;
  const summaries = useChannelMessagesStore.getState().reactionSummaries[message.id] ?? [];
  const mine = summaries.some((s) => s.emoji_name === emoji && s.reacted_by_me);
  let reply: ReactionSummary[];
  try {
    reply = await (mine ? api.removeReaction : api.addReaction)(token, message.channel_id, message.id, emoji);
  } catch {
    return;
  }
  forgetNames(message.id, emoji);
  if (openChannelId() !== message.channel_id || !Array.isArray(reply)) return;
  const map = useChannelMessagesStore.getState().reactionSummaries;
  useChannelMessagesStore.setState({ reactionSummaries: { ...map, [message.id]: reply } });
}

/** Fills the names of one reaction once; a failure stores nothing, so the next hover asks again. */
export async function loadReactionUsers(message: Message, emoji: string): Promise<void> {
  const token = sessionToken();
  const key = reactorKey(message.id, emoji);
  if (!token || key in useReactionsStore.getState().reactorNames) return;
  try {
    const users = await api.listReactionUsers(token, message.channel_id, message.id, emoji);
    const names = users.map((u) => `${u.username}#${u.discriminator}`);
    useReactionsStore.setState({ reactorNames: { ...useReactionsStore.getState().reactorNames, [key]: names } });
  } catch {
    // shown as not loaded; the next hover asks again
  }
}

export const openReactionPicker = (x: number, y: number, messageId: string): void =>
  openOverlay('reactionPicker', { x, y, messageId });
