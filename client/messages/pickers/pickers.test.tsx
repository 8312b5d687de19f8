import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../core/store';
import { freshPage, openServerChannels } from '../../core/testing/openChannels';
import { deferred, fakeFetch, type Reply } from '../../core/testing/fakeFetch';
import { resetComposer, setReplyTarget, useComposerStore } from '../composer/composerState';
import { EmojiPicker } from './EmojiPicker';
import { rememberEmoji, rememberSticker } from './recentPicks';
import { loadServerEmojis, lookupServerEmoji, useServerEmojiStore } from '../../servers/profile/serverEmoji';
import { StickerPicker } from './StickerPicker';
import { sendSticker } from './stickers';
import { message } from '../testing/records';
import type { StickerPack } from '../../core/records';
import { useChannelMessagesStore } from '../list/channelMessages';

afterEach(cleanup);

const headings = (container: HTMLElement) => [...container.querySelectorAll('h4')].map((h) => h.textContent);
const serverEmojis = [
  { id: 'e1', name: 'zorvant', image_url: 'https://cdn.example/z.svg' },
  { id: 'e2', name: 'Kotik', image_url: 'javascript:alert(1)' },
];

describe('EmojiPicker', () => {
  it('opens with the search focused, the server emoji, the recent ones and the five groups', () => {
    rememberEmoji('🔥');
    rememberEmoji(':zorvant:');
    const { container } = render(<EmojiPicker onPick={() => {}} serverEmojis={serverEmojis} />);
    expect(document.activeElement).toBe(screen.getByPlaceholderText('Поиск эмодзи по :имени:'));
    expect(headings(container)).toEqual([
      'Эмодзи сервера',
      ' Недавние',
      'Смайлы',
      'Жесты',
      'Сердца',
      'Символы',
      'Объекты',
    ]);
    const custom = container.querySelector('.emoji-picker-grid.is-custom')!;
    expect([...custom.querySelectorAll('button')].map((b) => b.title)).toEqual([':zorvant:', ':Kotik:']);
    // An address that is not http(s) is not drawn: the name stands in for the image.
    expect([...custom.querySelectorAll('img')].map((i) => i.getAttribute('src'))).toEqual([
      'https://cdn.example/z.svg',
    ]);
    expect(custom.querySelector('img')!.getAttribute('loading')).toBe('lazy');
    const recent = container.querySelectorAll('.emoji-picker-grid')[1];
    expect([...recent.querySelectorAll('button')].map((b) => b.textContent)).toEqual([':zorvant:', '🔥']);
    expect(container.querySelectorAll('.emoji-picker-grid button')).toHaveLength(2 + 2 + 200);
  });

  it('searches the aliases and the server emoji names; the recent and groups give way', () => {
    const { container } = render(<EmojiPicker onPick={() => {}} serverEmojis={serverEmojis} />);
    const search = screen.getByPlaceholderText('Поиск эмодзи по :имени:');
    fireEvent.change(search, { target: { value: ' KOT ' } });
    expect(headings(container)).toEqual(['Эмодзи сервера']);
    expect(screen.getByText('Ничего не найдено').className).toBe('emoji-picker-empty');
    fireEvent.change(search, { target: { value: 'огонь' } });
    expect(headings(container)).toEqual(['Результаты']);
    expect(container.querySelector('.emoji-picker-grid button')!.getAttribute('title')).toBe('🔥');
  });

  it('hands the pick to its host and stays open; a server emoji is picked by its name', () => {
    const onPick = vi.fn();
    const { container } = render(<EmojiPicker onPick={onPick} serverEmojis={serverEmojis} />);
    fireEvent.click(screen.getByTitle('🔥'));
    fireEvent.click(screen.getByTitle(':zorvant:'));
    expect(onPick.mock.calls).toEqual([['🔥'], [':zorvant:']]);
    expect(container.querySelector('.emoji-picker')).not.toBeNull();
  });

  it('reads the recent emoji once, at opening', () => {
    const { container } = render(<EmojiPicker onPick={(e) => rememberEmoji(e)} />);
    fireEvent.click(screen.getByTitle('🔥'));
    expect(headings(container)).not.toContain(' Недавние');
    cleanup();
    const again = render(<EmojiPicker onPick={() => {}} />);
    expect(headings(again.container)[0]).toBe(' Недавние');
  });
});

const packs: StickerPack[] = [
  {
    id: 'p1',
    name: 'Первый',
    cover_url: null,
    stickers: [
      { id: 's1', name: 'Один', image_url: 'https://cdn.example/1.svg' },
      { id: 's2', name: 'Два', image_url: '/relative.svg' },
    ],
  },
  {
    id: 'p2',
    name: 'Второй',
    cover_url: 'https://cdn.example/cover2.svg',
    stickers: [{ id: 's3', name: 'Три', image_url: 'https://cdn.example/3.svg' }],
  },
];
const tabs = (container: HTMLElement) =>
  [...container.querySelectorAll('.sticker-tab')].map(
    (t) => `${t.getAttribute('title')}${t.className.includes('is-active') ? '*' : ''}`,
  );
const shown = (container: HTMLElement) =>
  [...container.querySelectorAll('.sticker-item')].map((b) => b.getAttribute('title'));

