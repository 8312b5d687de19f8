/** Dragging a list row by mouse: only 5 px of vertical travel turn a press into a drag. */

const DRAG_THRESHOLD = 5;

export interface RowDragHandlers {
  /** The rows' class, e.g. "channel-row"; the row under the pointer names its id in `data-<idAttribute>`. */
  rowClass: string;
  idAttribute: 'channelId' | 'roleId';
  onStart: () => void;
  /** The row under the pointer during the drag, never the dragged row itself. */
  onOver: (targetId: string | null) => void;
  /** After release, whether or not the drag began. */
  onEnd: () => void;
  onDrop: (targetId: string) => void;
}

export function startRowDrag(
  event: { button: number; clientY: number },
  draggedId: string,
  handlers: RowDragHandlers,
): void {
  if (event.button !== 0) return;
  const startY = event.clientY;
  let dragging = false;
  let target: string | null = null;

  const move = (e: MouseEvent) => {
    if (!dragging) {
      if (Math.abs(e.clientY - startY) < DRAG_THRESHOLD) return;
      dragging = true;
      document.body.style.userSelect = 'none';
      handlers.onStart();
    }
    // The event's own target is the element under the pointer, hit-tested by the engine with the
    // layout it already has; asking for the element at the point would lay the page out again
    // after every change of the marks, once per move.
    const under = e.target instanceof Element ? e.target : null;
    const row = under?.closest<HTMLElement>(`.${handlers.rowClass}`);
    target = row?.dataset[handlers.idAttribute] ?? null;
    handlers.onOver(target && target !== draggedId ? target : null);
  };
  const up = () => {
    window.removeEventListener('mousemove', move);
    window.removeEventListener('mouseup', up);
    document.body.style.userSelect = '';
    handlers.onEnd();
    if (dragging && target && target !== draggedId) handlers.onDrop(target);
  };
  window.addEventListener('mousemove', move);
  window.addEventListener('mouseup', up);
}
