/** The ids of channels with unread messages, kept under `zorvant_unread_channels`. */
import { create } from 'zustand';
import { loadStringList, writeStorage } from '../storage';

export const UNREAD_KEY = 'zorvant_unread_channels';

interface UnreadState {
  unreadChannels: string[];
}

export const useUnreadStore = create<UnreadState>()(() => ({ unreadChannels: loadStringList(UNREAD_KEY) }));

export function setUnreadChannels(unreadChannels: string[]): void {
  writeStorage(UNREAD_KEY, JSON.stringify(unreadChannels));
  useUnreadStore.setState({ unreadChannels });
}

export function addUnreadChannel(channelId: string): void {
  const current = useUnreadStore.getState().unreadChannels;
  if (!current.includes(channelId)) setUnreadChannels([...current, channelId]);
}

export function removeUnreadChannel(channelId: string): void {
  const current = useUnreadStore.getState().unreadChannels;
  if (current.includes(channelId)) setUnreadChannels(current.filter((id) => id !== channelId));
}
