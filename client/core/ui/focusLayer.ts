/**
 * Dialogs, overlays and menus over the window own the focus while they are open: it moves into
 * the top one when it opens, Tab and Shift+Tab go round inside it, focus that lands behind it is
 * brought back, and it returns to the control that opened it when it closes. Layers stack: only
 * the top one holds the focus, and closing it hands the focus down.
 */
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { focusHomeIn } from './focusHome';

const TABBABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]',
  '[contenteditable="true"]',
].join(',');

const NOT_FIELDS = new Set(['button', 'checkbox', 'radio', 'range', 'file', 'color', 'submit', 'reset', 'image']);

/** Where a field or a control is drawn: a document without layout (the unit tests) draws everything. */
function drawn(el: HTMLElement): boolean {
  if (el.closest('[hidden], [inert]')) return false;
  if (document.documentElement.getClientRects().length === 0) return true;
  return el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
}

/** The controls under `root` that Tab reaches, in document order. */
export function tabbables(root: Element): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter((el) => el.tabIndex >= 0 && drawn(el));
}

function isField(el: HTMLElement): boolean {
  if (el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) return true;
  return el instanceof HTMLInputElement && !NOT_FIELDS.has(el.type);
}

/** Where the focus goes when a layer opens: its first field, else its first control, else the layer. */
export function initialFocus(root: HTMLElement, first: 'field' | 'control' = 'field'): HTMLElement {
  const controls = tabbables(root);
  return (first === 'field' ? controls.find(isField) : undefined) ?? controls[0] ?? root;
}

function usable(el: Element | null): el is HTMLElement {
  return (
    el instanceof HTMLElement &&
    el.isConnected &&
    !(el as HTMLButtonElement).disabled &&
    drawn(el) &&
    el !== document.body
  );
}

interface Layer {
  root: HTMLElement;
  opener: Element | null;
  /** The last place the focus had inside the layer. */
  last: HTMLElement | null;
  trap: boolean;
  first: 'field' | 'control';
}

const stack: Layer[] = [];
// How long a closed layer looks for its opener's twin: about half a second, frame by frame.
const TWIN_FRAMES = 30;
const FRAME_MS = 16;
// The layer that closed last and where it handed the focus: a layer opened from a menu's item
// (gone with the menu) returns to where the menu returned.
let handedOver: { root: HTMLElement; to: Element } | null = null;

const top = (): Layer | undefined => stack[stack.length - 1];

function focusInto(layer: Layer): void {
  const back = layer.last && layer.root.contains(layer.last) && usable(layer.last) ? layer.last : null;
  const target = back ?? initialFocus(layer.root, layer.first);
  if (target === layer.root && !layer.root.hasAttribute('tabindex')) layer.root.tabIndex = -1;
  target.focus();
}

function onKeyDown(event: KeyboardEvent): void {
  const layer = top();
  if (!layer?.trap || event.key !== 'Tab' || event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey)
    return;
  const controls = tabbables(layer.root);
  const active = document.activeElement;
  const inside = active instanceof HTMLElement && layer.root.contains(active);
  if (controls.length === 0) {
    event.preventDefault();
    focusInto(layer);
    return;
  }
  const first = controls[0];
  const last = controls[controls.length - 1];
  if (event.shiftKey && (!inside || active === first || active === layer.root)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (!inside || active === last)) {
    event.preventDefault();
    first.focus();
  }
}

function onFocusIn(event: FocusEvent): void {
  const layer = top();
  const target = event.target;
  if (!layer || !(target instanceof HTMLElement)) return;
  if (layer.root.contains(target)) layer.last = target;
  else if (layer.trap) focusInto(layer);
}

function listen(on: boolean): void {
  if (on) {
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('focusin', onFocusIn, true);
  } else {
    document.removeEventListener('keydown', onKeyDown);
    document.removeEventListener('focusin', onFocusIn, true);
  }
}

// What had the focus last: a zone overlay is drawn after the view that opened it went, and the
// focus with it.
let lastFocused: Element | null = null;
if (typeof document !== 'undefined') {
  document.addEventListener('focusin', (event) => (lastFocused = event.target as Element), true);
}

