/** The message menu, the edit dialog, the pins panel and the bookmarks popover. */
import {
  Bookmark,
  BookmarkCheck,
  Copy,
  Forward,
  MessageSquareReply,
  Pencil,
  Pin,
  PinOff,
  Smile,
  Trash2,
} from 'lucide-react';
import { messageLimit } from '../../core/format';
import { useAppStore } from '../../core/store';
import { ContextMenu, type ContextMenuEntry } from '../../core/ui/ContextMenu';
import { PromptDialog } from '../../core/ui/PromptDialog';
import { useActiveServerStore } from '../../servers/activeServer';
import { useChannelMessagesStore } from '../list/channelMessages';
import { setForwardSource, setReplyTarget } from '../composer/composerState';
import { jumpToMessage } from '../finding/finding';
import { closeMessageMenu, useMessageActionsStore } from './messageActionsState';
import {
  bookmarkedLoadedMessages,
  closeEditDialog,
  deleteOwnMessage,
  isOwnMessage,
  isPinned,
  openEditDialog,
  pinnedToMessage,
  saveMessageEdit,
  toggleBookmark,
  togglePin,
} from './messageChanges';
import { openReactionPicker } from '../reactions/reactions';
import type { Message, PinnedMessage } from '../../core/records';
import { IconButton } from '../../core/ui/IconButton';
import { Modal } from '../../core/ui/Modal';
import { focusHome } from '../../core/ui/focusHome';
import { closeOverlay, useOverlay } from '../../core/overlays';

/** A missing clipboard or a refused write does nothing. */
function copyText(text: string): void {
  try {
    void navigator.clipboard?.writeText(text).catch(() => undefined);
  } catch {
    // No clipboard interface here.
  }
}

export function messageMenuItems(
  message: Message,
  menu: { x: number; y: number },
  bookmarked: boolean,
  pins: readonly PinnedMessage[],
): ContextMenuEntry[] {
  const pinned = isPinned(pins, message.id);
  const items: ContextMenuEntry[] = [
    // The answer and the forward go on in the composer, so the focus goes there too.
    {
      label: 'Ответить',
      icon: <MessageSquareReply size={16} />,
      onSelect: () => {
        setReplyTarget(message.id);
        focusHome();
      },
    },
    {
      label: 'Переслать',
      icon: <Forward size={16} />,
      onSelect: () => {
        setForwardSource(message.id);
        focusHome();
      },
    },
    {
      label: 'Добавить реакцию',
      icon: <Smile size={16} />,
      onSelect: () => openReactionPicker(menu.x, menu.y, message.id),
    },
    { label: 'Копировать текст', icon: <Copy size={16} />, onSelect: () => copyText(message.content) },
    { label: 'Копировать ID сообщения', icon: <Copy size={16} />, onSelect: () => copyText(message.id) },
    {
      label: bookmarked ? 'Убрать закладку' : 'В закладки',
      icon: bookmarked ? <BookmarkCheck size={16} /> : <Bookmark size={16} />,
      onSelect: () => toggleBookmark(message.id),
    },
    {
      label: pinned ? 'Открепить' : 'Закрепить',
      icon: pinned ? <PinOff size={16} /> : <Pin size={16} />,
      onSelect: () => void togglePin(message),
    },
  ];
  if (!isOwnMessage(message)) return items;
  return [
    ...items,
    { separator: true },
    { label: 'Редактировать', icon: <Pencil size={16} />, onSelect: () => openEditDialog(message) },
    { label: 'Удалить', icon: <Trash2 size={16} />, danger: true, onSelect: () => void deleteOwnMessage(message.id) },
  ];
}

export function MessageContextMenu() {
  const menu = useOverlay('messageMenu');
  const bookmarks = useMessageActionsStore((s) => s.bookmarks);
  const pins = useChannelMessagesStore((s) => s.channelPins);
  const message = useChannelMessagesStore((s) => (menu ? s.messages.find((m) => m.id === menu.messageId) : undefined));
  if (!menu || !message) return null;
  return (
    <ContextMenu
      x={menu.x}
      y={menu.y}
      items={messageMenuItems(message, menu, bookmarks.includes(message.id), pins)}
      onClose={closeMessageMenu}
    />
  );
}

export function EditMessageDialog() {
  const edit = useOverlay('messageEdit');
  if (!edit) return null;
  return (
    <PromptDialog
      key={edit.messageId}
      icon={<Pencil size={24} />}
      title="Редактировать сообщение"
      label="Текст сообщения"
      initialValue={edit.initialText}
      multiline
      maxLength={messageLimit}
      submitLabel="Сохранить"
      isValid={(value) => value !== edit.initialText}
      onClose={closeEditDialog}
      onSubmit={(value) => saveMessageEdit(edit.messageId, value)}
    />
  );
}

/** The signed-in user's username, a member's username, or "Участник". */
function pinAuthor(authorId: string | undefined): string {
  const user = useAppStore.getState().user;
  if (user && authorId === user.id) return user.username;
  const member = useActiveServerStore.getState().serverMembers.find((m) => m.user_id === authorId);
  return member?.username || 'Участник';
}

export function PinsPanel() {
  const open = useMessageActionsStore((s) => s.pinsOpen);
  const pins = useChannelMessagesStore((s) => s.channelPins);
  useActiveServerStore((s) => s.serverMembers);
  if (!open) return null;
  return (
    <section className="pins-panel" aria-label="Закрепленные сообщения">
      {pins.length === 0 ? (
        <div className="empty-state">Закрепленных сообщений нет</div>
      ) : (
        pins.map((pin) => (
          <div key={pin.message_id} className="pin-row">
            <Pin size={14} aria-hidden="true" />
            <strong>{pinAuthor(pin.author_id)}</strong>
            <span>{pin.content}</span>
            <IconButton className="icon-button" label="Открепить" onClick={() => void togglePin(pinnedToMessage(pin))}>
              <PinOff size={14} />
            </IconButton>
          </div>
        ))
      )}
    </section>
  );
}

export { openBookmarks, togglePinsPanel } from './messageActionsState';
const closeBookmarks = () => closeOverlay('bookmarks');

export function BookmarksPopover() {
  const open = useOverlay('bookmarks') !== undefined;
  const bookmarks = useMessageActionsStore((s) => s.bookmarks);
  const messages = useChannelMessagesStore((s) => s.messages);
  if (!open) return null;
  const marked = bookmarkedLoadedMessages(messages, bookmarks);
  return (
    <Modal
      backdrop="quick-switcher-backdrop"
      as="section"
      className="bookmarks-popover panel-surface"
      label="Закладки"
      onClose={closeBookmarks}
    >
      <h2>Закладки</h2>
      {marked.length === 0 ? (
        <div className="empty-state">Нет сохраненных сообщений</div>
      ) : (
        marked.map((message) => (
          <button
            key={message.id}
            type="button"
            onClick={() => {
              jumpToMessage(message.id);
              closeBookmarks();
            }}
          >
            <BookmarkCheck size={14} aria-hidden="true" />
            <span>{message.content}</span>
          </button>
        ))
      )}
    </Modal>
  );
}
