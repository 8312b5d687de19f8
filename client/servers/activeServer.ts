/** The active server's channels, members and roles, and the choice of the active channel. */
import { declareStore, type Store } from '../core/declareStore';
import { useEffect } from 'react';
import { api, errorMessage } from '../core/api';
import { DROPPED, LatestAnswer, sessionTurn } from '../core/sessionRequest';
import { clearTimedNotice, setNotice } from '../core/notices';
import { useAppStore, type AppFields } from '../core/store';
import { removeUnreadChannel } from '../core/realtime/unread';
import type { Channel, Member, MemberProfile, Role } from '../core/records';

interface ActiveServerState {
  serverMembers: Member[];
  serverRoles: Role[];
  memberProfile: MemberProfile | null;
}

const empty = (): ActiveServerState => ({ serverMembers: [], serverRoles: [], memberProfile: null });

export const useActiveServerStore: Store<ActiveServerState> = declareStore<ActiveServerState>('activeServer', {
  signOut: resetActiveServerState,
  sample: { serverMembers: [{ user_id: 'u1' }], serverRoles: [{ id: 'r', name: 'x' }] },
  feed: {
    read: () => ({
      activeChannelId: openChannelId(useAppStore.getState()),
      serverMembers: useActiveServerStore.getState().serverMembers,
    }),
    write: ({ serverMembers }) => {
      if (serverMembers) useActiveServerStore.setState({ serverMembers });
    },
  },
})(empty);

/** Sign-out empties the member and role lists. */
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
  const store = useAppStore.getState();
  const members = useActiveServerStore.getState();
  const before = {
    channels: store.channels,
    activeChannelId: store.activeChannelId,
    serverMembers: members.serverMembers,
    serverRoles: members.serverRoles,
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
        const app = useAppStore.getState();
        app.setChannels(channels);
        shown.channels = channels;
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
  const app = useAppStore.getState();
  if (shown.channels !== undefined && app.channels === shown.channels) app.setChannels(before.channels);
  if (shown.activeChannelId !== undefined && app.activeChannelId === shown.activeChannelId)
    app.setActiveChannelId(before.activeChannelId);
  const lists = useActiveServerStore.getState();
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

type ChannelChoice = Pick<AppFields, 'channels' | 'activeServerId' | 'activeChannelId'>;

/**
 * The channel the chat shows and sends into: the active channel while it is listed as one of the
 * active server's channels. While another server's list is still loaded (a switch whose load runs
 * or failed) there is none, so nothing of the previous server's channel shows or is sent there.
 */
export function openChannel(state: ChannelChoice): Channel | undefined {
  const id = state.activeChannelId;
  if (!id || !state.activeServerId) return undefined;
  const channel = state.channels.find((c) => c.id === id);
  return channel?.server_id === state.activeServerId ? channel : undefined;
}

export const openChannelId = (state: ChannelChoice): string | null => openChannel(state)?.id ?? null;

/** Makes a channel active on the user's request; a category is ignored. */
export function selectChannel(channelId: string): void {
  const store = useAppStore.getState();
  const channel = store.channels.find((c) => c.id === channelId);
  if (channel?.channel_type === 'category') return;
  clearTimedNotice();
  store.setActiveChannelId(channelId);
  removeUnreadChannel(channelId);
}
