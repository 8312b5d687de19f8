/**
 * What a feature reloads after the feed came back: the frames sent while it was down are gone, so
 * each feature asks again for what they would have changed. The feed knows no feature; each
 * registers here once, at module level beside its store:
 *
 *     onReconnect((token) => void reloadOpenChannel(token));
 *
 * Hooks run in registration order with the connection's access token; one that throws does not
 * stop the others. Returns the function that removes the hook.
 */
type ReconnectHook = (token: string) => void;

const reconnectHooks = new Set<ReconnectHook>();

export function onReconnect(hook: ReconnectHook): () => void {
  reconnectHooks.add(hook);
  return () => reconnectHooks.delete(hook);
}

/** Runs every hook; called by the feed when a connection opens again (not at its first open). */
export function runReconnectHooks(token: string): void {
  for (const hook of reconnectHooks) {
    try {
      hook(token);
    } catch {
      // one feature's failure must not keep the others from catching up
    }
  }
}
