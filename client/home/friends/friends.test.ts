import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useNoticeStore } from '../../core/notices';
import { initialFields, useAppStore } from '../../core/store';
import { deferred, fakeFetch, routes, type Reply } from '../../core/testing/fakeFetch';
import { resetConversationsState, useConversationsStore } from '../conversations/conversations';
import {
  acceptRequest,
  blockFriend,
  declineRequest,
  friendRequestTarget,
  friendsWithStatus,
  loadFriendsAndDms,
  mergeOnlineFriends,
  removeFriend,
  resetFriendsState,
  submitFriendRequest,
  unblock,
  useFriendsStore,
} from './friends';
import { reloadOnlineFriends } from '../zone/catchUp';
import type { FriendRequest } from '../../core/records';

const friend = { id: 'f1', username: 'friend', discriminator: '0002' };
const other = { id: 'f2', username: 'other', discriminator: '0003' };
const request = (id: string, requester_id: string, recipient_id: string): FriendRequest => ({
  id,
  requester_id,
  requester_username: requester_id,
  requester_discriminator: '0001',
  recipient_id,
  recipient_username: recipient_id,
  recipient_discriminator: '0002',
});
const q1 = request('q1', 'f3', 'me');
const answers: Record<string, Reply> = {
  'GET /users/@me/friends': { json: [friend] },
  'GET /users/@me/friend-requests': { json: [q1] },
  'GET /users/@me/blocks': { json: [{ id: 'b1', username: 'b', discriminator: '1' }] },
  'GET /users/@me/dms': { json: [{ id: 'd1', friend_id: 'f1' }] },
  'GET /users/@me/friends/online': { json: ['f1', 'f9'] },
};

