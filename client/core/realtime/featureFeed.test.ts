import { describe, expect, it, vi } from 'vitest';
import { onFeatureFeed, readFeatureFeed, writeFeatureFeed } from './featureFeed';

describe('the features behind the feed', () => {
  it('reads what each registered feature holds over empty fields, writes to all, and lets a handler go', () => {
    expect(readFeatureFeed()).toMatchObject({ activeChannelId: null, serverMembers: [], dmMessagesOf: null });
    const servers = { read: () => ({ activeChannelId: 'c1' }), write: vi.fn() };
    const home = { read: () => ({ dmMessagesOf: 'd1', dmMessages: [] }), write: vi.fn() };
    const offServers = onFeatureFeed(servers);
    const offHome = onFeatureFeed(home);
    expect(readFeatureFeed()).toMatchObject({ activeChannelId: 'c1', dmMessagesOf: 'd1', friendStatuses: {} });
    writeFeatureFeed({ friendStatuses: { u1: 'online' } });
    expect(servers.write).toHaveBeenCalledWith({ friendStatuses: { u1: 'online' } });
    expect(home.write).toHaveBeenCalledWith({ friendStatuses: { u1: 'online' } });
    offServers();
    expect(readFeatureFeed().activeChannelId).toBeNull();
    writeFeatureFeed({ dmChannels: [] });
    expect(servers.write).toHaveBeenCalledTimes(1);
    offHome();
  });
});
