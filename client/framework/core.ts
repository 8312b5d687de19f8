// Bridge calls to the native side. Every framework chunk goes through here; outside the shell,
// where the global is missing, calls reject instead of throwing.
import type { ZorvantShell } from './shell';

export const NOT_IN_SHELL = 'not running inside the desktop shell';

/** The bridge object; a missing or null global counts as none, as for isShell(). */
export function shell(): ZorvantShell | undefined {
  return typeof window === 'undefined' ? undefined : (window.__ZORVANT_SHELL__ ?? undefined);
}

/** Calls a command with one argument object; rejects with the error text, as the shell gives it. */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = shell();
  if (!bridge) return Promise.reject(NOT_IN_SHELL);
  try {
    return bridge.invoke(command, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error instanceof Error ? error.message : String(error));
  }
}

/** The page-side name of the same call (the program's own commands and the framework's). */
export const bridgeCall = invoke;
