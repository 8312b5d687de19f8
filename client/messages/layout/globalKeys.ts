/** The window-wide keys and click, and the shortcuts dialog's and the image viewer's state. */
import { create } from 'zustand';
import { hideQuickSwitcher, openQuickSwitcher } from '../finding/finding';
import { closeMessageMenu } from '../actions/messageActionsState';
import type { AttachmentView } from '../../core/records';

interface OverlayState {
  shortcutsOpen: boolean;
  image: AttachmentView | null;
}

export const useOverlayStore = create<OverlayState>()(() => ({ shortcutsOpen: false, image: null }));

export const openShortcuts = () => useOverlayStore.setState({ shortcutsOpen: true });
export const closeShortcuts = () => useOverlayStore.setState({ shortcutsOpen: false });
export const openImageViewer = (image: AttachmentView) => useOverlayStore.setState({ image });
export const closeImageViewer = () => useOverlayStore.setState({ image: null });

/** Tested on the key's character, so a layout whose K key types another letter opens nothing. */
export function onGlobalKey(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'preventDefault'>): void {
  if (event.key === 'Escape') {
    closeMessageMenu();
    hideQuickSwitcher();
    closeShortcuts();
    return;
  }
  if (!event.ctrlKey && !event.metaKey) return;
  if (event.key.toLowerCase() === 'k') {
    event.preventDefault();
    openQuickSwitcher();
  } else if (event.key === '/') {
    event.preventDefault();
    useOverlayStore.setState((s) => ({ shortcutsOpen: !s.shortcutsOpen }));
  }
}

/** One click and one key listener on the window; the returned function removes both. */
export function registerGlobalKeys(target: Window = window): () => void {
  // A right click fires no click event, so opening the menu is never undone by it.
  const click = () => closeMessageMenu();
  target.addEventListener('click', click);
  target.addEventListener('keydown', onGlobalKey);
  return () => {
    target.removeEventListener('click', click);
    target.removeEventListener('keydown', onGlobalKey);
  };
}
