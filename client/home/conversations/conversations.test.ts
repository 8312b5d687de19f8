import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useNoticeStore } from '../../core/notices';
import { signOut } from '../../core/session/session';
import { initialFields, useAppStore } from '../../core/store';
import { deferred, fakeFetch, routes, type Reply } from '../../core/testing/fakeFetch';
import {
  closeDm,
  createGroupDmChat,
  openDmWith,
  openExistingDm,
  resetConversationsState,
  sendDm,
  setDmDraft,
  useConversationsStore,
} from './conversations';
import { reloadOpenDm } from '../zone/catchUp';
import type { DmChannel, DmMessage } from '../../core/records';

const dm = (id: string, friend_id = `f-${id}`): DmChannel => ({ id, kind: 'dm', friend_id });
const m = (id: string, author_id = 'v'): DmMessage => ({ id, author_id, content: id, created_at: '' });
const state = useConversationsStore.getState;
const shownIds = () => state().dmMessages.map((x) => x.id);

beforeEach(() => {
  useAppStore.setState(initialFields());
  useAppStore.getState().setSession({ accessToken: 't', refreshToken: 'r' });
  useAppStore.setState({ user: { id: 'me', username: 'me', discriminator: '0001', email: '', verified: true } });
  resetConversationsState();
  useNoticeStore.setState({ notice: null });
});
afterEach(() => vi.unstubAllGlobals());

describe('opening conversations', () => {
  it('openDmWith puts the conversation in front once and shows its messages oldest first', async () => {
    useConversationsStore.setState({ dmChannels: [dm('a'), dm('b'), dm('c')] });
    const { calls } = fakeFetch(
      routes({
        'POST /users/@me/dms': { json: { ...dm('c'), friend_username: 'Лев' } },
        'GET /users/@me/dms/c/messages': { json: [m('3'), m('2'), m('1')] },
      }),
    );
    await openDmWith('f-c');
    expect(calls[0].body).toEqual({ friend_id: 'f-c' });
    expect(state().dmChannels.map((d) => d.id)).toEqual(['c', 'a', 'b']);
    expect(state().activeDm).toMatchObject({ id: 'c', friend_username: 'Лев' });
    expect(shownIds()).toEqual(['1', '2', '3']);
  });

  it('openExistingDm opens at once and leaves the list order alone', async () => {
    useConversationsStore.setState({ dmChannels: [dm('a'), dm('b')] });
    const answer = deferred<Reply>();
    fakeFetch(routes({ 'GET /users/@me/dms/b/messages': () => answer.promise }));
    const opening = openExistingDm(dm('b'));
    expect(state().activeDm?.id).toBe('b');
    expect(state().dmLoading).toBe(true);
    answer.resolve({ json: [m('1')] });
    await opening;
    expect(state().dmChannels.map((d) => d.id)).toEqual(['a', 'b']);
    expect(state()).toMatchObject({ dmLoading: false, dmMessagesOf: 'b' });
  });

  it.each([
    ['A answers first', ['A', 'B']],
    ['B answers first', ['B', 'A']],
  ])('opening A then B shows only B’s messages when %s', async (_name, order) => {
    const answers: Record<string, ReturnType<typeof deferred<Reply>>> = { A: deferred(), B: deferred() };
    fakeFetch(
      routes({
        'GET /users/@me/dms/A/messages': () => answers.A.promise,
        'GET /users/@me/dms/B/messages': () => answers.B.promise,
      }),
    );
    const first = openExistingDm(dm('A'));
    const second = openExistingDm(dm('B'));
    // Until B's answer lands, B shows nothing of A.
    expect(state().dmMessagesOf).toBe('B');
    expect(state().dmMessages).toEqual([]);
    for (const id of order) answers[id].resolve({ json: [m(`${id}1`)] });
    await Promise.all([first, second]);
    expect(state().activeDm?.id).toBe('B');
    expect(shownIds()).toEqual(['B1']);
  });

  it('reopening the same conversation keeps its messages while they load again, and merges what came meanwhile', async () => {
    useConversationsStore.setState({ activeDm: null, dmMessagesOf: 'a', dmMessages: [m('1'), m('2')] });
    const answer = deferred<Reply>();
    fakeFetch(routes({ 'GET /users/@me/dms/a/messages': () => answer.promise }));
    const opening = openExistingDm(dm('a'));
    expect(shownIds()).toEqual(['1', '2']);
    // A feed frame or a send answer lands before the load does.
    useConversationsStore.setState({ dmMessages: [...state().dmMessages, m('4')] });
    answer.resolve({ json: [m('3'), m('2'), m('1')] });
    await opening;
    expect(shownIds()).toEqual(['1', '2', '3', '4']);
  });

  it('a failed load shows a notice; an answer for a closed conversation is dropped', async () => {
    fakeFetch(() => ({ status: 500, json: { error: { message: 'Беседа не найдена' } } }));
    await openExistingDm(dm('a'));
    expect(useNoticeStore.getState().notice).toBe('Беседа не найдена');
    expect(state().dmLoading).toBe(false);

    const answer = deferred<Reply>();
    fakeFetch(() => answer.promise);
    const opening = openExistingDm(dm('b'));
    closeDm();
    answer.resolve({ json: [m('x')] });
    await opening;
    expect(state().activeDm).toBeNull();
    expect(shownIds()).toEqual([]);
  });

  it('openDmWith hands a refusal to its caller and changes nothing', async () => {
    useConversationsStore.setState({ dmChannels: [dm('a')] });
    fakeFetch(() => ({ status: 403, json: { error: { message: 'Написать можно только другу' } } }));
    await expect(openDmWith('x')).rejects.toThrow('Написать можно только другу');
    expect(state()).toMatchObject({ activeDm: null, dmChannels: [dm('a')] });
  });

  it('a new group opens empty in front; a late load of the previous conversation does not land in it', async () => {
    useConversationsStore.setState({ dmChannels: [dm('a')] });
    const old = deferred<Reply>();
    const { calls } = fakeFetch(
      routes({
        'GET /users/@me/dms/a/messages': () => old.promise,
        'POST /users/@me/group-dms': { json: { id: 'g', kind: 'group', name: 'Поход' } },
      }),
    );
    const opening = openExistingDm(dm('a'));
    await createGroupDmChat('Поход', ['f1', 'f2']);
    old.resolve({ json: [m('a1')] });
    await opening;
    expect(calls[1].body).toEqual({ name: 'Поход', member_ids: ['f1', 'f2'] });
    expect(state()).toMatchObject({ dmMessagesOf: 'g', dmMessages: [], activeDm: { id: 'g' } });
    expect(state().dmChannels.map((d) => d.id)).toEqual(['g', 'a']);
  });
});

