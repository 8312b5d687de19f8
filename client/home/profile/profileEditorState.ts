/** The profile editor's kind; the account menu opens it, the root view draws it. */
import { closeOverlay, openOverlay } from '../../core/overlays';

declare module '../../core/overlays' {
  interface OverlayKinds {
    profileEditor: true;
  }
}

export const openProfileEditor = () => openOverlay('profileEditor');
export const closeProfileEditor = () => closeOverlay('profileEditor');
