/** The active channel's messages, pins, reactions and attachment views. */
import { useEffect } from 'react';
import { create } from 'zustand';
import { api, errorMessage } from '../core/api';
import { attachmentsByMessage } from '../core/attachmentViews';
import { setNotice } from '../core/notices';
import { onSignOut } from '../core/session';
import { useAppStore } from '../core/store';
import type { AttachmentView, Message, PinnedMessage, ReactionSummary } from './types';

interface ChannelMessagesState {
  channelPins: PinnedMessage[];
  reactionSummaries: Record<string, ReactionSummary[]>;
  attachmentsByMessage: Record<string, AttachmentView[]>;
}

const empty = (): ChannelMessagesState => ({ channelPins: [], reactionSummaries: {}, attachmentsByMessage: {} });

export const useChannelMessagesStore = create<ChannelMessagesState>()(empty);

export function resetChannelMessagesState(): void {
  useChannelMessagesStore.setState(empty());
}
onSignOut(resetChannelMessagesState);

/** A message's reactions; a message without an entry has none. */
export function reactionsOf(summaries: Record<string, ReactionSummary[]>, messageId: string): ReactionSummary[] {
  return summaries[messageId] ?? [];
}

function isCurrent(token: string, channelId: string): boolean {
  const state = useAppStore.getState();
  return state.activeChannelId === channelId && state.session?.accessToken === token;
}

/** One summary request per loaded message; the map is replaced for exactly these messages. */
export async function loadReactions(token: string, channelId: string, messages: Message[]): Promise<void> {
  try {
    const lists = await Promise.all(messages.map((m) => api.listReactions(token, m.channel_id, m.id, '_')));
    if (!isCurrent(token, channelId)) return;
    const reactionSummaries: Record<string, ReactionSummary[]> = {};
    messages.forEach((m, i) => {
      reactionSummaries[m.id] = lists[i];
    });
    useChannelMessagesStore.setState({ reactionSummaries });
  } catch {
    // reactions show again at the next load
  }
}

export async function loadChannelMessages(token: string, channelId: string): Promise<void> {
  const fail = (error: unknown) => {
    if (isCurrent(token, channelId)) setNotice(errorMessage(error));
  };
  const messages = api.listMessages(token, channelId).then((newestFirst) => {
    if (!isCurrent(token, channelId)) return;
    const ordered = [...newestFirst].reverse();
    useAppStore.getState().setMessages(ordered);
    useChannelMessagesStore.setState({ attachmentsByMessage: attachmentsByMessage(ordered) });
    return loadReactions(token, channelId, ordered);
  }, fail);
  const pins = api.listPinnedMessages(token, channelId).then((channelPins) => {
    if (isCurrent(token, channelId)) useChannelMessagesStore.setState({ channelPins });
  }, fail);
  await Promise.all([messages, pins]);
}

/** Runs the load whenever the access token or the active channel changes and both are present. */
export function useChannelMessagesLoad(): void {
  const token = useAppStore((s) => s.session?.accessToken ?? '');
  const channelId = useAppStore((s) => s.activeChannelId);
  useEffect(() => {
    if (token && channelId) void loadChannelMessages(token, channelId);
  }, [token, channelId]);
}
