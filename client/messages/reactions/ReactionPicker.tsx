/** The overlay with the emoji picker that adds a reaction to one message. */
import type { MouseEvent } from 'react';
import { Modal } from '../../core/ui/Modal';
import { usePickers } from '../pickers/pickersLoader';
import { toggleReaction, type ReactionPickerState } from './reactions';
import { closeOverlay, overlayNow, useOverlay } from '../../core/overlays';
import { useChannelMessagesStore } from '../list/channelMessages';
import { rememberEmoji } from '../pickers/recentPicks';

export const closeReactionPicker = (): void => closeOverlay('reactionPicker');

/** A pick toggles that reaction on the message, if it is still loaded, and is remembered in any case. */
export function pickReaction(emoji: string): void {
  const picker = overlayNow('reactionPicker');
  closeReactionPicker();
  if (!picker) return;
  const message = useChannelMessagesStore.getState().messages.find((m) => m.id === picker.messageId);
  if (message) void toggleReaction(message, emoji);
  rememberEmoji(emoji);
}

const BOX_WIDTH = 344;
const BOX_HEIGHT = 380;

/** Where the box goes for a pointer position, kept inside the window's right and bottom edges. */
export function reactionPickerPosition(
  { x, y }: Pick<ReactionPickerState, 'x' | 'y'>,
  width: number,
  height: number,
): { left: number; top: number } {
  return { left: Math.min(x, width - BOX_WIDTH), top: Math.min(y, height - BOX_HEIGHT) };
}

function ReactionPickerBox({ picker }: { picker: ReactionPickerState }) {
  const pickers = usePickers();
  const position = reactionPickerPosition(picker, window.innerWidth, window.innerHeight);
  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    closeReactionPicker();
  };
  return (
    <Modal
      backdrop="reaction-picker-overlay"
      className="reaction-picker panel-surface"
      label="Добавить реакцию"
      style={position}
      onClose={closeReactionPicker}
      onContextMenu={onContextMenu}
    >
      {pickers && <pickers.EmojiPicker onPick={pickReaction} />}
    </Modal>
  );
}

export function ReactionPicker() {
  const picker = useOverlay('reactionPicker');
  return picker ? <ReactionPickerBox picker={picker} /> : null;
}
