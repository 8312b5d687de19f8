/** A signed-in user in server s1 with channel c1 open, and the records the channel tests build on. */
import { useAppStore } from '../../core/store';
import type { Channel, ChannelType, Server } from '../../core/records';
import { useActiveServerStore } from '../activeServer';

export const user = { id: 'u1', username: 'demo', discriminator: '0001', email: 'd@z.test', verified: true };
export const srv = (id: string, owner = 'u1'): Server => ({
  id,
  name: `сервер ${id}`,
  owner_id: owner,
  verified: false,
});
export const ch = (id: string, channel_type: ChannelType = 'text', extra: Partial<Channel> = {}): Channel => ({
  id,
  server_id: 's1',
  name: id,
  channel_type,
  ...extra,
});

export function openServerS1(): void {
  useAppStore.setState({
    session: { accessToken: 'a1', refreshToken: 'r1' },
    user,
    servers: [srv('s1')],
    activeServerId: 's1',
    activeChannelId: 'c1',
    activeZone: 'server',
    mentionCounts: [],
  });
  useActiveServerStore.setState({ channels: [] });
}
