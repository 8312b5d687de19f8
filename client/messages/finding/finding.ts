/**
 * Ways to find and reach things among what the client holds: the finding dialogs' kinds and fields,
 * and the jump to one message. What the dialogs match and list is `findingRules.ts`, which comes with them.
 */
import { declareStore } from '../../core/declareStore';
import { closeOverlay, openOverlay, overlayNow, type OverlayKind } from '../../core/overlays';
import { canShowMessage, highlightMessage } from '../list/MessageList';

export type InboxTab = 'unread' | 'mentions';

declare module '../../core/overlays' {
  interface OverlayKinds {
    quickSwitcher: true;
    messageSearch: true;
    inbox: true;
    jumpDate: true;
  }
}

/** The kinds of the finding dialogs. */
export const findingKinds: readonly OverlayKind[] = ['quickSwitcher', 'messageSearch', 'inbox', 'jumpDate'];

/** What the dialogs' fields hold; they outlive the dialogs. */
interface FindingState {
  switcherQuery: string;
  searchQuery: string;
  inboxTab: InboxTab;
  dateValue: string;
}

const emptyFinding = (): FindingState => ({ switcherQuery: '', searchQuery: '', inboxTab: 'unread', dateValue: '' });

export const useFindingStore = declareStore<FindingState>('finding', {
  // The next account on the client must not see the last one's words.
  signOut: 'reset',
  sample: { switcherQuery: 'секрет', searchQuery: 'from:vera план', inboxTab: 'mentions' },
})(emptyFinding);

/** The open switcher's text field, which a second Ctrl+K focuses again. */
export const switcherField: { current: HTMLInputElement | null } = { current: null };

export function openQuickSwitcher(): void {
  if (overlayNow('quickSwitcher') !== undefined) switcherField.current?.focus();
  else openOverlay('quickSwitcher');
}
/** Escape closes and keeps the query; the backdrop and a choice clear it. */
export const hideQuickSwitcher = () => closeOverlay('quickSwitcher');
export function closeQuickSwitcher(): void {
  closeOverlay('quickSwitcher');
  useFindingStore.setState({ switcherQuery: '' });
}

// ---------------------------------------------------------------------------------------------
// Jumps

/** Scrolls to a message's row, drawing it first when the open list holds it, and tints it; any other id does nothing. */
export function jumpToMessage(messageId: string): void {
  if (canShowMessage(messageId)) highlightMessage(messageId);
}
