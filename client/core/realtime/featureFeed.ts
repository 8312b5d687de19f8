/**
 * What the feed's frames read and write of the features' state. The feed knows no feature; each
 * feature whose state a frame touches registers a handler here once, at module level beside its
 * store, as it registers its sign-out reset:
 *
 *     onFeatureFeed({ read: () => ({ serverMembers }), write: ({ serverMembers }) => ... });
 *
 * A field that no feature holds reads as empty, and the feed's writes of it are dropped.
 */
import type { DmChannel, FriendRequest } from '../records';
import type { DispatchPatch, DispatchState } from './realtimeDispatch';

/** The fields of the feed's state that the features hold. */
export type FeatureFeedState = Pick<
  DispatchState,
  | 'activeChannelId'
  | 'channelPins'
  | 'reactionSummaries'
  | 'attachmentsByMessage'
  | 'serverMembers'
  | 'friendStatuses'
  | 'dmChannels'
  | 'dmMessagesOf'
  | 'dmMessages'
>;

/** What the feed writes: a frame's changed pieces, or a list it loaded again after a frame. */
export type FeatureFeedPatch = DispatchPatch & { friendRequests?: FriendRequest[]; dmChannels?: DmChannel[] };

export interface FeatureFeedHandler {
  /** The fields this feature holds, as they are at the moment of a frame. */
  read(): Partial<FeatureFeedState>;
  /** Applies the fields of the patch that this feature holds and leaves the rest. */
  write(patch: FeatureFeedPatch): void;
}

const handlers = new Set<FeatureFeedHandler>();

/** Returns the function that removes the handler. */
export function onFeatureFeed(handler: FeatureFeedHandler): () => void {
  handlers.add(handler);
  return () => handlers.delete(handler);
}

export function readFeatureFeed(): FeatureFeedState {
  const state: FeatureFeedState = {
    activeChannelId: null,
    channelPins: [],
    reactionSummaries: {},
    attachmentsByMessage: {},
    serverMembers: [],
    friendStatuses: {},
    dmChannels: [],
    dmMessagesOf: null,
    dmMessages: [],
  };
  for (const handler of handlers) Object.assign(state, handler.read());
  return state;
}

export function writeFeatureFeed(patch: FeatureFeedPatch): void {
  for (const handler of handlers) handler.write(patch);
}
