/** The active server's channels, members and roles, and the choice of the active channel. */
import { useEffect } from 'react';
import { create } from 'zustand';
import { api, errorMessage } from '../core/api';
import { clearTimedNotice, setNotice } from '../core/notices';
import { onSignOut } from '../core/session';
import { useAppStore } from '../core/store';
import { removeUnreadChannel } from '../core/unread';
import type { Channel, Member, MemberProfile, Role } from './types';

interface ActiveServerState {
  serverMembers: Member[];
  serverRoles: Role[];
  memberProfile: MemberProfile | null;
}

const empty = (): ActiveServerState => ({ serverMembers: [], serverRoles: [], memberProfile: null });

export const useActiveServerStore = create<ActiveServerState>()(empty);

/** Sign-out empties the member and role lists. */
export function resetActiveServerState(): void {
  useActiveServerStore.setState(empty());
}
onSignOut(resetActiveServerState);

/** The stored channel when listed and not a category, else the first text channel, else any non-category. */
export function chooseActiveChannel(channels: Channel[], currentId: string | null): string | null {
  const current = currentId ? channels.find((c) => c.id === currentId) : undefined;
  if (current && current.channel_type !== 'category') return current.id;
  const text = channels.find((c) => c.channel_type === 'text');
  if (text) return text.id;
  return channels.find((c) => c.channel_type !== 'category')?.id ?? null;
}

export async function loadActiveServer(token: string, serverId: string): Promise<void> {
  // An answer for a server the user has left, or for a token that was replaced, must not land.
  const stillCurrent = () => {
    const state = useAppStore.getState();
    return state.activeServerId === serverId && state.session?.accessToken === token;
  };

  const profile = api.serverMemberProfile(token, serverId).then(
    (memberProfile) => stillCurrent() && useActiveServerStore.setState({ memberProfile }),
    () => stillCurrent() && useActiveServerStore.setState({ memberProfile: null }),
  );

  try {
    const [channels, members, roles] = await Promise.all([
      api.listChannels(token, serverId),
      api.listMembers(token, serverId),
      api.listRoles(token, serverId),
    ]);
    if (!stillCurrent()) return;
    const store = useAppStore.getState();
    store.setChannels(channels);
    useActiveServerStore.setState({ serverMembers: members, serverRoles: roles });
    store.setActiveChannelId(chooseActiveChannel(channels, useAppStore.getState().activeChannelId));
  } catch (error) {
    if (stillCurrent()) setNotice(errorMessage(error));
  }
  await profile;
}

/** Runs the load whenever the access token or the active server changes and both are present. */
export function useActiveServerLoad(): void {
  const token = useAppStore((s) => s.session?.accessToken ?? '');
  const serverId = useAppStore((s) => s.activeServerId);
  useEffect(() => {
    if (token && serverId) void loadActiveServer(token, serverId);
  }, [token, serverId]);
}

/** Makes a channel active on the user's request; a category is ignored. */
export function selectChannel(channelId: string): void {
  const store = useAppStore.getState();
  const channel = store.channels.find((c) => c.id === channelId);
  if (channel?.channel_type === 'category') return;
  clearTimedNotice();
  store.setActiveChannelId(channelId);
  removeUnreadChannel(channelId);
}
