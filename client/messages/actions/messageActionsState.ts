/**
 * The message menu's state, the pins panel's and the bookmarks', and the read marks. What the menu's
 * items do comes with the menu (messageChanges.ts).
 */
import { declareStore } from '../../core/declareStore';
import { closeOverlay, openOverlay } from '../../core/overlays';
import { loadStringList } from '../../core/storage';
import { addUnreadChannel } from '../../core/realtime/unread';
import { openChannelId } from '../../servers/activeServer';
import { markChannelRead as markChannelReadById } from '../../servers/channels/channelList';
import type { MentionLabels } from '../composer/composerText';

export const BOOKMARKS_KEY = 'zorvant_bookmarked_messages';

declare module '../../core/overlays' {
  interface OverlayKinds {
    messageMenu: { x: number; y: number; messageId: string };
    /** The edit dialog with its own label map, apart from the composer's. */
    messageEdit: { messageId: string; initialText: string; labels: MentionLabels };
    bookmarks: true;
  }
}

interface MessageActionsState {
  pinsOpen: boolean;
  bookmarks: string[];
}

export const useMessageActionsStore = declareStore<MessageActionsState>('messageActions', { signOut: 'kept' })(() => ({
  pinsOpen: false,
  bookmarks: loadStringList(BOOKMARKS_KEY),
}));

export const togglePinsPanel = () => useMessageActionsStore.setState((s) => ({ pinsOpen: !s.pinsOpen }));
export const openBookmarks = () => openOverlay('bookmarks');

export function openMessageMenu(event: { preventDefault?: () => void; clientX: number; clientY: number }, id: string) {
  event.preventDefault?.();
  openOverlay('messageMenu', { x: event.clientX, y: event.clientY, messageId: id });
}

export const closeMessageMenu = () => closeOverlay('messageMenu');

// ---------------------------------------------------------------------------------------------
// Read marks: local only, never sent to the service.

/** Zeroes the channel's mention count and drops its unread mark. */
export const markReadById = (channelId: string): void => markChannelReadById(channelId);

export function markChannelRead(): void {
  const channelId = openChannelId();
  if (channelId) markReadById(channelId);
}

export function markChannelUnread(): void {
  const channelId = openChannelId();
  if (channelId) addUnreadChannel(channelId);
}
