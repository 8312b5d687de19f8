/** The window-wide overlays of the chat: shortcuts, the image viewer and the dialogs of the other tools. */
import { lazyWhile } from '../../core/ui/lazyView';
import { useFindingStore } from '../finding/finding';
import { useOverlayStore } from './globalKeys';
import { useMessageActionsStore } from '../actions/messageActionsState';

// The finding dialogs, the message tools' overlays and the window's dialogs are chunks of their own, drawn while open.
const FindDialogs = lazyWhile(
  () => useFindingStore((s) => s.switcherOpen || s.searchOpen || s.inboxOpen || s.dateOpen),
  () => import('../finding/FindDialogs').then((m) => m.FindDialogs),
);
const MessageContextMenu = lazyWhile(
  () => useMessageActionsStore((s) => s.menu !== null),
  () => import('../actions/MessageActions').then((m) => m.MessageContextMenu),
);
const EditMessageDialog = lazyWhile(
  () => useMessageActionsStore((s) => s.edit !== null),
  () => import('../actions/MessageActions').then((m) => m.EditMessageDialog),
);
const BookmarksPopover = lazyWhile(
  () => useMessageActionsStore((s) => s.bookmarksOpen),
  () => import('../actions/MessageActions').then((m) => m.BookmarksPopover),
);

const ShortcutsDialog = lazyWhile(
  () => useOverlayStore((s) => s.shortcutsOpen),
  () => import('./ChatDialogs').then((m) => m.ShortcutsDialog),
);
const ImageViewer = lazyWhile(
  () => useOverlayStore((s) => s.image !== null),
  () => import('./ChatDialogs').then((m) => m.ImageViewer),
);

export function ChatOverlays() {
  return (
    <>
      <MessageContextMenu />
      <EditMessageDialog />
      <BookmarksPopover />
      <FindDialogs />
      <ShortcutsDialog />
      <ImageViewer />
    </>
  );
}
