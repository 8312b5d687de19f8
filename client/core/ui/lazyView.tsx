/**
 * A view whose module is a chunk of its own, fetched the first time the view is drawn. Until it has
 * arrived the view draws its stand-in (nothing unless one is given); a chunk that cannot be fetched
 * draws a clear error with a button that tries again. Draw the view only where it shows: drawing it
 * fetches the chunk. The view is drawn once the later style sheet, which holds its rules, has arrived too.
 */
import { createElement, useEffect, useState, type ComponentType, type ReactNode } from 'react';
import { setNotice } from '../notices';
import { anyOverlayOpen, closeOverlay, useOverlays, type OverlayKind } from '../overlays';
import { ErrorBoundary, ViewFailure } from './ErrorBoundary';
import { loadLaterStyles } from './laterStyles';

export const CHUNK_LOAD_FAILED = 'Не удалось загрузить эту часть приложения. Проверьте подключение и повторите.';

export interface LazyView<P extends object> {
  (props: P): ReactNode;
  /** Fetches the chunk ahead of need; a failure is left to the next draw. */
  preload(): Promise<void>;
}

// Every lazy view's fetch, so that the whole set can be fetched at once.
const fetches = new Set<() => Promise<unknown>>();

/**
 * Fetches the chunk of every lazy view made so far; views drawn afterwards draw at once. The unit
 * tests run it before each test, so that a test of a view that holds lazy views meets them drawn.
 */
export function loadAllLazyViews(): Promise<void> {
  return Promise.all([...fetches].map((fetch) => fetch())).then(() => undefined);
}

/** How a lazy view that throws offers a way on: an overlay can be closed. */
export interface LazyBoundary {
  onClose?: () => void;
}

export function lazyView<P extends object>(
  load: () => Promise<ComponentType<P>>,
  fallback: ReactNode | ((props: P) => ReactNode) = null,
  boundary: LazyBoundary = {},
): LazyView<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const fetchOnce = () => {
    // The view's rules are in the later style sheet: the view is drawn once both have arrived.
    loading ??= Promise.all([load(), loadLaterStyles()]).then(
      ([component]) => (loaded = component),
      (error: unknown) => {
        // A failed fetch is tried again at the next need.
        loading = null;
        throw error;
      },
    );
    return loading;
  };

  fetches.add(fetchOnce);

  function View(props: P) {
    // The component is kept in a box: a function handed to a state setter would be called.
    const [component, setComponent] = useState(() => (loaded ? { view: loaded } : null));
    const [failed, setFailed] = useState(false);
    const [attempt, setAttempt] = useState(0);
    useEffect(() => {
      if (component) return;
      let live = true;
      fetchOnce().then(
        (view) => live && setComponent({ view }),
        () => live && setFailed(true),
      );
      return () => {
        live = false;
      };
    }, [component, attempt]);
    if (component) {
      const { view } = component;
      return (
        <ErrorBoundary name={view.displayName ?? (view.name || 'view')} onClose={boundary.onClose}>
          {createElement(view, props)}
        </ErrorBoundary>
      );
    }
    if (failed) {
      const retry = () => {
        setFailed(false);
        setAttempt((n) => n + 1);
      };
      return <ViewFailure text={CHUNK_LOAD_FAILED} onRetry={retry} fixed />;
    }
    return typeof fallback === 'function' ? fallback(props) : fallback;
  }
  View.preload = () =>
    fetchOnce().then(
      () => undefined,
      () => undefined,
    );
  return View;
}

/** A lazy view drawn only while `useShown` (a hook over a store) answers true: nothing is fetched before. */
export function lazyWhile<P extends object>(
  useShown: () => boolean,
  load: () => Promise<ComponentType<P>>,
  boundary: LazyBoundary = {},
): (props: P) => ReactNode {
  const View = lazyView(load, null, boundary);
  return function WhileShown(props: P) {
    return useShown() ? <View {...props} /> : null;
  };
}

/** A dialog or overlay drawn, its chunk fetched, while one of its kinds is open. */
export function lazyWhileOpen<P extends object>(
  kinds: readonly OverlayKind[],
  load: () => Promise<ComponentType<P>>,
): (props: P) => ReactNode {
  return lazyWhile(() => useOverlays(anyOverlayOpen(kinds)), load, {
    onClose: () => closeOverlay(...kinds),
  });
}

/**
 * An action whose code is a chunk of its own: the chunk is fetched at the first call. A chunk that
 * cannot be fetched shows the error as the page's notice; the next call tries again.
 */
export function lazyAction<A extends unknown[]>(
  load: () => Promise<(...args: A) => unknown>,
): (...args: A) => Promise<void> {
  return async (...args: A) => {
    let action: (...args: A) => unknown;
    try {
      action = await load();
    } catch {
      setNotice(CHUNK_LOAD_FAILED);
      return;
    }
    await action(...args);
  };
}