/** What had the focus before the layer was drawn. */
function focusedBefore(): Element | null {
  const active = document.activeElement;
  return active && active !== document.body ? active : lastFocused;
}

/** The opener a layer was opened from, or where the layer it was in handed the focus. */
function openerOf(seen: Element | null): Element | null {
  if (seen && !seen.isConnected && handedOver?.root.contains(seen)) return handedOver.to;
  return seen;
}

/**
 * Puts `root` on top of the stack; `opener` is what had the focus before the layer was drawn.
 * Returns the function that takes it off again and hands the focus back.
 */
export function openLayer(
  root: HTMLElement,
  opener: Element | null,
  { trap = true, first = 'field' }: { trap?: boolean; first?: 'field' | 'control' } = {},
): () => void {
  const layer: Layer = { root, opener: openerOf(opener), last: null, trap, first };
  if (stack.length === 0) listen(true);
  stack.push(layer);
  const active = document.activeElement;
  // A control the layer focused itself (autoFocus) keeps the focus.
  if (active instanceof HTMLElement && root.contains(active) && active !== root) layer.last = active;
  else focusInto(layer);
  return () => closeLayer(layer);
}

function closeLayer(layer: Layer): void {
  const at = stack.indexOf(layer);
  if (at < 0) return;
  stack.splice(at, 1);
  if (stack.length === 0) listen(false);
  const active = document.activeElement;
  // Focus that an action moved on (a reply to the composer) stays where it went.
  if (active && active !== document.body && !layer.root.contains(active)) return;
  const below = top();
  const to = usable(layer.opener) && (!below?.trap || below.root.contains(layer.opener)) ? layer.opener : null;
  // Given back without scrolling: a menu closed by a scroll leaves the list where it was scrolled to.
  if (to) to.focus({ preventScroll: true });
  else if (below) focusInto(below);
  else {
    // The opener went with its view (the home zone under a zone overlay): once the views that come
    // back are drawn (a lazy one a few frames later), its twin there takes the focus, else the composer.
    // The search ends once something has the focus, a layer opened, or the window went.
    const like = twinOf(layer.opener);
    const doc = layer.root.ownerDocument;
    const seek = (frames: number) => {
      if (!doc.defaultView || stack.length > 0 || (doc.activeElement && doc.activeElement !== doc.body)) return;
      const twin = like();
      if (twin) twin.focus({ preventScroll: true });
      else if (frames > 0) setTimeout(() => seek(frames - 1), FRAME_MS);
      else focusHomeIn(doc);
    };
    queueMicrotask(() => seek(TWIN_FRAMES));
  }
  handedOver = { root: layer.root, to: document.activeElement ?? document.body };
}

/** Finds, later, a control drawn in place of `gone`: the same element with the same name. */
function twinOf(gone: Element | null): () => HTMLElement | undefined {
  if (!(gone instanceof HTMLElement)) return () => undefined;
  const name = (el: Element) => el.getAttribute('aria-label') ?? el.getAttribute('title') ?? el.textContent?.trim();
  const tag = gone.tagName;
  const wanted = name(gone);
  return () =>
    [...gone.ownerDocument.querySelectorAll<HTMLElement>(tag)].find((el) => name(el) === wanted && usable(el));
}

/**
 * Makes the element of `ref` a focus layer while the calling view is drawn. What had the focus
 * is read while the view first renders, before a field of the view takes it. The function returned
 * takes the layer off at once, before the view goes: an action that moves the focus on (to the
 * composer) runs after it.
 */
export function useFocusLayer(
  ref: RefObject<HTMLElement | null>,
  options?: { trap?: boolean; first?: 'field' | 'control' },
): () => void {
  const [opener] = useState(() => (typeof document === 'undefined' ? null : focusedBefore()));
  const close = useRef<(() => void) | null>(null);
  const trap = options?.trap;
  const first = options?.first;
  useLayoutEffect(() => {
    const root = ref.current;
    if (!root) return;
    const off = openLayer(root, opener, { trap, first });
    close.current = off;
    return () => {
      close.current = null;
      off();
    };
  }, [ref, opener, trap, first]);
  return useCallback(() => close.current?.(), []);
}

/** The layers' state, for tests. */
export const openLayerCount = () => stack.length;
