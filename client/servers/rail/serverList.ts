/**
 * The server's life in this client: creating (plain or from a template), joining by invite,
 * inviting, saving and deleting. Each ends by changing the store's server list and active server.
 */
import { api, errorText } from '../../core/api';
import { setNotice, showNotice } from '../../core/notices';
import { useAppStore } from '../../core/store';
import { resetActiveServerState, useActiveServerStore } from '../activeServer';
import { buildInviteUrl, copyText, parseInviteInput } from './invites';
import { openInviteDialog } from './serverDialogsState';
import type { ServerTemplateId } from './serverTemplates';
import type { Channel, Server } from '../../core/records';
import { sessionToken } from '../../core/sessionRequest';

export const SERVER_NAME_LIMIT = 64;

/** Appends a server unless one with its id is listed already; that entry is kept as it is. */
export function addServerToList(server: Server): void {
  const store = useAppStore.getState();
  if (!store.servers.some((s) => s.id === server.id)) store.setServers([...store.servers, server]);
}

/** A server the service has created is listed and active at once, whatever comes after. */
async function createListedServer(token: string, name: string): Promise<Server> {
  setNotice(null);
  const server = await api.createServer(token, name);
  addServerToList(server);
  useAppStore.getState().setActiveServerId(server.id);
  return server;
}

/** From the rail's prompt: no template channels, no invite, and the zone stays as it is. */
export async function createServerPlain(name: string): Promise<void> {
  const token = sessionToken();
  if (token) await createListedServer(token, name);
}

/** A channel made here joins the list when its server is still the one shown. */
function showCreatedChannel(channel: Channel): void {
  const { channels } = useActiveServerStore.getState();
  if (useAppStore.getState().activeServerId !== channel.server_id || channels.some((c) => c.id === channel.id)) return;
  useActiveServerStore.setState({ channels: [...channels, channel] });
}

let templateRun: Promise<void> | null = null;

/**
 * Creates the server, then the template's channels one after another, then an invite, and opens
 * the server-created dialog. Only a failure of the server itself rejects: once it exists it is
 * listed and active, and a later failure shows as the notice, so trying again never makes a second
 * server. A call while one runs joins it.
 */
export function createServerFromTemplate(name: string, templateId: ServerTemplateId): Promise<void> {
  // The templates and their run are a chunk of their own, fetched at the first creation.
  templateRun ??= import('./serverFromTemplate')
    .then((m) => m.runTemplate(name, templateId, { createListedServer, showCreatedChannel }))
    .finally(() => {
      templateRun = null;
    });
  return templateRun;
}

/** Joins the server of an invite link or code and shows it; a code that is not valid sends nothing. */
export async function joinByInvite(text: string): Promise<void> {
  const token = sessionToken();
  if (!token) return;
  setNotice(null);
  const server = await api.joinInvite(token, parseInviteInput(text));
  addServerToList(server);
  openServer(server.id);
}

/**
 * A new invite for the active server: its link goes to the clipboard and into the invite dialog,
 * which says whether the copy worked. An answer after the user left that server is dropped.
 */
export async function createInviteLink(): Promise<void> {
  const { session, activeServerId, servers } = useAppStore.getState();
  const token = session?.accessToken;
  if (!token || !activeServerId) return;
  const slug = servers.find((s) => s.id === activeServerId)?.slug ?? null;
  const stillThere = () => useAppStore.getState().activeServerId === activeServerId;
  let code: string;
  try {
    code = (await api.createInvite(token, activeServerId)).code;
  } catch (error) {
    if (stillThere()) showNotice(errorText(error, 'Не удалось создать приглашение'));
    return;
  }
  if (!stillThere()) return;
  const copied = await copyText(buildInviteUrl(code, slug));
  openInviteDialog({ code, slug, copied });
}

/** Saves fields of the server a dialog was opened for; the answer replaces its list entry. */
export async function updateActiveServer(serverId: string, fields: Partial<Server>): Promise<void> {
  const token = sessionToken();
  if (!token) return;
  const updated = await api.updateServer(token, serverId, fields);
  const store = useAppStore.getState();
  store.setServers(store.servers.map((s) => (s.id === updated.id ? updated : s)));
}

/**
 * Deletes the server the dialog was opened for. When it is still the active one, its channels,
 * messages, members and roles go and the first remaining server becomes active; when the user
 * has moved on meanwhile, only the list entry goes. The zone and the folders stay.
 */
export async function deleteActiveServer(serverId: string): Promise<void> {
  const token = sessionToken();
  if (!token) return;
  await api.deleteServer(token, serverId);
  const store = useAppStore.getState();
  const remaining = store.servers.filter((s) => s.id !== serverId);
  store.setServers(remaining);
  if (store.activeServerId !== serverId) return;
  resetActiveServerState();
  store.setActiveChannelId(null);
  store.setActiveServerId(remaining[0]?.id ?? null);
}

/** From a server tag chip or discovery: that server becomes active and its channels show. */
export function openServer(serverId: string): void {
  const store = useAppStore.getState();
  store.setActiveServerId(serverId);
  store.setActiveZone('server');
}
