import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialFields, useAppStore } from '../core/store';
import { deferred, fakeFetch, routes, type Reply } from '../core/testing/fakeFetch';
import { useConversationsStore } from './conversations';
import { loadFriendsAndDms, resetFriendsState, useFriendsStore } from './friends';

const friend = { id: 'f1', username: 'friend', discriminator: '0002' };
const answers: Record<string, Reply> = {
  'GET /users/@me/friends': { json: [friend] },
  'GET /users/@me/friend-requests': { json: [{ id: 'q1' }] },
  'GET /users/@me/blocks': { json: [{ id: 'b1', username: 'b', discriminator: '1' }] },
  'GET /users/@me/dms': { json: [{ id: 'd1', friend_id: 'f1' }] },
  'GET /users/@me/friends/online': { json: ['f1', 'f9'] },
};

beforeEach(() => {
  useAppStore.setState(initialFields());
  useAppStore.getState().setSession({ accessToken: 't', refreshToken: 'r' });
  resetFriendsState();
  useFriendsStore.setState({ friendStatuses: { old: 'dnd' } });
});

afterEach(() => vi.unstubAllGlobals());

describe('loadFriendsAndDms', () => {
  it('fills every list in order and replaces the statuses with the online friends', async () => {
    const { calls } = fakeFetch(routes(answers));
    await loadFriendsAndDms('t');
    await vi.waitFor(() => expect(useFriendsStore.getState().friendStatuses).toEqual({ f1: 'online', f9: 'online' }));
    const state = useFriendsStore.getState();
    expect(state.friends).toEqual([friend]);
    expect(state.friendRequests).toEqual([{ id: 'q1' }]);
    expect(state.blockedUsers).toHaveLength(1);
    expect(useConversationsStore.getState().dmChannels).toEqual([{ id: 'd1', friend_id: 'f1' }]);
    expect(calls.map((c) => c.path).slice(2)).toEqual([
      '/users/@me/blocks',
      '/users/@me/dms',
      '/users/@me/friends/online',
    ]);
  });

  it.each([
    ['the friend requests', '/users/@me/friend-requests', { friends: [], blockedUsers: [] }, ['/users/@me/blocks']],
    ['the blocks', '/users/@me/blocks', { friends: [friend], blockedUsers: [] }, ['/users/@me/dms']],
  ])('stops silently where %s fail', async (_name, failing, expected, notAsked) => {
    const { calls } = fakeFetch(routes({ ...answers, [`GET ${failing}`]: { status: 500 } }));
    await expect(loadFriendsAndDms('t')).resolves.toBeUndefined();
    expect(useFriendsStore.getState()).toMatchObject(expected);
    for (const path of notAsked) expect(calls.some((c) => c.path === path)).toBe(false);
    expect(useFriendsStore.getState().friendStatuses).toEqual({ old: 'dnd' });
  });

  it('drops answers that arrive after sign-out', async () => {
    const friends = deferred<Reply>();
    fakeFetch(routes({ ...answers, 'GET /users/@me/friends': () => friends.promise }));
    const load = loadFriendsAndDms('t');
    useAppStore.getState().setSession(null);
    friends.resolve({ json: [friend] });
    await load;
    expect(useFriendsStore.getState().friends).toEqual([]);
  });
});
