/** The open create-channel dialog, for the server it was opened for, or none. */
import { create } from 'zustand';
import { onSignOut } from '../../core/session/session';
import { useAppStore } from '../../core/store';

export type CreatableType = 'text' | 'voice' | 'category';

export const useCreateChannelStore = create<{ creating: { type: CreatableType; serverId: string } | null }>()(() => ({
  creating: null,
}));

/** Opens the dialog for the active server (the channel tools, the empty server's buttons). */
export function openCreateChannel(type: CreatableType): void {
  const serverId = useAppStore.getState().activeServerId;
  if (serverId) useCreateChannelStore.setState({ creating: { type, serverId } });
}

export const closeCreateChannel = () => useCreateChannelStore.setState({ creating: null });
// A dialog opened for the last account's server must not outlive its session.
onSignOut(closeCreateChannel);
