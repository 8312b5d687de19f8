/** Friends, friend requests, blocks and their statuses; the load of these and of the conversation list on every new access token. */
import { useEffect } from 'react';
import { create } from 'zustand';
import { api } from '../core/api';
import { onSignOut } from '../core/session';
import { useAppStore } from '../core/store';
import { useConversationsStore } from './conversations';
import type { BlockedUser, Friend, FriendRequest } from './types';

interface FriendsState {
  friends: Friend[];
  friendRequests: FriendRequest[];
  blockedUsers: BlockedUser[];
  /** User id to status; a missing entry means offline. Survives sign-out. */
  friendStatuses: Record<string, string>;
}

export const useFriendsStore = create<FriendsState>()(() => ({
  friends: [],
  friendRequests: [],
  blockedUsers: [],
  friendStatuses: {},
}));

/** Sign-out empties the lists; the statuses stay. */
export function resetFriendsState(): void {
  useFriendsStore.setState({ friends: [], friendRequests: [], blockedUsers: [] });
}
onSignOut(resetFriendsState);

export async function loadFriendsAndDms(token: string): Promise<void> {
  // Answers for a replaced token or after sign-out are dropped; the next load brings fresh ones.
  const current = () => useAppStore.getState().session?.accessToken === token;
  const set = useFriendsStore.setState;
  try {
    const [friends, friendRequests] = await Promise.all([api.listFriends(token), api.listFriendRequests(token)]);
    if (!current()) return;
    set({ friends, friendRequests });
    const blockedUsers = await api.listBlocks(token);
    if (!current()) return;
    set({ blockedUsers });
    const dmChannels = await api.listDms(token);
    if (!current()) return;
    useConversationsStore.setState({ dmChannels });
  } catch {
    return;
  }
  api.listOnlineFriends(token).then(
    (ids) => {
      if (!current()) return;
      const friendStatuses: Record<string, string> = {};
      for (const id of ids) friendStatuses[id] = 'online';
      set({ friendStatuses });
    },
    () => undefined,
  );
}

export function useFriendsLoad(): void {
  const token = useAppStore((s) => s.session?.accessToken ?? '');
  useEffect(() => {
    if (token) void loadFriendsAndDms(token);
  }, [token]);
}
