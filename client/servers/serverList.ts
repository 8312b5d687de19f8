/** Changes to the server list and the active server that the rail and server tags make. */
import { api } from '../core/api';
import { setNotice } from '../core/notices';
import { useAppStore } from '../core/store';
import type { Server } from './types';

export const SERVER_NAME_LIMIT = 64;

/** Appends a server unless one with its id is listed already; that entry is kept as it is. */
export function addServerToList(server: Server): void {
  const store = useAppStore.getState();
  if (!store.servers.some((s) => s.id === server.id)) store.setServers([...store.servers, server]);
}

/** From the rail's prompt: no template channels, no invite, and the zone stays as it is. */
export async function createServerPlain(name: string): Promise<void> {
  const token = useAppStore.getState().session?.accessToken;
  if (!token) return;
  setNotice(null);
  const server = await api.createServer(token, name);
  addServerToList(server);
  useAppStore.getState().setActiveServerId(server.id);
}

/** From a server tag chip or discovery: that server becomes active and its channels show. */
export function openServer(serverId: string): void {
  const store = useAppStore.getState();
  store.setActiveServerId(serverId);
  store.setActiveZone('server');
}
