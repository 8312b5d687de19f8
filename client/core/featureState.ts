/**
 * The one core module that reads and writes feature stores: the realtime feed's view of every
 * store its frames touch, and the few feature values other core code needs. Core code goes through
 * here and nowhere else, so a feature's store can change shape with one edit on the core side.
 * A feature whose state the feed reads or writes adds its fields to `DispatchState` and here.
 */
import type { DispatchPatch, DispatchState } from './realtime/realtimeDispatch';
import { useLiveStore } from './realtime/realtimeState';
import { useAppStore } from './store';
import { setUnreadChannels, useUnreadStore } from './realtime/unread';
import { useConversationsStore } from '../home/conversations/conversations';
import { useFriendsStore } from '../home/friends/friends';
import type { DmChannel, FriendRequest } from '../home/types';
import { useChannelMessagesStore } from '../messages/list/channelMessages';
import { openChannelId, useActiveServerStore } from '../servers/activeServer';
import type { Member } from '../servers/types';

/** Every store the frames touch, read at the moment of the frame. */
export function readDispatchState(): DispatchState {
  const app = useAppStore.getState();
  const pins = useChannelMessagesStore.getState();
  const live = useLiveStore.getState();
  const dms = useConversationsStore.getState();
  return {
    accessToken: app.session?.accessToken || null,
    activeChannelId: openChannelId(app),
    user: app.user,
    messages: app.messages,
    servers: app.servers,
    channelPins: pins.channelPins,
    reactionSummaries: pins.reactionSummaries,
    attachmentsByMessage: pins.attachmentsByMessage,
    serverMembers: useActiveServerStore.getState().serverMembers,
    profileUser: live.profileUser,
    friendStatuses: useFriendsStore.getState().friendStatuses,
    typing: live.typing,
    unreadChannels: useUnreadStore.getState().unreadChannels,
    presenceMap: live.presenceMap,
    dmChannels: dms.dmChannels,
    dmMessagesOf: dms.dmMessagesOf,
    dmMessages: dms.dmMessages,
  };
}

export function writeDispatchPatch(patch: DispatchPatch): void {
  const app = useAppStore.getState();
  if (patch.messages) app.setMessages(patch.messages);
  if (patch.servers) app.setServers(patch.servers);
  if (patch.user) app.setUser(patch.user);
  if (patch.unreadChannels) setUnreadChannels(patch.unreadChannels);
  if (patch.serverMembers) useActiveServerStore.setState({ serverMembers: patch.serverMembers });
  if (patch.friendStatuses) useFriendsStore.setState({ friendStatuses: patch.friendStatuses });
  if (patch.dmMessages) useConversationsStore.setState({ dmMessages: patch.dmMessages });
  const { channelPins, reactionSummaries, attachmentsByMessage } = patch;
  if (channelPins || reactionSummaries || attachmentsByMessage) {
    useChannelMessagesStore.setState({
      ...(channelPins && { channelPins }),
      ...(reactionSummaries && { reactionSummaries }),
      ...(attachmentsByMessage && { attachmentsByMessage }),
    });
  }
  const { typing, presenceMap, profileUser } = patch;
  if (typing || presenceMap || profileUser) {
    useLiveStore.setState({
      ...(typing && { typing }),
      ...(presenceMap && { presenceMap }),
      ...(profileUser && { profileUser }),
    });
  }
}

/** The active server's members as loaded. */
export function activeServerMembers(): Member[] {
  return useActiveServerStore.getState().serverMembers;
}

export function setFriendRequests(friendRequests: FriendRequest[]): void {
  useFriendsStore.setState({ friendRequests });
}

export function setDmChannels(dmChannels: DmChannel[]): void {
  useConversationsStore.setState({ dmChannels });
}
