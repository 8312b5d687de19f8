/** The window-wide overlays of the chat: shortcuts, the image viewer and the dialogs of the other tools. */
import { lazyWhileOpen } from '../../core/ui/lazyView';
import { findingKinds } from '../finding/finding';

// The finding dialogs, the message tools' overlays and the window's dialogs are chunks of their own, drawn while open.
const FindDialogs = lazyWhileOpen(findingKinds, () => import('../finding/FindDialogs').then((m) => m.FindDialogs));
const MessageContextMenu = lazyWhileOpen(['messageMenu'], () =>
  import('../actions/MessageActions').then((m) => m.MessageContextMenu),
);
const EditMessageDialog = lazyWhileOpen(['messageEdit'], () =>
  import('../actions/MessageActions').then((m) => m.EditMessageDialog),
);
const BookmarksPopover = lazyWhileOpen(['bookmarks'], () =>
  import('../actions/MessageActions').then((m) => m.BookmarksPopover),
);

const ShortcutsDialog = lazyWhileOpen(['shortcuts'], () => import('./ChatDialogs').then((m) => m.ShortcutsDialog));
const ImageViewer = lazyWhileOpen(['imageViewer'], () => import('./ChatDialogs').then((m) => m.ImageViewer));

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
