/**
 * What the feed's frames read and write of the features' state. The feed knows no feature; each
 * store whose state a frame touches says so in its declaration (`feed`, see declareStore). A field
 * that no store holds reads as empty, and the feed's writes of it are dropped.
 */
import { declaredStores } from '../declareStore';
import type { Channel, DmChannel, FriendRequest } from '../records';
import type { DispatchPatch, DispatchState } from './realtimeDispatch';

/**
 * The fields of the feed's state that the features hold, and the active server's channels, which
 * the notifications of the feed's messages read.
 */
export type FeatureFeedState = Pick<
  DispatchState,
  | 'activeChannelId'
  | 'messages'
  | 'channelPins'
  | 'reactionSummaries'
  | 'attachmentsByMessage'
  | 'serverMembers'
  | 'friendStatuses'
  | 'dmChannels'
  | 'dmMessagesOf'
  | 'dmMessages'
> & { channels: Channel[] };

/** What the feed writes: a frame's changed pieces, or a list it loaded again after a frame. */
export type FeatureFeedPatch = DispatchPatch & { friendRequests?: FriendRequest[]; dmChannels?: DmChannel[] };

// The declarations' `feed` handlers read and write these fields.
declare module '../declareStore' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type -- the merge is the point
  interface FeedFields extends FeatureFeedState {}
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type -- the merge is the point
  interface FeedPatch extends FeatureFeedPatch {}
}

export function readFeatureFeed(): FeatureFeedState {
  const state: FeatureFeedState = {
    activeChannelId: null,
    channels: [],
    messages: [],
    channelPins: [],
    reactionSummaries: {},
    attachmentsByMessage: {},
    serverMembers: [],
    friendStatuses: {},
    dmChannels: [],
    dmMessagesOf: null,
    dmMessages: [],
  };
  for (const { declaration } of declaredStores()) if (declaration.feed) Object.assign(state, declaration.feed.read());
  return state;
}

export function writeFeatureFeed(patch: FeatureFeedPatch): void {
  for (const { declaration } of declaredStores()) declaration.feed?.write(patch);
}
