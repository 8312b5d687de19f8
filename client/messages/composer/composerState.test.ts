import { beforeEach, describe, expect, it } from 'vitest';
import { setNotice, useNoticeStore } from '../../core/notices';
import { initialFields, useAppStore } from '../../core/store';
import { freshPage, openServerChannels } from '../../core/testing/openChannels';
import { deferred, fakeFetch, routes, type Reply } from '../../core/testing/fakeFetch';
import { useChannelMessagesStore } from '../list/channelMessages';
import { loadDraft } from './drafts';
import {
  loadComposerChannel,
  rememberMention,
  resetComposer,
  setComposerText,
  setForwardSource,
  setReplyTarget,
  submitMessage,
  useComposerStore,
  type PendingAttachment,
} from './composerState';
import type { Message } from '../../core/records';

const msg = (id: string, extra: Partial<Message> = {}): Message => ({
  id,
  channel_id: 'c1',
  author_id: 'me',
  content: id,
  attachments: [],
  created_at: '2024-01-01T00:00:00Z',
  ...extra,
});
const app = () => useAppStore.getState();
const listed = () => useChannelMessagesStore.getState().messages;
const composer = () => useComposerStore.getState();
const file = (extra: Partial<PendingAttachment> = {}): PendingAttachment => ({
  id: 'local',
  name: 'a.png',
  size: 3,
  type: 'image/png',
  url: 'blob:x',
  spoiler: false,
  uploadedUrl: 'https://cdn/a.png',
  uploadError: null,
  ...extra,
});
const entry = {
  file_name: 'a.png',
  content_type: 'image/png',
  size_bytes: 3,
  storage_url: 'https://cdn/a.png',
  kind: 'image',
};

beforeEach(() => {
  freshPage();
  useChannelMessagesStore.setState({ channelPins: [], reactionSummaries: {}, attachmentsByMessage: {} });
  app().setSession({ accessToken: 't', refreshToken: 'r' });
  app().setUser({ id: 'me', username: 'demo', discriminator: '0001', email: 'd@x', verified: false });
  openServerChannels('c1', 'c2');
  app().setActiveChannelId('c1');
  resetComposer();
  loadComposerChannel('c1');
  setNotice(null);
});

describe('drafts across channels', () => {
  it('keeps each channel its own text and clears the reply and forward on a switch', () => {
    setComposerText('для первого');
    setReplyTarget('m1');
    setForwardSource('m2');
    loadComposerChannel('c2');
    expect(composer()).toMatchObject({ text: '', replyTargetId: null, forwardSourceId: null });
    expect(loadDraft('me', 'c2')).toBe('');
    setComposerText('для второго');
    loadComposerChannel('c1');
    expect(composer().text).toBe('для первого');
    expect(loadDraft('me', 'c2')).toBe('для второго');
  });
});

describe('drafts of accounts', () => {
  const signIn = (id: string) => {
    resetComposer();
    app().setUser({ id, username: id, discriminator: '0001', email: `${id}@x`, verified: false });
    loadComposerChannel('c1');
  };

  it('shows each account only its own draft and keeps it across a sign-out', () => {
    setComposerText('черновик демо');
    signIn('vera');
    expect(composer().text).toBe('');
    setComposerText('черновик веры');
    signIn('me');
    expect(composer().text).toBe('черновик демо');
    signIn('vera');
    expect(composer().text).toBe('черновик веры');
  });

  it('lets the first account that reads it claim a draft stored by channel only', () => {
    resetComposer();
    localStorage.setItem('zorvant_draft_c2', 'старый');
    signIn('vera');
    loadComposerChannel('c2');
    expect(composer().text).toBe('старый');
    signIn('me');
    loadComposerChannel('c2');
    expect(composer().text).toBe('');
  });
});

