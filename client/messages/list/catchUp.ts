/** What the open channel catches up on after the feed came back; loaded on demand. */
import { api, errorMessage } from '../../core/api';
import { attachmentsByMessage } from '../../core/attachmentViews';
import { setNotice } from '../../core/notices';
import { mergeNewestPage } from '../../core/pageMerge';
import { openChannelId } from '../../servers/activeServer';
import { isCurrent, mergeReactionReplies, useChannelMessagesStore } from './channelMessages';
import type { Message } from '../../core/records';

const sameMessage = (a: Message, b: Message) =>
  a.content === b.content && a.updated_at === b.updated_at && a.attachments?.length === b.attachments?.length;

/**
 * After the feed came back: the open channel's newest page merged by id into what is loaded, so
 * that messages pushed while it was down show, edits and deletions apply, and the history, the
 * scroll position and the stick to the bottom stay. The pins are loaded again too. An answer for a
 * channel the user has left is dropped.
 */
export async function reloadOpenChannel(token: string): Promise<void> {
  const channelId = openChannelId();
  if (!channelId) return;
  const fail = (error: unknown) => {
    if (isCurrent(token, channelId)) setNotice(errorMessage(error));
  };
  const messages = api.listMessages(token, channelId).then((newestFirst) => {
    if (!isCurrent(token, channelId)) return;
    const page = [...newestFirst].reverse();
    const held = useChannelMessagesStore.getState().messages;
    const merged = mergeNewestPage(held, page, sameMessage);
    if (merged === held) return;
    const list = [...merged];
    const known = new Set(held);
    const changed = list.filter((m) => !known.has(m));
    const views = useChannelMessagesStore.getState().attachmentsByMessage;
    useChannelMessagesStore.setState({
      messages: list,
      attachmentsByMessage: { ...views, ...attachmentsByMessage(changed) },
    });
    return loadMoreReactions(token, channelId, changed);
  }, fail);
  const pins = api.listPinnedMessages(token, channelId).then((channelPins) => {
    if (isCurrent(token, channelId)) useChannelMessagesStore.setState({ channelPins });
  }, fail);
  await Promise.all([messages, pins]);
}

/** The reactions of some messages, merged into the map; every other message keeps its entry. */
async function loadMoreReactions(token: string, channelId: string, messages: Message[]): Promise<void> {
  if (messages.length === 0) return;
  const replies = await Promise.allSettled(messages.map((m) => api.listReactions(token, m.channel_id, m.id, '_')));
  if (!isCurrent(token, channelId)) return;
  const previous = useChannelMessagesStore.getState().reactionSummaries;
  useChannelMessagesStore.setState({
    reactionSummaries: { ...previous, ...mergeReactionReplies(previous, messages, replies) },
  });
}
