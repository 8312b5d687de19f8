/** The public server catalogue: its tabs, loading a page of it and joining a listed server. */
import { api } from '../../core/api';
import { useAppStore } from '../../core/store';
import { addServerToList } from '../../servers/rail/serverList';
import type { DiscoverServer } from '../../core/records';
import { sessionToken } from '../../core/sessionRequest';

export type DiscoverTab = 'recommended' | 'popular' | 'all';

export const discoverTabs: readonly { id: DiscoverTab; label: string }[] = [
  { id: 'recommended', label: 'Рекомендованные' },
  { id: 'popular', label: 'Популярные' },
  { id: 'all', label: 'Все' },
];

/** Typing waits this long after the last keystroke; an empty field loads at once. */
export const DISCOVER_TYPING_DELAY_MS = 350;

/** A text of spaces is not empty here: it waits too, and the request then carries no query. */
export const discoverDelay = (query: string) => (query === '' ? 0 : DISCOVER_TYPING_DELAY_MS);

/** One page of the catalogue for the tab and the query; nothing without a session. */
export function loadDiscoverServers(tab: DiscoverTab, query: string): Promise<DiscoverServer[]> {
  const token = sessionToken();
  return token ? api.discoverServers(token, tab, query) : Promise.resolve([]);
}

/**
 * Joins a listed server and lists it, once: a server the list holds already keeps its entry.
 * The answer is dropped when another account signed in meanwhile. Rejects with the request's error.
 */
export async function joinDiscoveredServer(serverId: string): Promise<void> {
  const { session, user } = useAppStore.getState();
  if (!session?.accessToken) return;
  const server = await api.joinDiscoverableServer(session.accessToken, serverId);
  const now = useAppStore.getState();
  if (now.session !== null && now.user?.id === user?.id) addServerToList(server);
}
