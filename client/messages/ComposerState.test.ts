import { beforeEach, describe, expect, it } from 'vitest';
import { setNotice, useNoticeStore } from '../core/notices';
import { initialFields, useAppStore } from '../core/store';
import { serverChannels } from '../core/testing/openChannels';
import { deferred, fakeFetch, routes, type Reply } from '../core/testing/fakeFetch';
import { useChannelMessagesStore } from './channelMessages';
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
} from './ComposerState';
import type { Message } from './types';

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
const composer = () => useComposerStore.getState();
const file = (extra: Partial<PendingAttachment> = {}): PendingAttachment => ({
  name: 'a.png',
  url: 'https://cdn/a.png',
  entry: {
    file_name: 'a.png',
    content_type: 'image/png',
    size_bytes: 3,
    storage_url: 'https://cdn/a.png',
    kind: 'image',
  },
  view: { id: 'local', name: 'a.png', size: 3, type: 'image/png', url: 'blob:x', spoiler: false },
  ...extra,
});

beforeEach(() => {
  useAppStore.setState(initialFields());
  useChannelMessagesStore.setState({ channelPins: [], reactionSummaries: {}, attachmentsByMessage: {} });
  app().setSession({ accessToken: 't', refreshToken: 'r' });
  app().setUser({ id: 'me', username: 'demo', discriminator: '0001', email: 'd@x', verified: false });
  useAppStore.setState(serverChannels('c1', 'c2'));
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
    expect(localStorage.getItem('zorvant_draft_c2')).toBeNull();
    setComposerText('для второго');
    loadComposerChannel('c1');
    expect(composer().text).toBe('для первого');
    expect(localStorage.getItem('zorvant_draft_c2')).toBe('для второго');
  });
});

describe('submitMessage', () => {
  it('sends the composed content with the reply target and appends the answer once', async () => {
    app().setMessages([msg('m1')]);
    const { calls } = fakeFetch(routes({ 'POST /channels/c1/messages': { json: msg('m9', { content: '<@v> hi' }) } }));
    rememberMention('@Вера', '<@v>');
    setComposerText('\u200B @Вера hi ');
    setReplyTarget('m1');
    await submitMessage();
    expect(calls[0].body).toMatchObject({ content: '<@v> hi', reply_to_message_id: 'm1', attachments: [] });
    expect(app().messages.map((m) => m.id)).toEqual(['m1', 'm9']);
    expect(composer()).toMatchObject({ text: '', replyTargetId: null, labels: [], inFlight: false });
    expect(localStorage.getItem('zorvant_draft_c1')).toBeNull();
  });

  it('does not double a message that the feed listed first', async () => {
    const answer = deferred<Reply>();
    fakeFetch(routes({ 'POST /channels/c1/messages': () => answer.promise }));
    setComposerText('привет');
    const sending = submitMessage();
    app().setMessages([msg('m9')]);
    answer.resolve({ json: msg('m9') });
    await sending;
    expect(app().messages.map((m) => m.id)).toEqual(['m9']);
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
    expect(localStorage.getItem('zorvant_draft_c1')).toBe('@Вера привет');
    expect(useNoticeStore.getState().notice).toBe('Сервис недоступен');

    // The resend still carries the mention token.
    const { calls } = fakeFetch(routes({ 'POST /channels/c1/messages': { json: msg('m2') } }));
    await submitMessage();
    expect(calls[0].body).toMatchObject({ content: '<@v> привет' });
  });

  it('uses the fallback text for a failure without one', async () => {
    fakeFetch(() => Promise.reject(new Error('')));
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
    app().setMessages([msg('other', { channel_id: 'c2' })]);
    ok.resolve({ json: msg('m9') });
    await sending;
    expect(app().messages.map((m) => m.id)).toEqual(['other']);

    loadComposerChannel('c1');
    app().setActiveChannelId('c1');
    fakeFetch(routes({ 'POST /channels/c1/messages': { status: 500 } }));
    setComposerText('второе');
    const failing = submitMessage();
    app().setActiveChannelId('c2');
    loadComposerChannel('c2');
    await failing;
    expect(composer().text).toBe('');
    expect(localStorage.getItem('zorvant_draft_c1')).toBe('второе');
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
      file({ error: 'HTTP 413' }),
      'Файл «a.png» не загрузился: HTTP 413. Уберите его или попробуйте снова.',
    ],
    ['an upload still running', file({ url: null }), 'Файлы ещё загружаются — секунду.'],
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
    expect(calls[0].body).toMatchObject({ content: '', attachments: [file().entry] });
    expect(useChannelMessagesStore.getState().attachmentsByMessage.m5).toEqual([file().view]);
  });

  it('forwards a loaded message with the block alone for an empty text', async () => {
    app().setMessages([msg('src', { content: 'исходное' })]);
    const { calls } = fakeFetch(routes({ 'POST /channels/c1/messages': { json: msg('m6') } }));
    setForwardSource('src');
    await submitMessage();
    expect(calls[0].body).toMatchObject({ content: 'Пересланное сообщение:\n\n> исходное' });
  });
});
