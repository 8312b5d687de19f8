/** The active server's channels, members and roles, and the choice of the active channel. */
import { declareStore, type Store } from '../core/declareStore';
import { useEffect } from 'react';
import { api, errorMessage } from '../core/api';
import { DROPPED, LatestAnswer, sessionTurn } from '../core/sessionRequest';
import { clearTimedNotice, setNotice } from '../core/notices';
import { useAppStore } from '../core/store';
import { noteChannels, removeUnreadChannel } from '../core/realtime/unread';
import type { Channel, Member, MemberProfile, Role } from '../core/records';

interface ActiveServerState {
  channels: Channel[];
  serverMembers: Member[];
  serverRoles: Role[];
  memberProfile: MemberProfile | null;
}

const empty = (): ActiveServerState => ({ channels: [], serverMembers: [], serverRoles: [], memberProfile: null });

export const useActiveServerStore: Store<ActiveServerState> = declareStore<ActiveServerState>('activeServer', {
  signOut: resetActiveServerState,
  sample: {
    channels: [{ id: 'c1', server_id: 's1', name: 'general', channel_type: 'text' }],
    serverMembers: [{ user_id: 'u1' }],
    serverRoles: [{ id: 'r', name: 'x' }],
  },
  feed: {
    read: () => {
      const { channels, serverMembers } = useActiveServerStore.getState();
      return { activeChannelId: openChannelId(), channels, serverMembers };
    },
    write: ({ serverMembers }) => {
      if (serverMembers) useActiveServerStore.setState({ serverMembers });
    },
  },
})(empty);

// Every channel list the client loads (the active server's, after each change) tells what it knows.
useActiveServerStore.subscribe((state, previous) => {
  if (state.channels !== previous.channels) noteChannels(state.channels);
});

/** Sign-out, or the active server deleted, empties the channel, member and role lists. */
export function resetActiveServerState(): void {
  useActiveServerStore.setState(empty());
  askedMembers.clear();
}

/** The stored channel when listed and not a category, else the first text channel, else any non-category. */
export function chooseActiveChannel(channels: Channel[], currentId: string | null): string | null {
  const current = currentId ? channels.find((c) => c.id === currentId) : undefined;
  if (current && current.channel_type !== 'category') return current.id;
  const text = channels.find((c) => c.channel_type === 'text');
  if (text) return text.id;
  return channels.find((c) => c.channel_type !== 'category')?.id ?? null;
}

const loads = new LatestAnswer();

export async function loadActiveServer(token: string, serverId: string): Promise<void> {
  // Only the latest load lands: not an answer for a server the user has left, for another session,
  // or of an earlier load of the same server that a later one has overtaken.
  const turn = sessionTurn({ token, latest: loads, still: () => useAppStore.getState().activeServerId === serverId });
  if (!turn) return;
  const stillCurrent = turn.current;

  const profile = turn.ask(api.serverMemberProfile, serverId).then(
    (memberProfile) => memberProfile !== DROPPED && useActiveServerStore.setState({ memberProfile }),
    () => stillCurrent() && useActiveServerStore.setState({ memberProfile: null }),
  );

  // Each list shows as soon as its own answer is in, so the channels and the messages never wait
  // for a long member list. A failure of any of the three still fails the whole load: what this
  // load showed is put back (where nothing else has changed it since) and the error is shown.
  const lists = useActiveServerStore.getState();
  const before = {
    channels: lists.channels,
    activeChannelId: useAppStore.getState().activeChannelId,
    serverMembers: lists.serverMembers,
    serverRoles: lists.serverRoles,
  };
  const shown: Partial<typeof before> = {};
  let failed = false;
  const show = <T>(request: Promise<T>, apply: (answer: T) => void) =>
    request.then((answer) => {
      if (!failed && stillCurrent()) apply(answer);
    });
  try {
    await Promise.all([
      show(api.listChannels(token, serverId), (channels) => {
        useActiveServerStore.setState({ channels });
        shown.channels = channels;
        const app = useAppStore.getState();
        shown.activeChannelId = chooseActiveChannel(channels, app.activeChannelId);
        app.setActiveChannelId(shown.activeChannelId);
      }),
      show(api.listMembers(token, serverId), (serverMembers) => {
        useActiveServerStore.setState({ serverMembers });
        shown.serverMembers = serverMembers;
      }),
      show(api.listRoles(token, serverId), (serverRoles) => {
        useActiveServerStore.setState({ serverRoles });
        shown.serverRoles = serverRoles;
      }),
    ]);
  } catch (error) {
    failed = true;
    if (stillCurrent()) {
      putBack(before, shown);
      setNotice(errorMessage(error));
    }
  }
  await profile;
}

