/**
 * The emoji table and both pickers are a chunk of their own, fetched the first time something needs
 * them (a picker opens, or an emoji completion is asked for), never with the page.
 */
import { useEffect, useState } from 'react';

type Pickers = typeof import('./pickers');

let loaded: Pickers | null = null;
let loading: Promise<Pickers> | null = null;

export function loadPickers(): Promise<Pickers> {
  if (!loading) {
    loading = import('./pickers').then(
      (module) => (loaded = module),
      (error: unknown) => {
        // A failed fetch is tried again at the next need.
        loading = null;
        throw error;
      },
    );
  }
  return loading;
}

/** The chunk once it has arrived, else null. */
export const loadedPickers = (): Pickers | null => loaded;

/** The chunk for a view that shows a picker: null until it has arrived (or while it cannot be fetched). */
export function usePickers(): Pickers | null {
  const [pickers, setPickers] = useState(loadedPickers);
  useEffect(() => {
    if (pickers) return;
    let live = true;
    loadPickers().then(
      (module) => live && setPickers(module),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [pickers]);
  return pickers;
}
