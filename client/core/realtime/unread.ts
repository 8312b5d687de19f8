/**
 * The ids of channels with unread messages, kept under `zorvant_unread_channels`. Only channels that
 * the client knows count: each loaded channel list tells which server a channel is of (kept under
 * `zorvant_known_channels`, so that another server's marks outlive a reload), and each load of the
 * server list forgets the channels of servers no longer listed. A feed naming a channel that exists
 * nowhere the client knows leaves no mark.
 */
import { declareStore } from '../declareStore';
import type { Channel, Server } from '../records';
import { loadStringList, readStorage, writeStorage } from '../storage';

export const UNREAD_KEY = 'zorvant_unread_channels';
export const KNOWN_CHANNELS_KEY = 'zorvant_known_channels';

/** Channel id → the id of its server. */
type KnownChannels = Record<string, string>;

function loadKnownChannels(): KnownChannels {
  try {
    const parsed: unknown = JSON.parse(readStorage(KNOWN_CHANNELS_KEY) ?? '');
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    return Object.fromEntries(
      Object.entries(parsed as Record<string, unknown>).filter((e): e is [string, string] => typeof e[1] === 'string'),
    );
  } catch {
    return {};
  }
}

let known: KnownChannels = loadKnownChannels();

function storeKnown(next: KnownChannels): void {
  known = next;
  writeStorage(KNOWN_CHANNELS_KEY, JSON.stringify(next));
}

const isKnown = (channelId: string) => Object.prototype.hasOwnProperty.call(known, channelId);

interface UnreadState {
  unreadChannels: string[];
}

export const useUnreadStore = declareStore<UnreadState>('unread', { signOut: 'kept' })(() => ({
  unreadChannels: loadStringList(UNREAD_KEY),
}));

function writeUnread(unreadChannels: string[]): void {
  writeStorage(UNREAD_KEY, JSON.stringify(unreadChannels));
  useUnreadStore.setState({ unreadChannels });
}

/** Sets the list; ids of channels the client does not know are left out. */
export function setUnreadChannels(unreadChannels: string[]): void {
  writeUnread(unreadChannels.filter(isKnown));
}

export function addUnreadChannel(channelId: string): void {
  const current = useUnreadStore.getState().unreadChannels;
  if (!current.includes(channelId)) setUnreadChannels([...current, channelId]);
}

export function removeUnreadChannel(channelId: string): void {
  const current = useUnreadStore.getState().unreadChannels;
  if (current.includes(channelId)) setUnreadChannels(current.filter((id) => id !== channelId));
}

/** A server's loaded channel list: its channels are known, and its channels that are gone are not. */
export function noteChannels(channels: readonly Channel[]): void {
  if (channels.length === 0) return;
  const servers = new Set(channels.map((c) => c.server_id));
  const next: KnownChannels = {};
  for (const [id, server] of Object.entries(known)) if (!servers.has(server)) next[id] = server;
  for (const channel of channels) next[channel.id] = channel.server_id;
  storeKnown(next);
}

/** After a load of the server list: the channels of servers no longer listed are forgotten, with their marks. */
export function pruneUnreadChannels(servers: readonly Server[]): void {
  const listed = new Set(servers.map((s) => s.id));
  const next: KnownChannels = {};
  for (const [id, server] of Object.entries(known)) if (listed.has(server)) next[id] = server;
  storeKnown(next);
  const unread = useUnreadStore.getState().unreadChannels;
  const kept = unread.filter(isKnown);
  if (kept.length !== unread.length || readStorage(UNREAD_KEY) !== JSON.stringify(kept)) writeUnread(kept);
}

/** Lets a test start from what a fresh page reads. */
export function reloadKnownChannelsForTests(): void {
  known = loadKnownChannels();
}
