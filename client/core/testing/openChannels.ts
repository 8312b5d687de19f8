// Tests' stand-in for a loaded server: the active server 's1' with text channels of these ids, so
// that the chat's open channel follows activeChannelId.
import type { Channel } from '../records';

export function serverChannels(...ids: string[]): { activeServerId: string; channels: Channel[] } {
  return {
    activeServerId: 's1',
    channels: ids.map((id) => ({ id, server_id: 's1', name: id, channel_type: 'text' as const })),
  };
}