describe('the nonce of a resend', () => {
  const nonces = (calls: { body: unknown }[]) => calls.map((c) => (c.body as { client_nonce: string }).client_nonce);
  const noAnswer = () => Promise.reject(new TypeError('Failed to fetch'));

  it.each<[string, Reply | (() => Promise<Reply>), (() => void) | null, boolean]>([
    ['unchanged after no answer', noAnswer, null, true],
    ['edited after no answer', noAnswer, () => setComposerText('привет!'), false],
    ['with another file after no answer', noAnswer, () => useComposerStore.setState({ files: [file()] }), false],
    ['unchanged after an answered error', { status: 500 }, null, false],
    ['unchanged after a 429', { status: 429, json: { error: { message: 'Медленный режим' } } }, null, false],
  ])('a resend %s keeps the nonce: %s', async (_, first, change, kept) => {
    let n = 0;
    const { calls } = fakeFetch((call) => {
      if (n++ === 0) return typeof first === 'function' ? first() : first;
      return { json: msg('m5', { content: String((call.body as { content: string }).content) }) };
    });
    setComposerText('привет');
    await submitMessage();
    expect(composer().text).toBe('привет');
    change?.();
    await submitMessage();
    const [a, b] = nonces(calls);
    expect(a === b).toBe(kept);
  });

  it('a send after an unanswered one went through takes a new nonce for the same text', async () => {
    let n = 0;
    const { calls } = fakeFetch(() => (n++ === 0 ? Promise.reject(new TypeError('x')) : { json: msg(`m${n}`) }));
    for (let i = 0; i < 3; i++) {
      setComposerText('ещё раз');
      await submitMessage();
    }
    const [a, b, c] = nonces(calls);
    expect(a).toBe(b);
    expect(c).not.toBe(b);
  });

  it('a sign-out forgets the unanswered send', async () => {
    const { calls } = fakeFetch(() => Promise.reject(new TypeError('x')));
    setComposerText('текст');
    await submitMessage();
    resetComposer();
    loadComposerChannel('c1');
    await submitMessage();
    const [a, b] = nonces(calls);
    expect(b).toBeDefined();
    expect(a).not.toBe(b);
  });
});

