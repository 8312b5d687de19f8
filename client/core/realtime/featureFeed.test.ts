import { describe, expect, it, vi } from 'vitest';
import { declareSessionData } from '../declareStore';
import { readFeatureFeed, writeFeatureFeed } from './featureFeed';

describe('the features behind the feed', () => {
  it('reads what each declared store holds over empty fields, writes to all, and lets a declaration go', () => {
    const empty = readFeatureFeed();
    const servers = { read: () => ({ activeChannelId: 'c1' }), write: vi.fn() };
    const home = { read: () => ({ dmMessagesOf: 'd1', dmMessages: [] }), write: vi.fn() };
    const offServers = declareSessionData('servers', { signOut: 'kept', feed: servers });
    const offHome = declareSessionData('home', { signOut: 'kept', feed: home });
    expect(readFeatureFeed()).toMatchObject({ activeChannelId: 'c1', dmMessagesOf: 'd1', friendStatuses: {} });
    writeFeatureFeed({ friendStatuses: { u1: 'online' } });
    expect(servers.write).toHaveBeenCalledWith({ friendStatuses: { u1: 'online' } });
    expect(home.write).toHaveBeenCalledWith({ friendStatuses: { u1: 'online' } });
    offServers();
    expect(readFeatureFeed().activeChannelId).toBe(empty.activeChannelId);
    writeFeatureFeed({ dmChannels: [] });
    expect(servers.write).toHaveBeenCalledTimes(1);
    offHome();
    expect(readFeatureFeed()).toEqual(empty);
  });
});