describe('sending', () => {
  beforeEach(() => useConversationsStore.setState({ activeDm: dm('a'), dmMessagesOf: 'a', dmMessages: [m('1')] }));

  it('sends the text without invisible characters, with a fresh nonce each time, and empties the draft', async () => {
    let n = 0;
    const { calls } = fakeFetch(
      routes({ 'POST /users/@me/dms/a/messages': () => ({ json: m(`s${(n += 1)}`, 'me') }) }),
    );
    setDmDraft('  \u200bпривет\u200b ');
    await sendDm();
    setDmDraft('ещё');
    await sendDm();
    const bodies = calls.map((c) => c.body as { content: string; client_nonce: string });
    expect(bodies.map((b) => b.content)).toEqual(['привет', 'ещё']);
    expect(bodies[0].client_nonce).toMatch(/^[0-9a-f-]{36}$/);
    expect(bodies[0].client_nonce).not.toBe(bodies[1].client_nonce);
    expect(shownIds()).toEqual(['1', 's1', 's2']);
    expect(state().dmDraft).toBe('');
  });

  it.each([
    ['blank', '   '],
    ['zero-width characters only', '\u200b\u200c\ufeff'],
    ['over the 4,000-character limit', 'я'.repeat(4001)],
  ])('sends nothing for a draft that is %s and keeps it', async (_name, draft) => {
    const { calls } = fakeFetch(() => ({ json: m('s') }));
    setDmDraft(draft);
    await sendDm();
    expect(calls).toHaveLength(0);
    expect(state().dmDraft).toBe(draft);
  });

  it('sends exactly 4,000 characters', async () => {
    const { calls } = fakeFetch(() => ({ json: m('s', 'me') }));
    setDmDraft('я'.repeat(4000));
    await sendDm();
    expect(calls).toHaveLength(1);
  });

  it('a failed send shows the error and keeps the draft', async () => {
    fakeFetch(() => ({ status: 403, json: { error: { message: 'Нельзя написать этому пользователю' } } }));
    setDmDraft('привет');
    await sendDm();
    expect(useNoticeStore.getState().notice).toBe('Нельзя написать этому пользователю');
    expect(state().dmDraft).toBe('привет');
    expect(shownIds()).toEqual(['1']);
    fakeFetch(() => ({ status: 500, json: { error: { message: '' } } }));
    await sendDm();
    expect(useNoticeStore.getState().notice).toBe('Не удалось отправить сообщение');
  });

  it('two quick submits send one message', async () => {
    const answer = deferred<Reply>();
    const { calls } = fakeFetch(() => answer.promise);
    setDmDraft('раз');
    const first = sendDm();
    await sendDm();
    answer.resolve({ json: m('s', 'me') });
    await first;
    expect(calls).toHaveLength(1);
  });

  it('an answer after switching conversations stays out of the other one; newer typing stays', async () => {
    const answer = deferred<Reply>();
    fakeFetch(
      routes({
        'POST /users/@me/dms/a/messages': () => answer.promise,
        'GET /users/@me/dms/b/messages': { json: [m('b1')] },
      }),
    );
    setDmDraft('для А');
    const sending = sendDm();
    await openExistingDm(dm('b'));
    setDmDraft('для Б');
    answer.resolve({ json: m('s', 'me') });
    await sending;
    expect(shownIds()).toEqual(['b1']);
    expect(state().dmDraft).toBe('для Б');
  });

  it('does nothing without a token or an open conversation', async () => {
    const { calls } = fakeFetch(() => ({ json: m('s') }));
    setDmDraft('привет');
    closeDm();
    await sendDm();
    useConversationsStore.setState({ activeDm: dm('a') });
    useAppStore.setState({ session: null });
    await sendDm();
    expect(calls).toHaveLength(0);
  });
});

