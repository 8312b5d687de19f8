/**
 * The context-menu key and Shift+F10 ask the focused element for its menu, as a right click would:
 * every view that opens a menu on `contextmenu` opens it from the keyboard too. Only the test lives
 * here; the asking comes with the menu's chunk (`askForMenu` of ContextMenu.tsx).
 */

/** The element a key press asks for its menu, or null; text fields keep the keys for the browser's own menu. */
export function menuAskedOf(event: KeyboardEvent): HTMLElement | null {
  const target = document.activeElement;
  if (event.key !== 'ContextMenu' && !(event.key === 'F10' && event.shiftKey)) return null;
  if (event.defaultPrevented || !(target instanceof HTMLElement) || target === document.body) return null;
  return target.isContentEditable || target.matches('input, textarea, select') ? null : target;
}

export function openMenuByKey(event: KeyboardEvent): void {
  const target = menuAskedOf(event);
  if (!target) return;
  event.preventDefault();
  void import('./ContextMenu').then((m) => m.askForMenu(target));
}
