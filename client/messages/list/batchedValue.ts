/**
 * A store value read through React's ordinary state updates instead of a synchronous store
 * subscription. Changes made outside React's events (a burst of feed frames, each its own task) are
 * then drawn together in one scheduled render instead of one render per change.
 */
import { useLayoutEffect, useState } from 'react';
import type { StoreApi, UseBoundStore } from 'zustand';

export function useBatchedValue<S, T>(store: UseBoundStore<StoreApi<S>>, select: (state: S) => T): T {
  const [value, setValue] = useState(() => select(store.getState()));
  useLayoutEffect(() => {
    const update = () => setValue(() => select(store.getState()));
    update(); // a change between the render and this subscription
    return store.subscribe(update);
  }, [store, select]);
  return value;
}
