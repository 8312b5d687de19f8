/** The channel whose settings are open; the dialog acts on that channel only. */
import { create } from 'zustand';
import { onSignOut } from '../../core/session/session';
import type { Channel } from '../../core/records';

export const useChannelSettingsStore = create<{ channel: Channel | null }>()(() => ({ channel: null }));
export const openChannelSettings = (channel: Channel) => useChannelSettingsStore.setState({ channel });
export const closeChannelSettings = () => useChannelSettingsStore.setState({ channel: null });
onSignOut(closeChannelSettings);
