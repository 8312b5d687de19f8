/** What the message menu's items do: edit, delete, pins and bookmarks. It comes with the menu. */
import { api } from '../../core/api';
import { closeOverlay, openOverlay, overlayNow } from '../../core/overlays';
import { writeStorage } from '../../core/storage';
import { useAppStore } from '../../core/store';
import { openChannelId, useActiveServerStore } from '../../servers/activeServer';
import { useChannelMessagesStore } from '../list/channelMessages';
import { labelsToMentions, mentionsToLabels } from '../composer/composerText';
import { BOOKMARKS_KEY, useMessageActionsStore } from './messageActionsState';
import type { Message, PinnedMessage } from '../../core/records';
import { sessionToken } from '../../core/sessionRequest';

export const isOwnMessage = (message: Pick<Message, 'author_id'>) =>
  message.author_id === useAppStore.getState().user?.id;

export const isPinned = (pins: readonly PinnedMessage[], messageId: string) =>
  pins.some((p) => p.message_id === messageId);

// ---------------------------------------------------------------------------------------------
// Bookmarks: the user's own, kept in local storage across sign-outs, never pruned.

export function toggleBookmark(messageId: string): void {
  const list = useMessageActionsStore.getState().bookmarks;
  const bookmarks = list.includes(messageId) ? list.filter((id) => id !== messageId) : [...list, messageId];
  writeStorage(BOOKMARKS_KEY, JSON.stringify(bookmarks));
  useMessageActionsStore.setState({ bookmarks });
}

/** The loaded messages that are bookmarked, newest first. */
export function bookmarkedLoadedMessages(messages: readonly Message[], bookmarks: readonly string[]): Message[] {
  const marked = new Set(bookmarks);
  return messages.filter((m) => marked.has(m.id)).reverse();
}

// ---------------------------------------------------------------------------------------------
// Pins

export function pinnedToMessage(pin: PinnedMessage): Message {
  return {
    id: pin.message_id,
    channel_id: pin.channel_id,
    author_id: pin.author_id ?? '',
    reply_to_message_id: pin.reply_to_message_id ?? null,
    content: pin.content,
    created_at: pin.created_at ?? '',
    updated_at: pin.updated_at ?? null,
    system_kind: null,
    attachments: [],
    deleted_at: null,
  };
}

const setPins = (channelPins: PinnedMessage[]) => useChannelMessagesStore.setState({ channelPins });
const pinsWithout = (messageId: string) =>
  useChannelMessagesStore.getState().channelPins.filter((p) => p.message_id !== messageId);

/** Pins or unpins; an answer for a channel that is no longer open is dropped. Failures stay silent. */
export async function togglePin(message: Pick<Message, 'id' | 'channel_id'>): Promise<void> {
  const access = sessionToken();
  if (!access) return;
  const channelId = message.channel_id;
  const stillOpen = () => openChannelId() === channelId;
  try {
    if (isPinned(useChannelMessagesStore.getState().channelPins, message.id)) {
      await api.unpinMessage(access, channelId, message.id);
      if (stillOpen()) setPins(pinsWithout(message.id));
    } else {
      const pin = await api.pinMessage(access, channelId, message.id);
      if (stillOpen()) setPins([pin, ...pinsWithout(message.id)]);
    }
  } catch {
    // The service decides who may pin; a refusal leaves the pins as they were.
  }
}

export async function deleteOwnMessage(messageId: string): Promise<void> {
  const access = sessionToken();
  if (!access) return;
  try {
    await api.deleteMessage(access, messageId);
  } catch {
    return;
  }
  const { messages } = useChannelMessagesStore.getState();
  useChannelMessagesStore.setState({ messages: messages.filter((m) => m.id !== messageId) });
  setPins(pinsWithout(messageId));
}

// ---------------------------------------------------------------------------------------------
// Edit

export function openEditDialog(message: Pick<Message, 'id' | 'content'>): void {
  const app = useAppStore.getState();
  const server = useActiveServerStore.getState();
  const { text, labels } = mentionsToLabels(message.content, {
    roles: server.serverRoles,
    members: server.serverMembers,
    user: app.user,
  });
  openOverlay('messageEdit', { messageId: message.id, initialText: text, labels });
}

export const closeEditDialog = () => closeOverlay('messageEdit');

/** Saves an edit; a failure rejects so that the dialog shows it and stays open. */
export async function saveMessageEdit(messageId: string, text: string): Promise<void> {
  const access = sessionToken();
  const edit = overlayNow('messageEdit');
  if (!access) {
    closeEditDialog();
    return;
  }
  const channelId = openChannelId();
  const content = labelsToMentions(text, edit?.messageId === messageId ? edit.labels : []);
  const updated = await api.updateMessage(access, messageId, content);
  if (openChannelId() !== channelId) return;
  const { messages } = useChannelMessagesStore.getState();
  useChannelMessagesStore.setState({ messages: messages.map((m) => (m.id === updated.id ? updated : m)) });
}