/** Restores the lists and the active channel that a failed load showed, unless changed since. */
function putBack(
  before: { channels: Channel[]; activeChannelId: string | null; serverMembers: Member[]; serverRoles: Role[] },
  shown: Partial<typeof before>,
): void {
  const lists = useActiveServerStore.getState();
  if (shown.channels !== undefined && lists.channels === shown.channels)
    useActiveServerStore.setState({ channels: before.channels });
  const app = useAppStore.getState();
  if (shown.activeChannelId !== undefined && app.activeChannelId === shown.activeChannelId)
    app.setActiveChannelId(before.activeChannelId);
  if (shown.serverMembers !== undefined && lists.serverMembers === shown.serverMembers)
    useActiveServerStore.setState({ serverMembers: before.serverMembers });
  if (shown.serverRoles !== undefined && lists.serverRoles === shown.serverRoles)
    useActiveServerStore.setState({ serverRoles: before.serverRoles });
}

// Members asked for by id ("server:user"), so that one who has left is not asked for again.
const askedMembers = new Set<string>();
let memberReload: { serverId: string; again: boolean } | null = null;

/**
 * Loads the active server's members again for a member the list lacks: someone who joined after
 * the load (their join message arrives through the feed). Once per member; asks made while a
 * reload runs are served by one more reload after it.
 */
export async function loadJoinedMember(userId: string): Promise<void> {
  const serverId = useAppStore.getState().activeServerId;
  const turn = sessionTurn({ still: () => useAppStore.getState().activeServerId === serverId });
  if (!turn || !serverId) return;
  const key = `${serverId}:${userId}`;
  if (askedMembers.has(key) || useActiveServerStore.getState().serverMembers.some((m) => m.user_id === userId)) return;
  askedMembers.add(key);
  if (memberReload?.serverId === serverId) {
    memberReload.again = true;
    return;
  }
  const reload: { serverId: string; again: boolean } = { serverId, again: true };
  memberReload = reload;
  try {
    while (reload.again) {
      reload.again = false;
      const members = await turn.ask(api.listMembers, serverId);
      if (members === DROPPED) break;
      useActiveServerStore.setState({ serverMembers: members });
    }
  } catch {
    // the card names an unknown author "Участник"
  } finally {
    if (memberReload === reload) memberReload = null;
  }
}

/** Runs the load whenever the access token or the active server changes and both are present. */
export function useActiveServerLoad(): void {
  const token = useAppStore((s) => s.session?.accessToken ?? '');
  const serverId = useAppStore((s) => s.activeServerId);
  useEffect(() => {
    if (token && serverId) void loadActiveServer(token, serverId);
  }, [token, serverId]);
}

/**
 * The channel the chat shows and sends into: the active channel while it is listed as one of the
 * active server's channels. While another server's list is still loaded (a switch whose load runs
 * or failed) there is none, so nothing of the previous server's channel shows or is sent there.
 */
function openOf(channels: readonly Channel[], serverId: string | null, channelId: string | null): Channel | undefined {
  if (!channelId || !serverId) return undefined;
  const channel = channels.find((c) => c.id === channelId);
  return channel?.server_id === serverId ? channel : undefined;
}

export function openChannel(): Channel | undefined {
  const { activeServerId, activeChannelId } = useAppStore.getState();
  return openOf(useActiveServerStore.getState().channels, activeServerId, activeChannelId);
}

export const openChannelId = (): string | null => openChannel()?.id ?? null;

/** What a view shows of the open channel; it draws again when that changes. */
function useOpen<T>(pick: (channel: Channel | undefined) => T): T {
  const serverId = useAppStore((s) => s.activeServerId);
  const channelId = useAppStore((s) => s.activeChannelId);
  return useActiveServerStore((s) => pick(openOf(s.channels, serverId, channelId)));
}

export const useOpenChannel = (): Channel | undefined => useOpen((channel) => channel);
export const useOpenChannelId = (): string | null => useOpen((channel) => channel?.id ?? null);

/** Makes a channel active on the user's request; a category is ignored. */
export function selectChannel(channelId: string): void {
  const channel = useActiveServerStore.getState().channels.find((c) => c.id === channelId);
  if (channel?.channel_type === 'category') return;
  clearTimedNotice();
  useAppStore.getState().setActiveChannelId(channelId);
  removeUnreadChannel(channelId);
}
