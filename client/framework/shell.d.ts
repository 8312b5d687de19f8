/** A shell event as the page receives it. */
export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

/** Ends one subscription; resolves once the shell has been told. */
export type UnlistenFn = () => Promise<unknown>;

/** The object that the shell installs in every page of its windows before the page's own scripts. */
export interface ZorvantShell {
  /** Calls a native command; rejects with the command's error text. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to an event; events emitted before the subscription is in place are not delivered. */
  listen(event: string, handler: (event: ShellEvent) => void): Promise<UnlistenFn>;
}

declare global {
  interface Window {
    __ZORVANT_SHELL__?: ZorvantShell;
  }
}
