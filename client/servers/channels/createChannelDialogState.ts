/** The create-channel dialog's kind: what it creates, on the server it was opened for. */
import { closeOverlay, openOverlay } from '../../core/overlays';
import { useAppStore } from '../../core/store';

export type CreatableType = 'text' | 'voice' | 'category';

declare module '../../core/overlays' {
  interface OverlayKinds {
    createChannel: { type: CreatableType; serverId: string };
  }
}

/** Opens the dialog for the active server (the channel tools, the empty server's buttons). */
export function openCreateChannel(type: CreatableType): void {
  const serverId = useAppStore.getState().activeServerId;
  if (serverId) openOverlay('createChannel', { type, serverId });
}

export const closeCreateChannel = () => closeOverlay('createChannel');
