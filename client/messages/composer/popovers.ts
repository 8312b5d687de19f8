/** The composer's two pop-overs, the emoji and the sticker one; at most one is open. */
import { create } from 'zustand';
import { onSignOut } from '../../core/session/session';

export type ComposerPopover = 'emoji' | 'sticker' | null;

export const usePopoverStore = create<{ open: ComposerPopover }>()(() => ({ open: null }));

onSignOut(() => usePopoverStore.setState({ open: null }));

/** Opens the pop-over, closing the other one, or closes it when it is open. */
export function togglePopover(which: 'emoji' | 'sticker'): void {
  usePopoverStore.setState((s) => ({ open: s.open === which ? null : which }));
}

export const closePopover = (): void => usePopoverStore.setState({ open: null });
