import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setNotice, useNoticeStore } from '../../core/notices';
import { useAppStore } from '../../core/store';
import { fakeFetch, flush, routes, type FakeCall, type Reply } from '../../core/testing/fakeFetch';
import { useActiveServerStore } from '../../servers/activeServer';
import { Composer } from './Composer';
import { useComposerParts } from './ComposerParts';
import { resetComposer, setReplyTarget, useComposerStore } from './composerState';
import { loadPickers } from '../pickers/pickersLoader';
import { closePopover } from './popovers';
import { overlayNow } from '../../core/overlays';
import { loadRecentEmojis, loadRecentStickers } from '../pickers/recentPicks';
import { useServerEmojiStore } from '../../servers/profile/serverEmoji';
import { useStickerStore } from '../pickers/stickers';
import { resetTypingThrottle } from '../chat/typing';
import { message } from '../testing/records';
import type { StickerPack } from '../../core/records';
import { useChannelMessagesStore } from '../list/channelMessages';
import { freshPage } from '../../core/testing/openChannels';

function Host() {
  return <Composer {...useComposerParts()} />;
}

const msg = message;
const pack: StickerPack = {
  id: 'p1',
  name: 'Зорвантики',
  cover_url: 'https://cdn.example/cover.svg',
  stickers: [
    { id: 's1', name: 'Привет', image_url: 'https://cdn.example/privet.svg' },
    { id: 's2', name: 'Ура', image_url: 'https://cdn.example/ura.svg' },
  ],
};

const field = () => screen.getByPlaceholderText('Сообщение в #общий') as HTMLInputElement;
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const key = (k: string) => fireEvent.keyDown(field(), { key: k });
const text = () => useComposerStore.getState().text;
const posts = (calls: FakeCall[], path: string) => calls.filter((c) => c.method === 'POST' && c.path === path);

let calls: FakeCall[];
let table: Record<string, Reply | (() => Reply | Promise<Reply>)>;

beforeEach(async () => {
  freshPage();
  const app = useAppStore.getState();
  app.setSession({ accessToken: 't', refreshToken: 'r' });
  app.setUser({ id: 'me', username: 'demo', discriminator: '0001', email: 'd@x', verified: false });
  useActiveServerStore.setState({ channels: [{ id: 'c1', server_id: 's1', name: 'общий', channel_type: 'text' }] });
  app.setActiveServerId('s1');
  app.setActiveChannelId('c1');
  useChannelMessagesStore.setState({ messages: [msg('m1')] });
  useActiveServerStore.setState({
    serverMembers: [{ user_id: 'u1', username: 'vera', nickname: 'Верочка', discriminator: '0002' }],
    serverRoles: [{ id: 'r1', name: 'Модератор', color: '#3b9dff', position: 2 }],
  });
  useServerEmojiStore.setState({
    serverId: 's1',
    emojis: [{ id: 'e1', name: 'zorvant', image_url: 'https://cdn.example/zorvant.svg' }],
  });
  useStickerStore.setState({ packs: [] });
  resetComposer();
  resetTypingThrottle();
  closePopover();
  setNotice(null);
  table = {
    'POST /channels/c1/typing': { status: 204 },
    'POST /channels/c1/messages': { json: msg('m9') },
    'GET /stickers/packs': { json: [pack] },
  };
  ({ calls } = fakeFetch((call) => routes(table)(call)));
  await loadPickers();
});
afterEach(cleanup);

