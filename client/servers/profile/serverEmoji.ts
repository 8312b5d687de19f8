/** The server's own emoji: names suggested from files, and the active server's list that messages read. */
import { declareStore } from '../../core/declareStore';
import { useEffect } from 'react';
import { api } from '../../core/api';
import { DROPPED, LatestAnswer, sessionTurn } from '../../core/sessionRequest';
import { useAppStore } from '../../core/store';
import type { ServerEmoji } from '../../core/records';

export const EMOJI_NAME_LIMIT = 32;
export const EMOJI_ACCEPT = 'image/png,image/webp,image/gif';

/** Lower case, runs of anything but a–z, 0–9 and "_" as one "_", no "_" at the ends, 32 characters. */
export function normaliseEmojiName(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9_]+/g, '_')
    .replace(/^_+|_+$/g, '')
    .slice(0, EMOJI_NAME_LIMIT);
}

/** A name from a file name; empty when nothing readable is left or it looks like a hash or a number. */
export function suggestEmojiName(fileName: string): string {
  const name = normaliseEmojiName(fileName.replace(/\.[^.]+$/, ''));
  if (name === '' || /^[0-9a-f]{16,32}$/.test(name) || /^[0-9]+$/.test(name)) return '';
  return name;
}

export const validEmojiName = (name: string) => name.length >= 2;

interface ServerEmojiState {
  /** The server the list belongs to. */
  serverId: string | null;
  emojis: ServerEmoji[];
}

export const useServerEmojiStore = declareStore<ServerEmojiState>('serverEmoji', {
  signOut: 'reset',
  sample: { serverId: 's1', emojis: [{ id: 'e', name: 'e', image_url: '' }] },
})(() => ({ serverId: null, emojis: [] }));

/** The image of the first emoji whose name, lower-cased, is the given one. */
export function lookupServerEmoji(emojis: readonly ServerEmoji[], name: string): string | null {
  return emojis.find((e) => e.name.toLowerCase() === name)?.image_url ?? null;
}

const loads = new LatestAnswer();

/**
 * Loads the server's emoji for the picker, the manager and the renderer's `:name:` lookup: empty
 * without a token or a server and on failure. Only the latest load's answer lands, and only while
 * its server is still the active one.
 */
export async function loadServerEmojis(token: string, serverId: string | null): Promise<void> {
  const load = loads.begin();
  // Another server's emoji go at once; a reload of the same server (a new token) keeps them meanwhile.
  if (useServerEmojiStore.getState().serverId !== serverId) useServerEmojiStore.setState({ serverId, emojis: [] });
  const turn = sessionTurn({
    token,
    latest: load.current,
    still: () => useAppStore.getState().activeServerId === serverId,
  });
  if (!turn || !serverId) return;
  // A failure leaves the list empty.
  const list = await turn.ask(api.listServerEmojis, serverId).catch(() => []);
  if (list !== DROPPED) useServerEmojiStore.setState({ serverId, emojis: Array.isArray(list) ? list : [] });
}

/** Reloads the list whenever the access token or the active server changes. */
export function useServerEmojiLoad(): void {
  const token = useAppStore((s) => s.session?.accessToken ?? '');
  const serverId = useAppStore((s) => s.activeServerId);
  useEffect(() => {
    void loadServerEmojis(token, serverId);
  }, [token, serverId]);
}