it('sign-out empties the conversations, closes the open one and drops the draft', async () => {
  useConversationsStore.setState({
    dmChannels: [dm('a')],
    activeDm: dm('a'),
    dmMessagesOf: 'a',
    dmMessages: [m('1')],
    dmDraft: 'личное',
  });
  fakeFetch(() => ({ status: 204 }));
  await signOut();
  expect(state()).toMatchObject({ dmChannels: [], activeDm: null, dmMessages: [], dmMessagesOf: null, dmDraft: '' });
});

describe('after the feed came back', () => {
  const dated = (id: string, minute: number): DmMessage => ({
    id,
    author_id: 'v',
    content: id,
    created_at: `2026-01-01T10:${String(minute).padStart(2, '0')}:00Z`,
  });
  const open = (held: DmMessage[]) =>
    useConversationsStore.setState({ activeDm: dm('a'), dmMessages: held, dmMessagesOf: 'a' });

  it("merges the open conversation's newest messages into those held", async () => {
    const held = [dated('1', 1), dated('2', 2)];
    open(held);
    fakeFetch(routes({ 'GET /users/@me/dms/a/messages': { json: [dated('3', 3), dated('2', 2), dated('1', 1)] } }));
    await reloadOpenDm('t');
    expect(shownIds()).toEqual(['1', '2', '3']);
    expect(state().dmMessages[0]).toBe(held[0]);
  });

  it.each([
    ['another conversation was opened', () => useConversationsStore.setState({ activeDm: dm('b') })],
    ['the conversation was closed', () => closeDm()],
    ['the token was replaced', () => useAppStore.getState().setSession({ accessToken: 't2', refreshToken: 'r' })],
  ])('drops the answer when %s meanwhile', async (_, change) => {
    open([dated('1', 1)]);
    const answer = deferred<Reply>();
    fakeFetch(routes({ 'GET /users/@me/dms/a/messages': () => answer.promise }));
    const reload = reloadOpenDm('t');
    change();
    answer.resolve({ json: [dated('2', 2), dated('1', 1)] });
    await reload;
    expect(shownIds()).toEqual(['1']);
  });

  it('asks nothing without an open conversation and keeps the messages on a failure', async () => {
    const { calls } = fakeFetch(routes({ 'GET /users/@me/dms/a/messages': { status: 500 } }));
    await reloadOpenDm('t');
    expect(calls).toHaveLength(0);
    open([dated('1', 1)]);
    await reloadOpenDm('t');
    expect(shownIds()).toEqual(['1']);
  });
});

describe('the nonce of a resend', () => {
  it('an unchanged text after a send without an answer keeps it; an edited one or one after an answered error does not', async () => {
    useConversationsStore.setState({ activeDm: dm('a'), dmMessagesOf: 'a' });
    const replies: (Reply | 'none')[] = ['none', 'none', { status: 500 }, 'none', { json: m('s') }];
    const { calls } = fakeFetch(() => {
      const next = replies.shift()!;
      return next === 'none' ? Promise.reject(new TypeError('Failed to fetch')) : next;
    });
    const nonce = (i: number) => (calls[i].body as { client_nonce: string }).client_nonce;
    for (const text of ['привет', 'привет', 'привет', 'привет', 'привет!']) {
      setDmDraft(text);
      await sendDm();
    }
    expect(nonce(1)).toBe(nonce(0)); // no answer, the same text
    expect(nonce(2)).toBe(nonce(1)); // no answer again
    expect(nonce(3)).not.toBe(nonce(2)); // the 500 was an answer
    expect(nonce(4)).not.toBe(nonce(3)); // edited
    expect(useNoticeStore.getState().notice).toBe('Нет связи с сервером');
  });
});
