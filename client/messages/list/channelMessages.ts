/** The active channel's messages, pins, reactions and attachment views. */
import { declareStore, type Store } from '../../core/declareStore';
import { useEffect, useRef } from 'react';
import { api, errorMessage } from '../../core/api';
import { attachmentsByMessage } from '../../core/attachmentViews';
import { setNotice } from '../../core/notices';
import { postTask } from '../../core/realtime/realtime';
import { useAppStore } from '../../core/store';
import { openChannelId, useActiveServerStore, useOpenChannelId } from '../../servers/activeServer';
import type { AttachmentView, Message, PinnedMessage, ReactionSummary } from '../../core/records';

interface ChannelMessagesState {
  /** The open channel's loaded messages, oldest first. */
  messages: Message[];
  channelPins: PinnedMessage[];
  reactionSummaries: Record<string, ReactionSummary[]>;
  attachmentsByMessage: Record<string, AttachmentView[]>;
}

const empty = (): ChannelMessagesState => ({
  messages: [],
  channelPins: [],
  reactionSummaries: {},
  attachmentsByMessage: {},
});

export const useChannelMessagesStore: Store<ChannelMessagesState> = declareStore<ChannelMessagesState>(
  'channelMessages',
  {
    signOut: resetChannelMessagesState,
    sample: {
      messages: [{ id: 'm1', channel_id: 'c1', author_id: 'u1', content: 'hi', attachments: [], created_at: '' }],
      channelPins: [{ message_id: 'm1', channel_id: 'c1', content: 'hi' }],
    },
    feed: {
      read: () => {
        const { messages, channelPins, reactionSummaries, attachmentsByMessage } = useChannelMessagesStore.getState();
        return { messages, channelPins, reactionSummaries, attachmentsByMessage };
      },
      write: ({ messages, channelPins, reactionSummaries, attachmentsByMessage }) => {
        if (!messages && !channelPins && !reactionSummaries && !attachmentsByMessage) return;
        useChannelMessagesStore.setState({
          ...(messages && { messages }),
          ...(channelPins && { channelPins }),
          ...(reactionSummaries && { reactionSummaries }),
          ...(attachmentsByMessage && { attachmentsByMessage }),
        });
      },
    },
  },
)(empty);

// The active server's channel list emptied (the server was deleted): its messages go with it.
useActiveServerStore.subscribe((state, previous) => {
  if (state.channels.length === 0 && previous.channels.length > 0) useChannelMessagesStore.setState({ messages: [] });
});

export function resetChannelMessagesState(): void {
  useChannelMessagesStore.setState(empty());
}

/** A message this client sent joins the list, unless the feed brought it first. */
export function addSentMessage(message: Message): void {
  const { messages } = useChannelMessagesStore.getState();
  if (!messages.some((m) => m.id === message.id))
    useChannelMessagesStore.setState({ messages: [...messages, message] });
}

/** A message's reactions; a message without an entry has none. */
export function reactionsOf(summaries: Record<string, ReactionSummary[]>, messageId: string): ReactionSummary[] {
  return summaries[messageId] ?? [];
}

/** Whether an answer for that token and channel still belongs to what is shown. */
export function isCurrent(token: string, channelId: string): boolean {
  return openChannelId() === channelId && useAppStore.getState().session?.accessToken === token;
}

const timeOf = (m: Message) => Date.parse(m.created_at) || 0;

/**
 * The loaded page (oldest first) with the channel's messages that the feed pushed while it loaded:
 * those listed now, newer than the page's newest and not in it. Older ones that the page no longer
 * holds are dropped, the page being the truth for its range.
 */
export function mergePushed(page: Message[], listed: Message[], channelId: string): Message[] {
  const ids = new Set(page.map((m) => m.id));
  const newest = page.length > 0 ? timeOf(page[page.length - 1]) : -Infinity;
  const pushed = listed.filter((m) => m.channel_id === channelId && !ids.has(m.id) && timeOf(m) >= newest);
  return pushed.length > 0 ? [...page, ...pushed] : page;
}

/** A channel switch empties the list of everything but what the feed already pushed for the new channel. */
export function showChannel(channelId: string | null): void {
  const { messages } = useChannelMessagesStore.getState();
  const kept = channelId === null ? [] : messages.filter((m) => m.channel_id === channelId);
  useChannelMessagesStore.setState({
    messages: kept,
    channelPins: [],
    reactionSummaries: {},
    attachmentsByMessage: attachmentsByMessage(kept),
  });
}

/** One summary request per loaded message; the map is replaced for exactly these messages. */
export async function loadReactions(token: string, channelId: string, messages: Message[]): Promise<void> {
  const replies = await Promise.allSettled(messages.map((m) => api.listReactions(token, m.channel_id, m.id, '_')));
  if (!isCurrent(token, channelId)) return;
  const previous = useChannelMessagesStore.getState().reactionSummaries;
  useChannelMessagesStore.setState({ reactionSummaries: mergeReactionReplies(previous, messages, replies) });
}

/**
 * The reaction map of a load: each message's reply, and for a message whose request failed the list
 * it had before (none when it had none), so one failure costs no other message its reactions.
 */
export function mergeReactionReplies(
  previous: Record<string, ReactionSummary[]>,
  messages: readonly Message[],
  replies: readonly PromiseSettledResult<ReactionSummary[]>[],
): Record<string, ReactionSummary[]> {
  const map: Record<string, ReactionSummary[]> = {};
  messages.forEach((m, i) => {
    const reply = replies[i];
    if (reply?.status === 'fulfilled' && Array.isArray(reply.value)) map[m.id] = reply.value;
    else if (previous[m.id]) map[m.id] = previous[m.id];
  });
  return map;
}

export async function loadChannelMessages(token: string, channelId: string): Promise<void> {
  const fail = (error: unknown) => {
    if (isCurrent(token, channelId)) setNotice(errorMessage(error));
  };
  const messages = api.listMessages(token, channelId).then((newestFirst) => {
    if (!isCurrent(token, channelId)) return;
    const ordered = mergePushed([...newestFirst].reverse(), useChannelMessagesStore.getState().messages, channelId);
    useChannelMessagesStore.setState({ messages: ordered, attachmentsByMessage: attachmentsByMessage(ordered) });
    // The reaction requests go out in a task of their own, after the render of the rows that these writes start.
    return new Promise<void>((resolve) => postTask(resolve)).then(() => loadReactions(token, channelId, ordered));
  }, fail);
  const pins = api.listPinnedMessages(token, channelId).then((channelPins) => {
    if (isCurrent(token, channelId)) useChannelMessagesStore.setState({ channelPins });
  }, fail);
  await Promise.all([messages, pins]);
}

/** Runs the load whenever the access token or the active channel changes and both are present. */
export function useChannelMessagesLoad(): void {
  const token = useAppStore((s) => s.session?.accessToken ?? '');
  const channelId = useOpenChannelId();
  const shown = useRef<string | null>(null);
  useEffect(() => {
    // A new token reloads the same channel over its list; a switch starts from an empty one.
    if (shown.current !== channelId) {
      shown.current = channelId;
      showChannel(channelId);
    }
    if (token && channelId) void loadChannelMessages(token, channelId);
  }, [token, channelId]);
}
