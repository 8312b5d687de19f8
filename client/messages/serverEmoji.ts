/** The active server's own emoji: for the picker, and for the renderer's `:name:` lookup. */
import { useEffect } from 'react';
import { create } from 'zustand';
import { api } from '../core/api';
import { onSignOut } from '../core/session';
import { useAppStore } from '../core/store';
import type { ServerEmoji } from '../servers/types';

export const useServerEmojiStore = create<{ serverId: string | null; emojis: ServerEmoji[] }>()(() => ({
  serverId: null,
  emojis: [],
}));

onSignOut(() => useServerEmojiStore.setState({ serverId: null, emojis: [] }));

/** The image of the first emoji whose name, lower-cased, is the given one. */
export function lookupServerEmoji(emojis: readonly ServerEmoji[], name: string): string | null {
  return emojis.find((e) => e.name.toLowerCase() === name)?.image_url ?? null;
}

/** Loads the list for the server; a failure leaves it empty. A late answer for another server is dropped. */
export async function loadServerEmojis(token: string, serverId: string): Promise<void> {
  // Another server's emoji go at once; a reload of the same server (a new token) keeps them meanwhile.
  if (useServerEmojiStore.getState().serverId !== serverId) useServerEmojiStore.setState({ serverId, emojis: [] });
  let emojis: ServerEmoji[] = [];
  try {
    const reply = await api.listServerEmojis(token, serverId);
    if (Array.isArray(reply)) emojis = reply;
  } catch {
    // an empty list
  }
  if (useAppStore.getState().activeServerId === serverId && useServerEmojiStore.getState().serverId === serverId)
    useServerEmojiStore.setState({ emojis });
}

/** Runs the load whenever the access token or the active server changes and both are present. */
export function useServerEmojiLoad(): void {
  const token = useAppStore((s) => s.session?.accessToken ?? '');
  const serverId = useAppStore((s) => s.activeServerId);
  useEffect(() => {
    if (token && serverId) void loadServerEmojis(token, serverId);
    else useServerEmojiStore.setState({ serverId, emojis: [] });
  }, [token, serverId]);
}
