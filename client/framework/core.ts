// Bridge calls to the native side. Every framework chunk goes through here; outside the shell,
// where the global is missing, calls reject instead of throwing.
import type { BridgeInvoke } from './commands';
import type { ZorvantShell } from './shell';

export const NOT_IN_SHELL = 'not running inside the desktop shell';

/** The bridge object; a missing or null global counts as none, as for isShell(). */
export function shell(): ZorvantShell | undefined {
  return typeof window === 'undefined' ? undefined : (window.__ZORVANT_SHELL__ ?? undefined);
}

function call(command: string, args: object = {}): Promise<unknown> {
  const bridge = shell();
  if (!bridge) return Promise.reject(NOT_IN_SHELL);
  try {
    return bridge.invoke(command, args as Record<string, unknown>);
  } catch (error) {
    return Promise.reject(error instanceof Error ? error.message : String(error));
  }
}

/**
 * Calls a command of the command table (context/commands.json) with its argument object; rejects
 * with the error text, as the shell gives it.
 */
export const invoke = call as BridgeInvoke;

/** The page-side name of the same call (the program's own commands and the framework's). */
export const bridgeCall = invoke;
