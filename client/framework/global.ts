// The web client's one shell test. It stays out of the bridge chunks, which load with import(), so
// that core code can ask it at start-up without loading them.

/** Whether the page runs inside the desktop shell (its global is there); asked at each use, never cached. */
export function isShell(): boolean {
  return typeof window !== 'undefined' && window.__ZORVANT_SHELL__ != null;
}
