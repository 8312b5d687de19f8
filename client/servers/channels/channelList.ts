/** The channel list's rules and the channel edits it sends: collapsing, hiding, creating, reordering, read marks. */
import { declareStore } from '../../core/declareStore';
import { api, errorText } from '../../core/api';
import { setNotice } from '../../core/notices';
import { loadStringList, writeStorage } from '../../core/storage';
import { useAppStore } from '../../core/store';
import { useActiveServerStore } from '../activeServer';
import { removeUnreadChannel } from '../../core/realtime/unread';
import { startRowDrag } from './rowDrag';
import type { Channel, ChannelType, Server } from '../../core/records';
import { sessionToken } from '../../core/sessionRequest';

export const COLLAPSED_CATEGORIES_KEY = 'zorvant_collapsed_categories';
export const CHANNEL_NAME_LIMIT = 64;
export const TOPIC_LIMIT = 1024;

export const channelTypeLabels: Record<'text' | 'voice' | 'category', string> = {
  text: 'Текстовый канал',
  voice: 'Голосовой канал',
  category: 'Категория',
};

// ---- collapsed categories ---------------------------------------------------------------------

interface CollapsedState {
  collapsedCategories: string[];
}

export const loadCollapsedCategories = () => loadStringList(COLLAPSED_CATEGORIES_KEY);

export const useCollapsedStore = declareStore<CollapsedState>('collapsed', { signOut: 'kept' })(() => ({
  collapsedCategories: loadCollapsedCategories(),
}));

export function toggleCategoryCollapsed(categoryId: string): void {
  const current = useCollapsedStore.getState().collapsedCategories;
  const collapsedCategories = current.includes(categoryId)
    ? current.filter((id) => id !== categoryId)
    : [...current, categoryId];
  writeStorage(COLLAPSED_CATEGORIES_KEY, JSON.stringify(collapsedCategories));
  useCollapsedStore.setState({ collapsedCategories });
}

/** The channels the list leaves out: disabled welcome channels for non-owners, and collapsed ones. */
export function hiddenChannelIds(
  channels: Channel[],
  collapsed: string[],
  activeChannelId: string | null,
  activeServer: Server | undefined,
  userId: string | undefined,
): Set<string> {
  const hidden = new Set<string>();
  const owner = activeServer !== undefined && userId !== undefined && activeServer.owner_id === userId;
  const collapsedSet = new Set(collapsed);
  let underCollapsed = false;
  for (const channel of channels) {
    if (channel.channel_type === 'category') {
      underCollapsed = collapsedSet.has(channel.id);
      continue;
    }
    if (channel.channel_type === 'welcome' && channel.welcome_enabled === false && !owner) hidden.add(channel.id);
    // The active channel stays in sight under a collapsed heading, so the user never loses it.
    if (underCollapsed && channel.id !== activeChannelId) hidden.add(channel.id);
  }
  return hidden;
}

/** The slow-mode delay in its short form: "10с", "5м", "1ч". */
export function slowModeShort(seconds: number): string {
  if (seconds < 60) return `${seconds}с`;
  if (seconds < 3600) return `${Math.round(seconds / 60)}м`;
  return `${Math.round(seconds / 3600)}ч`;
}

/** After a deletion: the first text channel, else the first non-category, else none. */
export function fallbackChannel(channels: Channel[]): string | null {
  const text = channels.find((c) => c.channel_type === 'text');
  return text?.id ?? channels.find((c) => c.channel_type !== 'category')?.id ?? null;
}

// ---- reordering ------------------------------------------------------------------------------

/** The dragged row alone, or a category with every channel up to the next category. */
function movedBlock(channels: Channel[], from: number): number {
  if (channels[from].channel_type !== 'category') return 1;
  let end = from + 1;
  while (end < channels.length && channels[end].channel_type !== 'category') end += 1;
  return end - from;
}

/** The list after dropping `draggedId` on `targetId`, numbered 0..n-1; null when nothing moves. */
export function reorderChannels(channels: Channel[], targetId: string, draggedId: string): Channel[] | null {
  const from = channels.findIndex((c) => c.id === draggedId);
  if (from < 0 || draggedId === targetId) return null;
  const size = movedBlock(channels, from);
  const block = channels.slice(from, from + size);
  if (block.some((c) => c.id === targetId)) return null;
  const down = from < channels.findIndex((c) => c.id === targetId);
  const rest = [...channels.slice(0, from), ...channels.slice(from + size)];
  const at = rest.findIndex((c) => c.id === targetId);
  if (at < 0) return null;
  rest.splice(down ? at + 1 : at, 0, ...block);
  // A channel that keeps its place keeps its record, so that its row is not drawn again.
  return rest.map((c, position) => (c.position === position ? c : { ...c, position }));
}

/** Position saves in flight at once: a reorder of thousands of channels stays within the engine's limits. */
export const POSITION_SAVES_IN_FLIGHT = 6;

interface PendingSave {
  token: string;
  position: number;
  waiters: { resolve: () => void; reject: (error: unknown) => void }[];
}

/**
 * The channels' new positions on their way to the service: each is started without waiting for
 * the others' answers, at most `POSITION_SAVES_IN_FLIGHT` at a time, in the order they were asked
 * for. A position not yet sent that a later move changes is sent once, with the later value; a
 * channel whose save is in flight waits for its answer, so its saves land in order.
 */
class PositionSaves {
  private readonly pending = new Map<string, PendingSave>();
  private readonly inFlight = new Set<string>();