describe('the suggestion lists in the field', () => {
  it('Enter takes the first mention instead of sending; the label goes out as the member’s token', async () => {
    render(<Host />);
    type('привет @вер');
    const list = screen.getByRole('listbox', { name: 'Упоминания' });
    expect(list.className).toBe('slash-suggest mention-suggest panel-surface');
    expect(list.textContent).toBe('Участники и роли@Верочкаvera#0002Tab');
    expect(key('Enter')).toBe(false);
    expect(text()).toBe('привет @Верочка ');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(posts(calls, '/channels/c1/messages')).toHaveLength(0);

    type('привет @Верочка как дела');
    fireEvent.submit(field().form!);
    await flush();
    expect(posts(calls, '/channels/c1/messages')[0].body).toMatchObject({ content: 'привет <@u1> как дела' });
  });

  it('shows roles in their colour, marked as roles; Escape closes the list and Enter then goes on as usual', () => {
    render(<Host />);
    type('@мод');
    const role = screen.getByRole('option');
    expect(role.querySelector('strong')!.getAttribute('style')).toContain('color');
    expect(role.textContent).toBe('@МодераторрольTab');
    expect(key('Escape')).toBe(true);
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(key('Enter')).toBe(true);
  });

  it('takes mentions before commands before emoji, and only the first of a list from the keyboard', () => {
    render(<Host />);
    act(() =>
      useComposerStore.setState({
        mentionSuggestions: [{ kind: 'user', id: 'u1', label: 'Верочка', hint: 'vera#0002' }],
        emojiSuggestions: ['🔥'],
      }),
    );
    key('Tab');
    expect(useComposerStore.getState()).toMatchObject({ mentionSuggestions: [], emojiSuggestions: ['🔥'] });
    expect(key('Tab')).toBe(false);
    expect(useComposerStore.getState().emojiSuggestions).toEqual([]);
  });

  it('Tab takes the first command; a click takes another one', () => {
    render(<Host />);
    type('/s');
    const list = screen.getByRole('listbox', { name: 'Команды' });
    expect([...list.querySelectorAll('strong')].map((s) => s.textContent)).toEqual(['/shrug', '/spoiler']);
    fireEvent.click(screen.getByText('/spoiler'));
    expect(text()).toBe('/spoiler ');
    type('/s');
    key('Tab');
    expect(text()).toBe('/shrug');
  });

  it('offers emoji after a colon and two characters, and remembers the one taken', async () => {
    render(<Host />);
    type(':f');
    expect(screen.queryByRole('listbox')).toBeNull();
    type('жарко :fir');
    const list = await screen.findByRole('listbox', { name: 'Подсказки эмодзи' });
    expect(list.querySelector('.is-first .emoji-suggest-glyph')!.textContent).toBe('🔥');
    expect(list.querySelector('.emoji-suggest-hint')!.textContent).toBe('Tab');
    key('Tab');
    expect(text()).toBe('жарко 🔥');
    expect(loadRecentEmojis()).toEqual(['🔥']);
  });

  it('announces typing for edits that leave text, not for blank ones', () => {
    render(<Host />);
    type('   ');
    expect(posts(calls, '/channels/c1/typing')).toHaveLength(0);
    type('п');
    type('пр');
    type('при');
    expect(posts(calls, '/channels/c1/typing')).toHaveLength(1);
  });
});

describe('files from a paste or a drop', () => {
  beforeEach(() => {
    table['POST /uploads?server_id=s1'] = { json: { url: '/media/x/f' } };
  });

  it('adds a pasted screenshot under a dated name instead of pasting text', () => {
    render(<Host />);
    const shot = new File(['png'], 'image.png', { type: 'image/png' });
    expect(fireEvent.paste(field(), { clipboardData: { files: [shot] } })).toBe(false);
    expect(useComposerStore.getState().files[0].name).toMatch(/^Снимок \d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d\.png$/);
    expect(fireEvent.paste(field(), { clipboardData: { files: [] } })).toBe(true);
  });

  it('adds dropped files', () => {
    render(<Host />);
    const doc = new File(['pdf'], 'report.pdf', { type: 'application/pdf' });
    fireEvent.drop(field().form!, { dataTransfer: { files: [doc] } });
    expect(useComposerStore.getState().files.map((f) => f.name)).toEqual(['report.pdf']);
    expect(field().form!.className).toBe('composer has-attachments');
  });
});

