/** The roles dialog's kind: the server it was opened for. */
import { closeOverlay, openOverlay } from '../../core/overlays';
import { useAppStore } from '../../core/store';

declare module '../../core/overlays' {
  interface OverlayKinds {
    /** The id of the server the roles dialog was opened for. */
    roles: string;
  }
}

export function openRolesDialog(): void {
  const serverId = useAppStore.getState().activeServerId;
  if (serverId) openOverlay('roles', serverId);
}
export const closeRolesDialog = () => closeOverlay('roles');
