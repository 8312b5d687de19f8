/** Whether the page runs inside the desktop shell; asked at each use, never cached. */
export function isShell(): boolean {
  return typeof window !== 'undefined' && (window as { __ZORVANT_SHELL__?: unknown }).__ZORVANT_SHELL__ != null;
}
