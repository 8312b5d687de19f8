// Subscriptions to shell events.
import { NOT_IN_SHELL, shell } from './core';
import type { ShellEvent, UnlistenFn } from './shell';

export type { ShellEvent, UnlistenFn };

/** The events that the shell itself emits to every page. */
export const ShellEvents = {
  windowClosing: 'zorvant://window-closing',
  presenceStatus: 'zorvant://presence-status',
  deepLink: 'deep-link',
  deepLinkNewUrl: 'deep-link://new-url',
} as const;

/** Subscribes to an event; the handler gets the event's name and payload. */
export function listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn> {
  const bridge = shell();
  if (!bridge) return Promise.reject(NOT_IN_SHELL);
  return bridge.listen(event, handler as (event: ShellEvent) => void);
}

/** Like `listen`, ended after the first delivery. */
export async function once<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn> {
  let done = false;
  // A handler that runs before listen resolves sees no stop function yet.
  let stop: UnlistenFn | undefined;
  // eslint-disable-next-line prefer-const
  stop = await listen<T>(event, (e) => {
    if (done) return;
    done = true;
    handler(e);
    void stop?.();
  });
  if (done) void stop();
  return stop;
}

/** Subscribes with a handler of the payload alone; resolves to the function that ends the subscription. */
export function subscribeEvent<T = unknown>(event: string, handler: (payload: T) => void): Promise<UnlistenFn> {
  return listen<T>(event, (e) => handler(e.payload));
}
