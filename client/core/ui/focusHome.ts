/**
 * Where the focus goes when it has nowhere better to go. A module of its own: the main window's
 * first load reaches it (the skip link), not the focus layers of its dialogs.
 */

/**
 * Focuses the field marked `data-focus-home` (the composer of the open channel or conversation);
 * false when there is none.
 */
export function focusHome(): boolean {
  return focusHomeIn(document);
}

/** `focusHome` in a given document: a search that outlives its window's globals still ends quietly. */
export function focusHomeIn(doc: Document): boolean {
  const home = doc.querySelector<HTMLElement>('[data-focus-home]:not(:disabled)');
  home?.focus();
  return home !== null;
}
