/** The server the roles dialog was opened for, or none while closed. */
import { create } from 'zustand';
import { onSignOut } from '../../core/session/session';
import { useAppStore } from '../../core/store';

interface RolesDialogState {
  serverId: string | null;
}

export const useRolesDialogStore = create<RolesDialogState>()(() => ({ serverId: null }));
export function openRolesDialog(): void {
  const serverId = useAppStore.getState().activeServerId;
  if (serverId) useRolesDialogStore.setState({ serverId });
}
export const closeRolesDialog = () => useRolesDialogStore.setState({ serverId: null });
onSignOut(closeRolesDialog);
