/** Server folders: a client-side arrangement of the rail, kept only in local storage. */
import { declareStore } from '../../core/declareStore';
import { randomId } from '../../core/ids';
import { readStorage, writeStorage } from '../../core/storage';
import type { MentionCount, Channel, Server } from '../../core/records';

export const SERVER_FOLDERS_KEY = 'zorvant_server_folders';
export const FOLDER_NAME_LIMIT = 40;

export interface ServerFolder {
  id: string;
  name: string;
  color: string;
  serverIds: string[];
  collapsed: boolean;
}

export const folderPalette = ['#5865f2', '#3ba55d', '#faa61a', '#ed4245', '#eb459e', '#9b59b6', '#1abc9c'] as const;

/**
 * The stored list. A value that is not an array starts empty; an entry that could not be drawn
 * (not an object, no id, no server list) is dropped rather than left to break the rail.
 */
export function loadServerFolders(): ServerFolder[] {
  const text = readStorage(SERVER_FOLDERS_KEY);
  if (!text) return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const folders: ServerFolder[] = [];
  for (const entry of value) {
    if (!entry || typeof entry !== 'object') continue;
    const { id, name, color, serverIds, collapsed } = entry as Record<string, unknown>;
    if (typeof id !== 'string' || !Array.isArray(serverIds)) continue;
    folders.push({
      id,
      name: typeof name === 'string' ? name : 'Папка',
      color: typeof color === 'string' ? color : folderPalette[0],
      serverIds: serverIds.filter((s): s is string => typeof s === 'string'),
      collapsed: collapsed === true,
    });
  }
  return folders;
}

// The operations below are pure: each takes the list and gives the next one.

const without = (folders: ServerFolder[], serverId: string) =>
  folders.map((f) =>
    f.serverIds.includes(serverId) ? { ...f, serverIds: f.serverIds.filter((id) => id !== serverId) } : f,
  );

export function folderOfServer(folders: ServerFolder[], serverId: string): ServerFolder | undefined {
  return folders.find((f) => f.serverIds.includes(serverId));
}

export function withNewFolder(folders: ServerFolder[], serverId: string, id: string): ServerFolder[] {
  const folder: ServerFolder = {
    id,
    name: 'Папка',
    color: folderPalette[folders.length % folderPalette.length],
    serverIds: [serverId],
    collapsed: false,
  };
  return [...without(folders, serverId), folder];
}

export function withServerMoved(folders: ServerFolder[], serverId: string, folderId: string): ServerFolder[] {
  return without(folders, serverId).map((f) =>
    f.id === folderId ? { ...f, serverIds: [...f.serverIds, serverId] } : f,
  );
}

/** Also drops every folder left empty, not only the one the server came from. */
export function withServerRemoved(folders: ServerFolder[], serverId: string): ServerFolder[] {
  return without(folders, serverId).filter((f) => f.serverIds.length > 0);
}

const update = (folders: ServerFolder[], folderId: string, change: (f: ServerFolder) => Partial<ServerFolder>) =>
  folders.map((f) => (f.id === folderId ? { ...f, ...change(f) } : f));

export const withCollapsedToggled = (folders: ServerFolder[], folderId: string) =>
  update(folders, folderId, (f) => ({ collapsed: !f.collapsed }));

export function withFolderRenamed(folders: ServerFolder[], folderId: string, text: string): ServerFolder[] {
  const name = text.trim().slice(0, FOLDER_NAME_LIMIT);
  return name ? update(folders, folderId, () => ({ name })) : folders;
}

export function nextFolderColor(color: string): string {
  const index = (folderPalette as readonly string[]).indexOf(color);
  return folderPalette[(index + 1) % folderPalette.length];
}

export const withFolderRecolored = (folders: ServerFolder[], folderId: string) =>
  update(folders, folderId, (f) => ({ color: nextFolderColor(f.color) }));

export const withFolderDissolved = (folders: ServerFolder[], folderId: string) =>
  folders.filter((f) => f.id !== folderId);

/** The folder's servers as the server list orders them; ids of servers no longer listed are skipped. */
export function folderServers(folder: ServerFolder, servers: Server[]): Server[] {
  return servers.filter((s) => folder.serverIds.includes(s.id));
}

export interface ServerBadge {
  mentions: number;
  unread: number;
}

/**
 * Only the active server counts, and only its own loaded channels: while a switch loads, or after its
 * load failed, the list may still hold another server's channels, whose marks must not show.
 */
export function serverBadges(
  servers: Server[],
  activeServerId: string | null,
  channels: Channel[],
  mentionCounts: MentionCount[],
  unreadChannels: string[],
): Record<string, ServerBadge> {
  const badges: Record<string, ServerBadge> = {};
  for (const server of servers) badges[server.id] = { mentions: 0, unread: 0 };
  const counts = new Map(mentionCounts.map((m) => [m.channel_id, m.count]));
  const unread = new Set(unreadChannels);
  for (const channel of channels) {
    const badge = channel.server_id === activeServerId ? badges[channel.server_id] : undefined;
    if (!badge) continue;
    badge.mentions += counts.get(channel.id) ?? 0;
    if (unread.has(channel.id)) badge.unread += 1;
  }
  return badges;
}

// ---- the stored list -------------------------------------------------------------------------

interface FolderState {
  folders: ServerFolder[];
}

export const useFolderStore = declareStore<FolderState>('folder', { signOut: 'kept' })(() => ({
  folders: loadServerFolders(),
}));

function commit(change: (folders: ServerFolder[]) => ServerFolder[]): void {
  const folders = change(useFolderStore.getState().folders);
  writeStorage(SERVER_FOLDERS_KEY, JSON.stringify(folders));
  useFolderStore.setState({ folders });
}

export const createFolder = (serverId: string) => commit((f) => withNewFolder(f, serverId, randomId()));
export const moveServerToFolder = (serverId: string, folderId: string) =>
  commit((f) => withServerMoved(f, serverId, folderId));
export const removeServerFromFolder = (serverId: string) => commit((f) => withServerRemoved(f, serverId));
export const toggleFolderCollapsed = (folderId: string) => commit((f) => withCollapsedToggled(f, folderId));
export const renameFolder = (folderId: string, text: string) => commit((f) => withFolderRenamed(f, folderId, text));
export const recolorFolder = (folderId: string) => commit((f) => withFolderRecolored(f, folderId));
export const dissolveFolder = (folderId: string) => commit((f) => withFolderDissolved(f, folderId));
