/** The overlay with the emoji picker that adds a reaction to one message. */
import type { MouseEvent } from 'react';
import { Modal } from '../../core/ui/Modal';
import { usePickers } from '../pickers/pickersLoader';
import { closeReactionPicker, pickReaction, type ReactionPickerState } from './reactions';
import { useOverlay } from '../../core/overlays';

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
      className="reaction-picker"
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
