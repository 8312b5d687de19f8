/** The direct conversations: the list, the open one and its messages. */
import { create } from 'zustand';
import { onSignOut } from '../core/session';
import type { DmChannel, DmMessage } from './types';

interface ConversationsState {
  dmChannels: DmChannel[];
  activeDm: DmChannel | null;
  dmMessages: DmMessage[];
}

const empty = (): ConversationsState => ({ dmChannels: [], activeDm: null, dmMessages: [] });

export const useConversationsStore = create<ConversationsState>()(empty);

/** Sign-out empties the list and closes the open conversation. */
export function resetConversationsState(): void {
  useConversationsStore.setState(empty());
}
onSignOut(resetConversationsState);
