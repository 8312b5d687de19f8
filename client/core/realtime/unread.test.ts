import { beforeEach, describe, expect, it } from 'vitest';
import type { Channel, Server } from '../records';
import {
  KNOWN_CHANNELS_KEY,
  noteChannels,
  pruneUnreadChannels,
  reloadKnownChannelsForTests,
  setUnreadChannels,
  UNREAD_KEY,
  useUnreadStore,
} from './unread';
import { useActiveServerStore } from '../../servers/activeServer';

const channel = (id: string, server_id: string): Channel => ({ id, server_id, name: id, channel_type: 'text' });
const server = (id: string): Server => ({ id, name: id, owner_id: 'u1', verified: false });
const unread = () => useUnreadStore.getState().unreadChannels;

beforeEach(() => {
  reloadKnownChannelsForTests();
  useActiveServerStore.setState({ channels: [] });
  setUnreadChannels([]);
});

describe('unread channels', () => {
  it('keeps no mark of a channel that exists nowhere the client knows: 10,000 such frames leave nothing', () => {
    noteChannels([channel('c1', 's1')]);
    for (let i = 0; i < 10_000; i += 1) setUnreadChannels([...unread(), `ghost-${i}`]);
    setUnreadChannels([...unread(), 'c1']);
    expect(unread()).toEqual(['c1']);
    expect(localStorage.getItem(UNREAD_KEY)).toBe('["c1"]');
  });

  it('learns every channel list the client loads, and forgets a server’s channels that are gone', () => {
    useActiveServerStore.setState({ channels: [channel('c1', 's1'), channel('c2', 's1')] });
    useActiveServerStore.setState({ channels: [channel('d1', 's2')] });
    setUnreadChannels(['c1', 'c2', 'd1']);
    expect(unread()).toEqual(['c1', 'c2', 'd1']);
    // c2 was deleted: the next list of s1 does not hold it.
    useActiveServerStore.setState({ channels: [channel('c1', 's1')] });
    setUnreadChannels(unread());
    expect(unread()).toEqual(['c1', 'd1']);
  });

  it('prunes at each load of the server list: the marks of servers left behind go, the others outlive a reload', () => {
    noteChannels([channel('c1', 's1')]);
    noteChannels([channel('d1', 's2')]);
    setUnreadChannels(['c1', 'd1']);
    // A fresh page reads what the last one knew.
    reloadKnownChannelsForTests();
    localStorage.setItem(UNREAD_KEY, JSON.stringify(['c1', 'd1', 'ghost']));
    useUnreadStore.setState({ unreadChannels: ['c1', 'd1', 'ghost'] });
    pruneUnreadChannels([server('s1')]);
    expect(unread()).toEqual(['c1']);
    expect(localStorage.getItem(UNREAD_KEY)).toBe('["c1"]');
    expect(JSON.parse(localStorage.getItem(KNOWN_CHANNELS_KEY)!)).toEqual({ c1: 's1' });
  });
});
