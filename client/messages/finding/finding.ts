/**
 * Ways to find and reach things among what the client holds: which finding dialog is open, and the
 * jump to one message. What the dialogs match and list is `findingRules.ts`, which comes with them.
 */
import { create } from 'zustand';
import { canShowMessage, highlightMessage } from '../list/MessageList';

export type InboxTab = 'unread' | 'mentions';

interface FindingState {
  switcherOpen: boolean;
  switcherQuery: string;
  searchOpen: boolean;
  searchQuery: string;
  inboxOpen: boolean;
  inboxTab: InboxTab;
  dateOpen: boolean;
  dateValue: string;
}

export const useFindingStore = create<FindingState>()(() => ({
  switcherOpen: false,
  switcherQuery: '',
  searchOpen: false,
  searchQuery: '',
  inboxOpen: false,
  inboxTab: 'unread',
  dateOpen: false,
  dateValue: '',
}));

export const openQuickSwitcher = () => useFindingStore.setState({ switcherOpen: true });
/** Escape closes and keeps the query; the backdrop and a choice clear it. */
export const hideQuickSwitcher = () => useFindingStore.setState({ switcherOpen: false });
export const closeQuickSwitcher = () => useFindingStore.setState({ switcherOpen: false, switcherQuery: '' });

// ---------------------------------------------------------------------------------------------
// Jumps

/** Scrolls to a message's row, drawing it first when the open list holds it, and tints it; any other id does nothing. */
export function jumpToMessage(messageId: string): void {
  if (canShowMessage(messageId)) highlightMessage(messageId);
}