describe('submitMessage', () => {
  it('sends the composed content with the reply target and appends the answer once', async () => {
    useChannelMessagesStore.setState({ messages: [msg('m1')] });
    const { calls } = fakeFetch(routes({ 'POST /channels/c1/messages': { json: msg('m9', { content: '<@v> hi' }) } }));
    rememberMention('@Вера', '<@v>');
    setComposerText('\u200B @Вера hi ');
    setReplyTarget('m1');
    await submitMessage();
    expect(calls[0].body).toMatchObject({ content: '<@v> hi', reply_to_message_id: 'm1', attachments: [] });
    expect(listed().map((m) => m.id)).toEqual(['m1', 'm9']);
    expect(composer()).toMatchObject({ text: '', replyTargetId: null, labels: [], inFlight: false });
    expect(loadDraft('me', 'c1')).toBe('');
  });

  it('does not double a message that the feed listed first', async () => {
    const answer = deferred<Reply>();
    fakeFetch(routes({ 'POST /channels/c1/messages': () => answer.promise }));
    setComposerText('привет');
    const sending = submitMessage();
    useChannelMessagesStore.setState({ messages: [msg('m9')] });
    answer.resolve({ json: msg('m9') });
    await sending;
    expect(listed().map((m) => m.id)).toEqual(['m9']);
  });

  it('restores the text with its mention labels and files on failure, but not the reply', async () => {
    fakeFetch(
      routes({ 'POST /channels/c1/messages': { status: 500, json: { error: { message: 'Сервис недоступен' } } } }),
    );
    rememberMention('@Вера', '<@v>');
    setComposerText('@Вера привет');
    setReplyTarget('m1');
    useComposerStore.setState({ files: [file()] });
    await submitMessage();
    expect(composer()).toMatchObject({ text: '@Вера привет', replyTargetId: null, inFlight: false });
    expect(composer().labels).toEqual([['@Вера', '<@v>']]);
    expect(composer().files).toHaveLength(1);
    expect(loadDraft('me', 'c1')).toBe('@Вера привет');
    expect(useNoticeStore.getState().notice).toBe('Сервис недоступен');

    // The resend still carries the mention token.
    const { calls } = fakeFetch(routes({ 'POST /channels/c1/messages': { json: msg('m2') } }));
    await submitMessage();
    expect(calls[0].body).toMatchObject({ content: '<@v> привет' });
  });

  it('uses the fallback text for a failure without one', async () => {
    fakeFetch(() => ({ status: 500, json: { error: { message: '' } } }));
    setComposerText('x');
    await submitMessage();
    expect(useNoticeStore.getState().notice).toBe('Не удалось отправить сообщение');
  });

  it('drops a late answer after a channel switch and keeps a failed text in its own draft', async () => {
    const ok = deferred<Reply>();
    fakeFetch(routes({ 'POST /channels/c1/messages': () => ok.promise }));
    setComposerText('первое');
    const sending = submitMessage();
    app().setActiveChannelId('c2');
    loadComposerChannel('c2');
    useChannelMessagesStore.setState({ messages: [msg('other', { channel_id: 'c2' })] });
    ok.resolve({ json: msg('m9') });
    await sending;
    expect(listed().map((m) => m.id)).toEqual(['other']);

    loadComposerChannel('c1');
    app().setActiveChannelId('c1');
    fakeFetch(routes({ 'POST /channels/c1/messages': { status: 500 } }));
    setComposerText('второе');
    const failing = submitMessage();
    app().setActiveChannelId('c2');
    loadComposerChannel('c2');
    await failing;
    expect(composer().text).toBe('');
    expect(loadDraft('me', 'c1')).toBe('второе');
  });

  it.each([
    ['signed out', () => undefined],
    [
      'signed out, and another account signed in',
      () => app().setUser({ id: 'other', username: 'oleg', discriminator: '0002', email: 'o@x', verified: false }),
    ],
  ])('a send that fails after its account %s puts nothing of it back', async (_, next) => {
    const failure = deferred<Reply>();
    fakeFetch(routes({ 'POST /channels/c1/messages': () => failure.promise }));
    rememberMention('@Вера', '<@v>');
    setComposerText('@Вера секрет');
    useComposerStore.setState({ files: [file()] });
    const sending = submitMessage();
    resetComposer();
    useAppStore.setState({ ...initialFields(), session: null });
    next();
    failure.resolve({ status: 500 });
    await sending;
    expect(composer()).toMatchObject({ text: '', files: [], labels: [], inFlight: false });
    expect(loadDraft('me', 'c1')).toBe('@Вера секрет');
  });

  it('sends one message for two quick submits', async () => {
    const answer = deferred<Reply>();
    const { calls } = fakeFetch(routes({ 'POST /channels/c1/messages': () => answer.promise }));
    setComposerText('раз');
    const first = submitMessage();
    setComposerText('два');
    await submitMessage();
    answer.resolve({ json: msg('m1') });
    await first;
    expect(calls).toHaveLength(1);
  });

  it.each<[string, PendingAttachment, string]>([
    [
      'a failed upload',
      file({ uploadError: 'HTTP 413' }),
      'Файл «a.png» не загрузился: HTTP 413. Уберите его или попробуйте снова.',
    ],
    ['an upload still running', file({ uploadedUrl: null }), 'Файлы ещё загружаются — секунду.'],
  ])('stops at %s and clears nothing', async (_, pending, notice) => {
    const { calls } = fakeFetch(routes({}));
    setComposerText('подпись');
    useComposerStore.setState({ files: [pending] });
    await submitMessage();
    expect(calls).toHaveLength(0);
    expect(composer().text).toBe('подпись');
    expect(useNoticeStore.getState().notice).toBe(notice);
  });

  it.each<[string, () => void]>([
    ['an invisible-only text', () => setComposerText('\u200B\u200B')],
    ['an over-limit text', () => setComposerText('x'.repeat(4001))],
  ])('refuses %s', async (_, arrange) => {
    const { calls } = fakeFetch(routes({}));
    arrange();
    await submitMessage();
    expect(calls).toHaveLength(0);
  });

  it('sends an invisible-only text with a file as empty content, and records the file views', async () => {
    const { calls } = fakeFetch(routes({ 'POST /channels/c1/messages': { json: msg('m5') } }));
    setComposerText('\u200B');
    useComposerStore.setState({ files: [file()] });
    await submitMessage();
    expect(calls[0].body).toMatchObject({ content: '', attachments: [entry] });
    expect(useChannelMessagesStore.getState().attachmentsByMessage.m5).toEqual([file()]);
  });

  it('forwards a loaded message with the block alone for an empty text', async () => {
    useChannelMessagesStore.setState({ messages: [msg('src', { content: 'исходное' })] });
    const { calls } = fakeFetch(routes({ 'POST /channels/c1/messages': { json: msg('m6') } }));
    setForwardSource('src');
    await submitMessage();
    expect(calls[0].body).toMatchObject({ content: 'Пересланное сообщение:\n\n> исходное' });
  });
});
