// Tests' stand-in for a loaded server: the active server 's1' with text channels of these ids, so
// that the chat's open channel follows activeChannelId.
import type { Channel } from '../records';
import { initialFields, useAppStore } from '../store';
import { useActiveServerStore } from '../../servers/activeServer';
import { useChannelMessagesStore } from '../../messages/list/channelMessages';

export const serverChannelList = (...ids: string[]): Channel[] =>
  ids.map((id) => ({ id, server_id: 's1', name: id, channel_type: 'text' as const }));

export function openServerChannels(...ids: string[]): void {
  useAppStore.setState({ activeServerId: 's1' });
  useActiveServerStore.setState({ channels: serverChannelList(...ids) });
}

/** What a fresh page holds: the core store's first fields, no channel list and no messages. */
export function freshPage(): void {
  useAppStore.setState(initialFields());
  useActiveServerStore.setState({ channels: [] });
  useChannelMessagesStore.setState({ messages: [] });
}
