/** The window-wide keys and click, and the shortcuts dialog's and the image viewer's state. */
import { closeOverlay, openOverlay, toggleOverlay } from '../../core/overlays';
import { hideQuickSwitcher, openQuickSwitcher } from '../finding/finding';
import { closeMessageMenu } from '../actions/messageActionsState';
import type { AttachmentView } from '../../core/records';
import { openMenuByKey } from '../../core/ui/menuKey';

declare module '../../core/overlays' {
  interface OverlayKinds {
    shortcuts: true;
    imageViewer: AttachmentView;
  }
}

export const openShortcuts = () => openOverlay('shortcuts');
export const closeShortcuts = () => closeOverlay('shortcuts');
export const openImageViewer = (image: AttachmentView) => openOverlay('imageViewer', image);
export const closeImageViewer = () => closeOverlay('imageViewer');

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
    toggleOverlay('shortcuts');
  }
}

/**
 * One click and one key listener on the window, and the menu keys that open the focused element's
 * menu; the returned function removes them.
 */
export function registerGlobalKeys(target: Window = window): () => void {
  // A right click fires no click event, so opening the menu is never undone by it.
  const click = () => closeMessageMenu();
  target.addEventListener('click', click);
  target.addEventListener('keydown', onGlobalKey);
  target.addEventListener('keydown', openMenuByKey);
  return () => {
    target.removeEventListener('click', click);
    target.removeEventListener('keydown', onGlobalKey);
    target.removeEventListener('keydown', openMenuByKey);
  };
}