  save(token: string, channelId: string, position: number): Promise<void> {
    return new Promise((resolve, reject) => {
      const queued = this.pending.get(channelId);
      if (queued) {
        queued.token = token;
        queued.position = position;
        queued.waiters.push({ resolve, reject });
      } else this.pending.set(channelId, { token, position, waiters: [{ resolve, reject }] });
      this.pump();
    });
  }

  private pump(): void {
    for (const [channelId, save] of this.pending) {
      if (this.inFlight.size >= POSITION_SAVES_IN_FLIGHT) return;
      if (this.inFlight.has(channelId)) continue;
      this.pending.delete(channelId);
      this.inFlight.add(channelId);
      api.updateChannel(save.token, channelId, { position: save.position }).then(
        () => this.settle(channelId, save, (w) => w.resolve()),
        (error: unknown) => this.settle(channelId, save, (w) => w.reject(error)),
      );
    }
  }

  private settle(channelId: string, save: PendingSave, tell: (waiter: PendingSave['waiters'][number]) => void): void {
    this.inFlight.delete(channelId);
    save.waiters.forEach(tell);
    this.pump();
  }
}

const positionSaves = new PositionSaves();

export async function moveChannel(targetId: string, draggedId: string): Promise<void> {
  const store = useAppStore.getState();
  const token = store.session?.accessToken;
  if (!token) return;
  const { channels } = useActiveServerStore.getState();
  const next = reorderChannels(channels, targetId, draggedId);
  if (!next) return;
  const known = new Map(channels.map((c) => [c.id, c.position]));
  useActiveServerStore.setState({ channels: next });
  const serverId = store.activeServerId;
  // Only the channels whose place changed are sent; the rest already hold theirs.
  const saves = next
    .filter((c) => c.server_id === serverId && known.get(c.id) !== c.position)
    .map((c) => positionSaves.save(token, c.id, c.position ?? 0));
  const failure = (await Promise.allSettled(saves)).find((r) => r.status === 'rejected');
  // The new order stays on screen; a failure elsewhere since then is not this move's to report.
  if (failure && useAppStore.getState().activeServerId === serverId)
    setNotice(errorText(failure.reason, 'Не удалось сохранить порядок каналов'));
}

// ---- edits -----------------------------------------------------------------------------------

/** Replaces a channel by id; an answer for a channel no longer listed changes nothing. */
function replaceChannel(channel: Channel): void {
  const { channels } = useActiveServerStore.getState();
  if (channels.some((c) => c.id === channel.id)) {
    useActiveServerStore.setState({ channels: channels.map((c) => (c.id === channel.id ? channel : c)) });
  }
}

/**
 * Creates a channel on the server the dialog was opened for. When the user has moved to another
 * server meanwhile, the answer is not put into that server's list.
 */
export async function createChannelOfType(
  serverId: string,
  type: ChannelType,
  fields: { name: string; roleId?: string | null },
): Promise<void> {
  const token = sessionToken();
  if (!token || !serverId) return;
  const body: Record<string, unknown> = { name: fields.name, channel_type: type };
  if (fields.roleId) body.allowed_role_ids = [fields.roleId];
  const channel = await api.createChannel(token, serverId, body);
  const store = useAppStore.getState();
  if (store.activeServerId !== serverId) return;
  useActiveServerStore.setState({ channels: [...useActiveServerStore.getState().channels, channel] });
  if (channel.channel_type !== 'category') store.setActiveChannelId(channel.id);
}

export async function setChannelTopic(channelId: string, text: string): Promise<void> {
  const token = sessionToken();
  if (!token) return;
  const topic = text.trim();
  replaceChannel(await api.updateChannel(token, channelId, { topic: topic === '' ? null : topic }));
}

export async function saveChannelSettings(channelId: string, fields: Record<string, unknown>): Promise<void> {
  const token = sessionToken();
  if (!token) return;
  replaceChannel(await api.updateChannel(token, channelId, fields));
}

export async function deleteChannelById(channelId: string): Promise<void> {
  const token = sessionToken();
  if (!token) return;
  await api.deleteChannel(token, channelId);
  const listed = useActiveServerStore.getState().channels;
  if (!listed.some((c) => c.id === channelId)) return;
  const channels = listed.filter((c) => c.id !== channelId);
  useActiveServerStore.setState({ channels });
  const store = useAppStore.getState();
  if (store.activeChannelId === channelId) store.setActiveChannelId(fallbackChannel(channels));
}

// ---- dragging --------------------------------------------------------------------------------

interface DragState {
  draggingId: string | null;
  dropTargetId: string | null;
}

export const useChannelDragStore = declareStore<DragState>('channelDrag', { signOut: 'kept' })(() => ({
  draggingId: null,
  dropTargetId: null,
}));

/** Watches a press on a row; only 5 px of vertical travel turn it into a drag. */
export function startChannelDrag(
  event: { button: number; clientY: number; target: EventTarget | null },
  channelId: string,
): void {
  if (event.target instanceof Element && event.target.closest('.channel-actions')) return;
  startRowDrag(event, channelId, {
    rowClass: 'channel-row',
    idAttribute: 'channelId',
    onStart: () => useChannelDragStore.setState({ draggingId: channelId }),
    onOver: (dropTargetId) => useChannelDragStore.setState({ dropTargetId }),
    onEnd: () => useChannelDragStore.setState({ draggingId: null, dropTargetId: null }),
    onDrop: (targetId) => void moveChannel(targetId, channelId),
  });
}

/** Clears the channel's marks locally; nothing is sent to the service. */
export function markChannelRead(channelId: string): void {
  const store = useAppStore.getState();
  store.setMentionCounts(store.mentionCounts.map((m) => (m.channel_id === channelId ? { ...m, count: 0 } : m)));
  removeUnreadChannel(channelId);
}
