/**
 * The context-menu key and Shift+F10 ask the focused element for its menu, as a right click would:
 * every view that opens a menu on `contextmenu` (ContextMenu.tsx) opens it from the keyboard too.
 * A module of its own, so that the window's keys do not load the menu itself.
 */
// Where a menu asked for from the keyboard opens: just inside the focused element's top left corner.
const KEY_INSET = 24;

/** Text fields keep the keys for the browser's own menu. */
export function openMenuByKey(event: KeyboardEvent): void {
  const asks = event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey);
  const target = document.activeElement;
  if (!asks || event.defaultPrevented || !(target instanceof HTMLElement) || target === document.body) return;
  if (target.isContentEditable || target.matches('input, textarea, select')) return;
  event.preventDefault();
  const box = target.getBoundingClientRect();
  target.dispatchEvent(
    new MouseEvent('contextmenu', {
      bubbles: true,
      cancelable: true,
      button: 2,
      clientX: box.left + Math.min(KEY_INSET, box.width / 2),
      clientY: box.top + Math.min(KEY_INSET, box.height / 2),
    }),
  );
}