describe('StickerPicker', () => {
  it('without packs says there are no stickers', () => {
    render(<StickerPicker packs={[]} onPick={() => {}} />);
    expect(screen.getByText('Стикеров пока нет').parentElement!.className).toBe('sticker-empty empty-state');
  });

  it('opens on the recent tab, skipping ids no pack holds, in stored order', () => {
    for (const id of ['s3', 'gone', 's1']) rememberSticker(id);
    const { container } = render(<StickerPicker packs={packs} onPick={() => {}} />);
    expect(tabs(container)).toEqual(['Часто используемые*', 'Первый', 'Второй']);
    expect(container.querySelector('.sticker-pack-head')!.textContent).toBe('Часто используемые');
    expect(shown(container)).toEqual(['Один', 'Три']);
  });

  it('without a resolved recent sticker has no recent tab and opens on the first pack', () => {
    rememberSticker('gone');
    const { container } = render(<StickerPicker packs={packs} onPick={() => {}} />);
    expect(tabs(container)).toEqual(['Первый*', 'Второй']);
    expect(shown(container)).toEqual(['Один', 'Два']);
  });

  it('draws only absolute http(s) addresses, tab covers falling back on the first sticker', () => {
    const { container } = render(<StickerPicker packs={packs} onPick={() => {}} />);
    expect([...container.querySelectorAll('.sticker-tab img')].map((i) => i.getAttribute('src'))).toEqual([
      'https://cdn.example/1.svg',
      'https://cdn.example/cover2.svg',
    ]);
    expect([...container.querySelectorAll('.sticker-grid img')].map((i) => i.getAttribute('src'))).toEqual([
      'https://cdn.example/1.svg',
    ]);
  });

  it('a tab shows its pack from the top; every sticker can be picked', () => {
    const onPick = vi.fn();
    const { container } = render(<StickerPicker packs={packs} onPick={onPick} />);
    const panel = container.querySelector<HTMLElement>('.sticker-panel')!;
    panel.scrollTop = 120;
    fireEvent.click(screen.getByTitle('Второй'));
    expect(tabs(container)).toEqual(['Первый', 'Второй*']);
    expect(panel.scrollTop).toBe(0);
    fireEvent.click(screen.getByTitle('Три'));
    expect(onPick).toHaveBeenCalledWith(packs[1].stickers[0]);
  });
});

describe('sendSticker', () => {
  const sticker = packs[0].stickers[0];
  const msg = (id: string) => message(id, { content: '' });

  beforeEach(() => {
    freshPage();
    useAppStore.getState().setSession({ accessToken: 't', refreshToken: 'r' });
    openServerChannels('c1', 'c2');
    useAppStore.getState().setActiveChannelId('c1');
    resetComposer();
  });

  it('does nothing without a session or a channel', async () => {
    const { calls } = fakeFetch(() => ({ json: msg('m1') }));
    useAppStore.getState().setActiveChannelId(null);
    await sendSticker(sticker);
    useAppStore.getState().setActiveChannelId('c1');
    useAppStore.getState().setSession(null);
    await sendSticker(sticker);
    expect(calls).toHaveLength(0);
  });

  it('does not double a message that the feed listed first', async () => {
    const answer = deferred<Reply>();
    fakeFetch(() => answer.promise);
    const sending = sendSticker(sticker);
    useChannelMessagesStore.setState({ messages: [msg('m1')] });
    answer.resolve({ json: msg('m1') });
    await sending;
    expect(useChannelMessagesStore.getState().messages.map((m) => m.id)).toEqual(['m1']);
  });

  it('drops an answer for a channel that is no longer open', async () => {
    const answer = deferred<Reply>();
    fakeFetch(() => answer.promise);
    setReplyTarget('r1');
    const sending = sendSticker(sticker);
    useAppStore.getState().setActiveChannelId('c2');
    useChannelMessagesStore.setState({ messages: [{ ...msg('other'), channel_id: 'c2' }] });
    setReplyTarget('in-c2');
    answer.resolve({ json: msg('m1') });
    await sending;
    expect(useChannelMessagesStore.getState().messages.map((m) => m.id)).toEqual(['other']);
    expect(useComposerStore.getState().replyTargetId).toBe('in-c2');
  });
});

describe('server emoji', () => {
  beforeEach(() => {
    freshPage();
    useAppStore.getState().setActiveServerId('s1');
  });

  it.each([
    ['zorvant', 'https://cdn.example/z.svg'],
    ['kotik', 'javascript:alert(1)'],
    ['nope', null],
  ])('looks %s up by its lower-cased name', (name, url) => {
    expect(lookupServerEmoji(serverEmojis, name)).toBe(url);
  });

  it('keeps an empty list on failure and drops an answer for another server', async () => {
    fakeFetch(() => ({ status: 500 }));
    await loadServerEmojis('t', 's1');
    expect(useServerEmojiStore.getState()).toEqual({ serverId: 's1', emojis: [] });

    const late = deferred<Reply>();
    fakeFetch(() => late.promise);
    const loading = loadServerEmojis('t', 's1');
    useAppStore.getState().setActiveServerId('s2');
    late.resolve({ json: serverEmojis });
    await loading;
    expect(useServerEmojiStore.getState().emojis).toEqual([]);
  });
});
