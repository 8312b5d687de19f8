/**
 * Friends, friend requests, blocks and their statuses; the load of these and of the conversation
 * list on every new access token, and the operations of the friends panel.
 */
import { declareStore, type Store } from '../../core/declareStore';
import { api, errorText } from '../../core/api';
import { DROPPED, sessionTurn } from '../../core/sessionRequest';
import { setNotice } from '../../core/notices';
import { useAppStore } from '../../core/store';
import { closeDmWithFriend, useConversationsStore } from '../conversations/conversations';
import type { BlockedUser, Friend, FriendRequest } from '../../core/records';

interface FriendsState {
  friends: Friend[];
  friendRequests: FriendRequest[];
  blockedUsers: BlockedUser[];
  /** User id to status; a missing entry means offline. */
  friendStatuses: Record<string, string>;
}

export const useFriendsStore: Store<FriendsState> = declareStore<FriendsState>('friends', {
  signOut: resetFriendsState,
  sample: { friends: [{ id: 'f', username: 'f', discriminator: '1' }], friendStatuses: { f: 'online' } },
  feed: {
    read: () => ({ friendStatuses: useFriendsStore.getState().friendStatuses }),
    write: ({ friendStatuses, friendRequests }) => {
      if (friendStatuses) useFriendsStore.setState({ friendStatuses });
      if (friendRequests) useFriendsStore.setState({ friendRequests });
    },
  },
})(() => ({
  friends: [],
  friendRequests: [],
  blockedUsers: [],
  friendStatuses: {},
}));

/** Sign-out empties the lists and the statuses: they are the account's. */
export function resetFriendsState(): void {
  useFriendsStore.setState({ friends: [], friendRequests: [], blockedUsers: [], friendStatuses: {} });
}

export type FriendWithStatus = Friend & { status: string };

/** Every friend with the status the map holds for it, else "offline". */
export function friendsWithStatus(friends: readonly Friend[], statuses: Record<string, string>): FriendWithStatus[] {
  return friends.map((friend) => ({ ...friend, status: statuses[friend.id] ?? 'offline' }));
}

/**
 * The statuses after the service listed the online friends: a listed friend keeps the status the
 * feed gave it ("idle", "dnd") or becomes "online"; anyone not listed is not online any more.
 */
export function mergeOnlineFriends(ids: readonly string[], previous: Record<string, string>): Record<string, string> {
  const statuses: Record<string, string> = {};
  for (const id of ids) statuses[id] = previous[id] ?? 'online';
  return statuses;
}

/** Where the add-friend text goes: a tag ("имя#0000", "#123") by name, anything else as an e-mail. */
export function friendRequestTarget(text: string): { username: string } | { email: string } | null {
  const value = text.trim();
  if (value === '') return null;
  return /#\d{1,}$/.test(value) ? { username: value } : { email: value };
}

export async function loadFriendsAndDms(token: string): Promise<void> {
  // Answers for a replaced token or after sign-out are dropped; the next load brings fresh ones.
  // Each list loads on its own, so one that fails leaves the others as they are.
  const current = () => useAppStore.getState().session?.accessToken === token;
  const set = useFriendsStore.setState;
  const friends = Promise.all([api.listFriends(token), api.listFriendRequests(token)]).then(
    ([friends, friendRequests]) => current() && set({ friends, friendRequests }),
  );
  const blocks = api.listBlocks(token).then((blockedUsers) => current() && set({ blockedUsers }));
  const dms = api.listDms(token).then((dmChannels) => current() && useConversationsStore.setState({ dmChannels }));
  const online = api
    .listOnlineFriends(token)
    .then(
      (ids) => current() && set({ friendStatuses: mergeOnlineFriends(ids, useFriendsStore.getState().friendStatuses) }),
    );
  await Promise.allSettled([friends, blocks, dms, online]);
}

/**
 * Runs one friends-panel call with the signed-in account's token. The answer is applied only while
 * the same session is on; a failure shows its error as the notice.
 */
async function friendsCall<T>(call: (token: string) => Promise<T>, apply: (answer: T) => void, failure: string) {
  const turn = sessionTurn();
  if (!turn) return;
  try {
    const answer = await turn.ask(call);
    if (answer !== DROPPED) apply(answer);
  } catch (error) {
    setNotice(errorText(error, failure));
  }
}

/** Sends a request by tag or by e-mail; a failure goes to the caller, which shows it in its form. */
export async function submitFriendRequest(text: string): Promise<void> {
  const turn = sessionTurn();
  const target = friendRequestTarget(text);
  if (!turn || !target) return;
  const request = await ('username' in target
    ? turn.ask(api.addFriendByUsername, target.username)
    : turn.ask(api.createFriendRequest, target.email));
  if (request === DROPPED) return;
  const others = useFriendsStore.getState().friendRequests.filter((r) => r.id !== request.id);
  useFriendsStore.setState({ friendRequests: [request, ...others] });
}

export function acceptRequest(requestId: string): Promise<void> {
  return friendsCall(
    (token) => api.acceptFriendRequest(token, requestId),
    (friends) =>
      useFriendsStore.setState({
        friends,
        friendRequests: useFriendsStore.getState().friendRequests.filter((r) => r.id !== requestId),
      }),
    'Не удалось принять заявку',
  );
}

/** Declines an incoming request or cancels an outgoing one. */
export function declineRequest(requestId: string): Promise<void> {
  const request = useFriendsStore.getState().friendRequests.find((r) => r.id === requestId);
  const outgoing = request !== undefined && request.requester_id === useAppStore.getState().user?.id;
  return friendsCall(
    (token) => api.deleteFriendRequest(token, requestId),
    (friendRequests) => useFriendsStore.setState({ friendRequests }),
    outgoing ? 'Не удалось отменить заявку' : 'Не удалось отклонить заявку',
  );
}

export function removeFriend(userId: string): Promise<void> {
  return friendsCall(
    (token) => api.deleteFriend(token, userId),
    (friends) => {
      useFriendsStore.setState({ friends });
      closeDmWithFriend(userId);
    },
    'Не удалось удалить из друзей',
  );
}

/** Blocks a user and drops them from the friends; an open conversation with them stays open. */
export function blockFriend(userId: string): Promise<void> {
  return friendsCall(
    (token) => api.blockUser(token, userId),
    (blockedUsers) =>
      useFriendsStore.setState({
        blockedUsers,
        friends: useFriendsStore.getState().friends.filter((f) => f.id !== userId),
      }),
    'Не удалось заблокировать пользователя',
  );
}

export function unblock(userId: string): Promise<void> {
  return friendsCall(
    (token) => api.unblockUser(token, userId),
    (blockedUsers) => useFriendsStore.setState({ blockedUsers }),
    'Не удалось разблокировать пользователя',
  );
}
