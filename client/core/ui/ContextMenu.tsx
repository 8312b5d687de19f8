import { useEffect, useLayoutEffect, useRef, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useFocusLayer } from './focusLayer';

export type ContextMenuEntry =
  | { separator: true }
  | {
      label: string;
      icon?: ReactNode;
      onSelect: () => void;
      danger?: boolean;
      disabled?: boolean;
    };

export interface ContextMenuProps {
  x: number;
  y: number;
  items: ContextMenuEntry[];
  onClose: () => void;
}

const ENTRY_HEIGHT = 34;
const MENU_WIDTH = 232;
const EDGE = 8;

/** Keeps a menu of entries 34 px high and up to 232 px wide inside the window. */
export function contextMenuPosition(
  x: number,
  y: number,
  entries: number,
  viewport: { width: number; height: number },
): { top: number; left: number } {
  return {
    top: Math.max(EDGE, Math.min(y, viewport.height - ENTRY_HEIGHT * entries - 16)),
    left: Math.max(EDGE, Math.min(x, viewport.width - MENU_WIDTH)),
  };
}

/**
 * Where a drawn menu of the given size stands so that it lies inside the window: a menu that sizes
 * to a long entry may be wider than the place the formula above keeps free.
 */
export function keepMenuInside(
  at: { top: number; left: number },
  size: { width: number; height: number },
  viewport: { width: number; height: number },
): { top: number; left: number } {
  return {
    top: Math.max(EDGE, Math.min(at.top, viewport.height - size.height - EDGE)),
    left: Math.max(EDGE, Math.min(at.left, viewport.width - size.width - EDGE)),
  };
}

const STEPS: Record<string, (at: number, count: number) => number> = {
  ArrowDown: (at, count) => (at + 1) % count,
  ArrowUp: (at, count) => (at <= 0 ? count - 1 : at - 1),
  Home: () => 0,
  End: (_, count) => count - 1,
};

/** The arrow keys, Home and End move between a menu's enabled items, round at the ends. */
export function onMenuKey(event: ReactKeyboardEvent<HTMLElement>): void {
  const step = STEPS[event.key];
  if (!step || event.altKey || event.ctrlKey || event.metaKey) return;
  const items = [
    ...event.currentTarget.querySelectorAll<HTMLElement>(
      '[role="menuitem"]:not(:disabled), [role="menuitemradio"]:not(:disabled)',
    ),
  ];
  if (items.length === 0) return;
  event.preventDefault();
  const at = items.indexOf(document.activeElement as HTMLElement);
  items[step(at, items.length)].focus();
}

// Where a menu asked for from the keyboard opens: just inside the element's top left corner.
const KEY_INSET = 24;

/** Asks `target` for its menu as a right click on it would (menuKey.ts). */
export function askForMenu(target: HTMLElement): void {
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

export function ContextMenu({ x, y, items, onClose }: ContextMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  useLayoutEffect(() => {
    close.current = onClose;
  });

  useEffect(() => {
    const outside = (event: MouseEvent) => {
      if (menu.current && event.target instanceof Node && menu.current.contains(event.target)) return;
      close.current();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close.current();
    };
    const dismiss = () => close.current();
    // What the menu was opened on. Only a scroll that moves it closes the menu: a list elsewhere
    // that keeps to its bottom while it loads leaves a header's menu open.
    const anchor = document.elementFromPoint?.(x, y) ?? null;
    const scrolled = (event: Event) => {
      const target = event.target;
      if (!anchor || !(target instanceof Node) || target === document || target.contains(anchor)) close.current();
    };
    document.addEventListener('mousedown', outside, true);
    document.addEventListener('keydown', key);
    window.addEventListener('resize', dismiss);
    // Capture catches the scroll of any element before it reaches that element.
    document.addEventListener('scroll', scrolled, true);
    return () => {
      document.removeEventListener('mousedown', outside, true);
      document.removeEventListener('keydown', key);
      window.removeEventListener('resize', dismiss);
      document.removeEventListener('scroll', scrolled, true);
    };
    // The anchor is the one under the opening point; a moved menu is a new one.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const { top, left } = contextMenuPosition(x, y, items.length, {
    width: window.innerWidth,
    height: window.innerHeight,
  });
  // Once drawn at its real size, the menu moves in before the frame is painted.
  useLayoutEffect(() => {
    const el = menu.current;
    if (!el) return;
    const box = el.getBoundingClientRect();
    const fit = keepMenuInside({ top, left }, box, { width: window.innerWidth, height: window.innerHeight });
    if (fit.top !== top) el.style.top = `${fit.top}px`;
    if (fit.left !== left) el.style.left = `${fit.left}px`;
  });
  // Placed first, then focused: the first item takes the focus, which returns where it was.
  const release = useFocusLayer(menu, { first: 'control' });

  return createPortal(
    <div
      ref={menu}
      className="context-menu panel-surface"
      role="menu"
      style={{ position: 'fixed', top, left }}
      onKeyDown={onMenuKey}
    >
      {items.map((item, index) =>
        'separator' in item ? (
          <div key={index} className="context-menu-sep" role="separator" />
        ) : (
          <button
            key={index}
            type="button"
            role="menuitem"
            className={item.danger ? 'context-menu-item is-danger' : 'context-menu-item'}
            disabled={item.disabled}
            onClick={() => {
              release();
              item.onSelect();
              close.current();
            }}
          >
            {item.icon && <span className="context-menu-icon">{item.icon}</span>}
            {item.label}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}