beforeEach(() => {
  useAppStore.setState(initialFields());
  useAppStore.getState().setSession({ accessToken: 't', refreshToken: 'r' });
  useAppStore.setState({ user: { id: 'me', username: 'me', discriminator: '0001', email: '', verified: true } });
  resetFriendsState();
  resetConversationsState();
  useNoticeStore.setState({ notice: null });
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
    expect(state.friendRequests).toEqual([q1]);
    expect(state.blockedUsers).toHaveLength(1);
    expect(useConversationsStore.getState().dmChannels).toEqual([{ id: 'd1', friend_id: 'f1' }]);
    expect(calls.map((c) => c.path).slice(2)).toEqual([
      '/users/@me/blocks',
      '/users/@me/dms',
      '/users/@me/friends/online',
    ]);
  });

  // Each list loads on its own: one failing call leaves every other list filled and its own as it was.
  it.each([
    ['the friends', 'GET /users/@me/friends', { friends: [], friendRequests: [] }],
    ['the friend requests', 'GET /users/@me/friend-requests', { friends: [], friendRequests: [] }],
    ['the blocks', 'GET /users/@me/blocks', { blockedUsers: [] }],
    ['the conversations', 'GET /users/@me/dms', { dmChannels: [] }],
    ['the online friends', 'GET /users/@me/friends/online', { friendStatuses: { old: 'dnd' } }],
  ])('keeps loading the others when %s fail', async (_name, failing, unchanged) => {
    fakeFetch(routes({ ...answers, [failing]: { status: 500 } }));
    await expect(loadFriendsAndDms('t')).resolves.toBeUndefined();
    const loaded = {
      friends: [friend],
      friendRequests: [q1],
      blockedUsers: [{ id: 'b1', username: 'b', discriminator: '1' }],
      dmChannels: [{ id: 'd1', friend_id: 'f1' }],
      friendStatuses: { f1: 'online', f9: 'online' },
    };
    const seen = { ...useFriendsStore.getState(), dmChannels: useConversationsStore.getState().dmChannels };
    expect(seen).toMatchObject({ ...loaded, ...unchanged });
  });

  it('keeps the idle and busy statuses the feed gave when the online friends load again', async () => {
    useFriendsStore.setState({ friendStatuses: { f1: 'idle', f9: 'dnd', gone: 'online' } });
    fakeFetch(routes({ ...answers, 'GET /users/@me/friends/online': { json: ['f1', 'f9', 'f3'] } }));
    await loadFriendsAndDms('t');
    expect(useFriendsStore.getState().friendStatuses).toEqual({ f1: 'idle', f9: 'dnd', f3: 'online' });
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

describe('the online list after the feed came back', () => {
  it('merges who is online now and drops an answer for a replaced token', async () => {
    useFriendsStore.setState({ friendStatuses: { f1: 'dnd', gone: 'online' } });
    fakeFetch(routes({ 'GET /users/@me/friends/online': { json: ['f1', 'f2'] } }));
    await reloadOnlineFriends('t');
    expect(useFriendsStore.getState().friendStatuses).toEqual({ f1: 'dnd', f2: 'online' });

    const answer = deferred<Reply>();
    fakeFetch(routes({ 'GET /users/@me/friends/online': () => answer.promise }));
    const reload = reloadOnlineFriends('t');
    useAppStore.getState().setSession({ accessToken: 't2', refreshToken: 'r' });
    answer.resolve({ json: [] });
    await reload;
    expect(useFriendsStore.getState().friendStatuses).toEqual({ f1: 'dnd', f2: 'online' });
  });
});

describe('statuses', () => {
  it('gives every friend its entry or offline, unknown texts kept as they are', () => {
    const shown = friendsWithStatus([friend, other, { ...friend, id: 'f3' }], { f1: 'dnd', f3: 'streaming' });
    expect(shown.map((f) => f.status)).toEqual(['dnd', 'offline', 'streaming']);
  });

  it('merges the online list into what the feed reported', () => {
    expect(mergeOnlineFriends(['a', 'b'], { a: 'idle', c: 'online' })).toEqual({ a: 'idle', b: 'online' });
    expect(mergeOnlineFriends([], { a: 'idle' })).toEqual({});
  });
});

describe('adding a friend', () => {
  it.each([
    ['имя#0000', { username: 'имя#0000' }],
    ['  имя#0000  ', { username: 'имя#0000' }],
    ['#123', { username: '#123' }],
    ['a#b1', { email: 'a#b1' }],
    ['имя#', { email: 'имя#' }],
    ['vera@zorvant.test', { email: 'vera@zorvant.test' }],
    ['не почта', { email: 'не почта' }],
    ['', null],
    ['   ', null],
  ])('%j goes as %j', (text, target) => {
    expect(friendRequestTarget(text)).toEqual(target);
  });

  it.each([
    [' Вера#0002 ', { username: 'Вера#0002' }],
    ['vera@zorvant.test', { email: 'vera@zorvant.test' }],
  ])('sends %j with the body %j and puts the answer in front once', async (text, body) => {
    useFriendsStore.setState({ friendRequests: [request('r1', 'me', 'x'), request('r0', 'y', 'me')] });
    const { calls } = fakeFetch(routes({ 'POST /users/@me/friend-requests': { json: request('r1', 'me', 'v') } }));
    await submitFriendRequest(text);
    expect(calls[0].body).toEqual(body);
    expect(useFriendsStore.getState().friendRequests.map((r) => [r.id, r.recipient_id])).toEqual([
      ['r1', 'v'],
      ['r0', 'me'],
    ]);
  });

  it('hands the service’s refusal to the caller and changes nothing', async () => {
    fakeFetch(() => ({ status: 403, json: { error: { message: 'Нельзя отправить заявку этому пользователю' } } }));
    await expect(submitFriendRequest('лев#0004')).rejects.toThrow('Нельзя отправить заявку этому пользователю');
    expect(useFriendsStore.getState().friendRequests).toEqual([]);
    expect(useNoticeStore.getState().notice).toBeNull();
  });
});

describe('friend operations', () => {
  beforeEach(() => {
    useFriendsStore.setState({
      friends: [friend, other],
      friendRequests: [request('in', 'f7', 'me'), request('out', 'me', 'f8')],
      blockedUsers: [],
    });
  });

  it('accept replaces the friends and drops the request from the list held when the answer lands', async () => {
    const answer = deferred<Reply>();
    fakeFetch(routes({ 'POST /users/@me/friend-requests/in/accept': () => answer.promise }));
    const accepting = acceptRequest('in');
    // A reload landed meanwhile: it stays, less the accepted request.
    useFriendsStore.setState({ friendRequests: [request('in', 'f7', 'me'), request('new', 'f9', 'me')] });
    answer.resolve({ json: [friend, other, { id: 'f7', username: 'seven', discriminator: '0007' }] });
    await accepting;
    expect(useFriendsStore.getState().friends.map((f) => f.id)).toEqual(['f1', 'f2', 'f7']);
    expect(useFriendsStore.getState().friendRequests.map((r) => r.id)).toEqual(['new']);
  });

  it('decline and cancel replace the requests with the answer', async () => {
    const { calls } = fakeFetch(
      routes({ 'DELETE /users/@me/friend-requests/out': { json: [request('in', 'f7', 'me')] } }),
    );
    await declineRequest('out');
    expect(calls[0].method).toBe('DELETE');
    expect(useFriendsStore.getState().friendRequests.map((r) => r.id)).toEqual(['in']);
  });

  it('removing the friend of the open conversation closes it; the list keeps it', async () => {
    const dm = { id: 'd1', friend_id: 'f1' };
    useConversationsStore.setState({
      dmChannels: [dm],
      activeDm: dm,
      dmMessagesOf: 'd1',
      dmMessages: [{ id: 'm', author_id: 'f1', content: 'x', created_at: '' }],
    });
    fakeFetch(routes({ 'DELETE /users/@me/friends/f1': { json: [other] } }));
    await removeFriend('f1');
    expect(useFriendsStore.getState().friends).toEqual([other]);
    expect(useConversationsStore.getState()).toMatchObject({ activeDm: null, dmMessages: [], dmChannels: [dm] });
  });

  it('removing another friend leaves the open conversation open', async () => {
    const dm = { id: 'd1', friend_id: 'f1' };
    useConversationsStore.setState({ activeDm: dm });
    fakeFetch(routes({ 'DELETE /users/@me/friends/f2': { json: [friend] } }));
    await removeFriend('f2');
    expect(useConversationsStore.getState().activeDm).toBe(dm);
  });

  it('blocking takes the user out of the friends and keeps an open conversation open', async () => {
    const dm = { id: 'd1', friend_id: 'f1' };
    useConversationsStore.setState({ activeDm: dm });
    const blocked = [{ id: 'f1', username: 'friend', discriminator: '0002' }];
    fakeFetch(routes({ 'POST /users/@me/blocks/f1': { json: blocked } }));
    await blockFriend('f1');
    expect(useFriendsStore.getState()).toMatchObject({ friends: [other], blockedUsers: blocked });
    expect(useConversationsStore.getState().activeDm).toBe(dm);
  });

  it('unblocking replaces the block list and makes nobody a friend', async () => {
    useFriendsStore.setState({ blockedUsers: [{ id: 'b1', username: 'b', discriminator: '1' }] });
    fakeFetch(routes({ 'DELETE /users/@me/blocks/b1': { json: [] } }));
    await unblock('b1');
    expect(useFriendsStore.getState()).toMatchObject({ blockedUsers: [], friends: [friend, other] });
  });

  it.each([
    ['accepting', () => acceptRequest('in'), 'Не удалось принять заявку'],
    ['declining', () => declineRequest('in'), 'Не удалось отклонить заявку'],
    ['cancelling', () => declineRequest('out'), 'Не удалось отменить заявку'],
    ['removing', () => removeFriend('f1'), 'Не удалось удалить из друзей'],
    ['blocking', () => blockFriend('f1'), 'Не удалось заблокировать пользователя'],
    ['unblocking', () => unblock('f1'), 'Не удалось разблокировать пользователя'],
  ])('a failure while %s shows a notice and changes no list', async (_name, run, fallback) => {
    const before = useFriendsStore.getState();
    fakeFetch(() => ({ status: 500, text: '' }));
    await run();
    expect(useNoticeStore.getState().notice).toBe('HTTP 500');
    fakeFetch(() => ({ status: 500, json: { error: { message: '' } } }));
    await run();
    expect(useNoticeStore.getState().notice).toBe(fallback);
    const after = useFriendsStore.getState();
    expect([after.friends, after.friendRequests, after.blockedUsers]).toEqual([
      before.friends,
      before.friendRequests,
      before.blockedUsers,
    ]);
  });

  it('does nothing without a token, and drops an answer that lands after sign-out', async () => {
    const { calls } = fakeFetch(routes({ 'DELETE /users/@me/friends/f1': { json: [] } }));
    useAppStore.getState().setSession(null);
    await removeFriend('f1');
    expect(calls).toHaveLength(0);

    useAppStore.getState().setSession({ accessToken: 't', refreshToken: 'r' });
    const answer = deferred<Reply>();
    fakeFetch(() => answer.promise);
    const removing = removeFriend('f1');
    useAppStore.getState().setSession(null);
    answer.resolve({ json: [] });
    await removing;
    expect(useFriendsStore.getState().friends).toEqual([friend, other]);
  });
});