describe('the pop-overs', () => {
  const button = (name: string) => screen.getByRole('button', { name });

  it('open one at a time and close again from their buttons', async () => {
    render(<Host />);
    fireEvent.click(button('Эмодзи'));
    expect(await screen.findByRole('dialog', { name: 'Эмодзи' })).toBeTruthy();
    expect(button('Эмодзи').className).toBe('is-active');
    fireEvent.click(button('Стикеры'));
    expect(screen.queryByRole('dialog', { name: 'Эмодзи' })).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Стикеры' }).className).toBe(
      'composer-popover sticker-popover panel-surface',
    );
    fireEvent.click(button('Стикеры'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('are disabled without a channel, and one left open goes with the channel', async () => {
    render(<Host />);
    fireEvent.click(button('Эмодзи'));
    expect(await screen.findByRole('dialog', { name: 'Эмодзи' })).toBeTruthy();
    act(() => useAppStore.getState().setActiveChannelId(null));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect((button('Эмодзи') as HTMLButtonElement).disabled).toBe(true);
    expect((button('Стикеры') as HTMLButtonElement).disabled).toBe(true);
  });

  it('an emoji pick goes to the end of the draft and closes; a server emoji goes in by its name', async () => {
    render(<Host />);
    type('ура');
    fireEvent.click(button('Эмодзи'));
    fireEvent.click(await screen.findByTitle('🎉'));
    expect(text()).toBe('ура🎉');
    expect(overlayNow('composerPopover')).toBeUndefined();
    fireEvent.click(button('Эмодзи'));
    fireEvent.click(await screen.findByTitle(':zorvant:'));
    expect(text()).toBe('ура🎉:zorvant:');
    expect(loadRecentEmojis()).toEqual([':zorvant:', '🎉']);
  });

  it('asks for the packs while none are known: an empty answer shows the empty state and asks again next time', async () => {
    table['GET /stickers/packs'] = { json: [] };
    render(<Host />);
    fireEvent.click(button('Стикеры'));
    expect(await screen.findByText('Стикеров пока нет')).toBeTruthy();
    fireEvent.click(button('Стикеры'));
    table['GET /stickers/packs'] = { json: [pack] };
    fireEvent.click(button('Стикеры'));
    expect(await screen.findByTitle('Привет')).toBeTruthy();
    fireEvent.click(button('Стикеры'));
    fireEvent.click(button('Стикеры'));
    await flush();
    expect(calls.filter((c) => c.path === '/stickers/packs')).toHaveLength(2);
  });

  it('a sticker goes out as an image message, as a reply that it then clears; the draft stays', async () => {
    render(<Host />);
    type('черновик');
    act(() => setReplyTarget('m1'));
    fireEvent.click(button('Стикеры'));
    fireEvent.click(await screen.findByTitle('Ура'));
    expect(overlayNow('composerPopover')).toBeUndefined();
    await vi.waitFor(() => expect(useChannelMessagesStore.getState().messages.map((m) => m.id)).toEqual(['m1', 'm9']));
    expect(posts(calls, '/channels/c1/messages')[0].body).toMatchObject({
      content: '![Ура](https://cdn.example/ura.svg)',
      reply_to_message_id: 'm1',
      attachments: [],
    });
    expect(useComposerStore.getState()).toMatchObject({ replyTargetId: null, text: 'черновик' });
    expect(loadRecentStickers()).toEqual(['s2']);
  });

  it.each<[string, Reply, string]>([
    ['the service’s text', { status: 403, json: { error: { message: 'Нет права' } } }, 'Нет права'],
    ['the fallback', { status: 500, text: '' }, 'HTTP 500'],
  ])('a failed sticker shows %s and stays in the recent list', async (_, reply, notice) => {
    table['POST /channels/c1/messages'] = reply;
    render(<Host />);
    fireEvent.click(button('Стикеры'));
    fireEvent.click(await screen.findByTitle('Привет'));
    await vi.waitFor(() => expect(useNoticeStore.getState().notice).toBe(notice));
    expect(loadRecentStickers()).toEqual(['s1']);
  });
});
