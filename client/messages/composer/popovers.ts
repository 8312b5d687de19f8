/** The composer's two pop-overs, the emoji and the sticker one; at most one is open. */
import { closeOverlay, openOverlay, overlayNow } from '../../core/overlays';

export type ComposerPopover = 'emoji' | 'sticker' | null;

declare module '../../core/overlays' {
  interface OverlayKinds {
    composerPopover: 'emoji' | 'sticker';
  }
}

/** Opens the pop-over, closing the other one, or closes it when it is open. */
export function togglePopover(which: 'emoji' | 'sticker'): void {
  if (overlayNow('composerPopover') === which) closePopover();
  else openOverlay('composerPopover', which);
}

export const closePopover = (): void => closeOverlay('composerPopover');
