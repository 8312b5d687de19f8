/**
 * Every store of the page is declared once, here: with what becomes of it at a way out of the
 * session, what it takes from the feed and what it reloads after the feed came back. The session,
 * the feed and its reconnect walk the declarations and name no feature; a test walks them too, so a
 * store whose account data would outlive the session cannot pass unnoticed. Declare at module level:
 *
 *     export const useFriendsStore = declareStore<FriendsState>('friends', {
 *       signOut: 'reset',
 *       sample: { friends: [someone] },
 *       feed: { read: () => ..., write: (patch) => ... },
 *     })(emptyFriends);
 */
import { create, type StateCreator, type StoreApi, type UseBoundStore } from 'zustand';

/**
 * What a store becomes at a way out of the session: `reset` back to a fresh first state; `kept`, for
 * what belongs to no account (preferences, the layout, a drag in progress); `bySession` for the
 * session's own data, which the session empties after every feature's step; or the store's own step
 * (leave voice first, clear a module's lookup beside the store).
 */
export type SignOutFate = 'reset' | 'kept' | 'bySession' | (() => void);

// The feed's fields and patches: empty here, they get their members from realtime/featureFeed.ts,
// whose declaration merges its state and patch types into them.
// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- merged into by realtime/featureFeed.ts
export interface FeedFields {}
// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- merged into by realtime/featureFeed.ts
export interface FeedPatch {}

export interface FeedHandler {
  /** The fields this store holds, as they are at the moment of a frame. */
  read(): Partial<FeedFields>;
  /** Applies the fields of the patch that this store holds and leaves the rest. */
  write(patch: FeedPatch): void;
}

export interface StoreDeclaration<S> {
  signOut: SignOutFate;
  /**
   * Account data to fill the store with, for the test that runs every way out of the session: each
   * field must be back at its first value afterwards (as filled, for a kept store). Every store whose
   * fate is not `kept` gives one.
   */
  sample?: Partial<S>;
  /** The fields of the feed's state that this store holds. */
  feed?: FeedHandler;
  /** What it asks for again after the feed came back, with the connection's token. */
  reconnect?: (token: string) => void;
}

export interface DeclaredStore {
  readonly name: string;
  readonly declaration: StoreDeclaration<never>;
  /** The zustand store; none for data held beside the stores. */
  readonly store?: StoreApi<unknown>;
  /** A fresh first state, as the store's creator makes it now. */
  fresh?(): unknown;
}

const declared: DeclaredStore[] = [];

/** Creates a zustand store and declares it; the only way the client makes one. */
export function declareStore<S>(
  name: string,
  declaration: StoreDeclaration<S>,
): (init: StateCreator<S, [], []>) => UseBoundStore<StoreApi<S>> {
  return (init) => {
    const store = create<S>()(init);
    declared.push({
      name,
      declaration: declaration as StoreDeclaration<never>,
      store: store as StoreApi<unknown>,
      fresh: () => init(store.setState, store.getState, store),
    });
    return store;
  };
}

/**
 * Declares account data held outside a store (a module's queue, a lookup of what was asked), or a
 * feature's step at a way out that no store of its own carries. Returns the function that takes the
 * declaration back (for tests).
 */
export function declareSessionData(name: string, declaration: Omit<StoreDeclaration<never>, 'sample'>): () => void {
  const entry: DeclaredStore = { name, declaration };
  declared.push(entry);
  return () => {
    const at = declared.indexOf(entry);
    if (at >= 0) declared.splice(at, 1);
  };
}

export const declaredStores = (): readonly DeclaredStore[] => declared;

/** Each declared store's step at a way out of the session, in declaration order; one that throws stops no other. */
export function leaveDeclaredStores(): void {
  for (const { declaration, store, fresh } of declared) {
    try {
      const fate = declaration.signOut;
      if (typeof fate === 'function') fate();
      else if (fate === 'reset' && store && fresh) store.setState(fresh() as never);
    } catch {
      // one feature's failure must not keep the user signed in
    }
  }
}

/** Each declared store's reload after the feed came back (not at its first open); one that throws stops no other. */
export function reloadDeclaredStores(token: string): void {
  for (const { declaration } of declared) {
    try {
      declaration.reconnect?.(token);
    } catch {
      // one feature's failure must not keep the others from catching up
    }
  }
}

/** A declared store's type, for the declarations whose steps read the store they declare. */
export type Store<S> = UseBoundStore<StoreApi<S>>;
