// Deep links: the one the program was started with (or the latest from a second start), and new ones.
import { invoke } from './core';
import { listen, ShellEvents, type UnlistenFn } from './event';

/** The current links, or null when there is none. Reading does not consume them. */
export async function getCurrent(): Promise<string[] | null> {
  const links = await invoke<unknown>('plugin:deep-link|get_current');
  if (!Array.isArray(links)) return null;
  const texts = links.filter((link): link is string => typeof link === 'string');
  return texts.length > 0 ? texts : null;
}

export const getCurrentDeepLinks = getCurrent;

/** Calls the handler with the links of every "deep-link://new-url". */
export function onOpenUrl(handler: (urls: string[]) => void): Promise<UnlistenFn> {
  return listen<unknown>(ShellEvents.deepLinkNewUrl, (e) => {
    if (Array.isArray(e.payload)) handler(e.payload.filter((u): u is string => typeof u === 'string'));
  });
}
