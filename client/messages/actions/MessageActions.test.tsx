import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { readStorage } from '../../core/storage';
import { useAppStore } from '../../core/store';
import { deferred, fakeFetch, flush, routes } from '../../core/testing/fakeFetch';
import { freshPage, openServerChannels } from '../../core/testing/openChannels';
import { setUnreadChannels, useUnreadStore } from '../../core/realtime/unread';
import { useActiveServerStore } from '../../servers/activeServer';
import { useChannelMessagesStore } from '../list/channelMessages';
import { onGlobalKey, registerGlobalKeys } from '../layout/globalKeys';
import { useFindingStore } from '../finding/finding';
import { FindDialogs } from '../finding/FindDialogs';
import { BookmarksPopover, EditMessageDialog, MessageContextMenu, PinsPanel } from './MessageActions';
import {
  BOOKMARKS_KEY,
  markChannelRead,
  markChannelUnread,
  openMessageMenu,
  useMessageActionsStore,
} from './messageActionsState';
import {
  bookmarkedLoadedMessages,
  openEditDialog,
  pinnedToMessage,
  saveMessageEdit,
  toggleBookmark,
  togglePin,
} from './messageChanges';
import { message } from '../testing/records';
import type { PinnedMessage } from '../../core/records';
import { closeAllOverlays, openOverlay, overlayNow } from '../../core/overlays';

const pin = (message_id: string, extra: Partial<PinnedMessage> = {}): PinnedMessage => ({
  message_id,
  channel_id: 'c1',
  author_id: 'u2',
  content: `pin ${message_id}`,
  ...extra,
});
const pins = () => useChannelMessagesStore.getState().channelPins.map((p) => p.message_id);

beforeEach(() => {
  freshPage();
  useAppStore.getState().setSession({ accessToken: 't', refreshToken: 'r' });
  openServerChannels('c1', 'c2');
  useAppStore.setState({ user: { id: 'me', username: 'demo' } as never });
  useAppStore.getState().setActiveChannelId('c1');
  useChannelMessagesStore.setState({
    messages: [message('m1'), message('m2', { author_id: 'u2', content: 'hi <@u3>' })],
  });
  useActiveServerStore.setState({
    serverMembers: [
      { user_id: 'u2', username: 'vera' },
      { user_id: 'u3', username: 'Ann' },
    ],
    serverRoles: [],
  });
  useChannelMessagesStore.setState({ channelPins: [], reactionSummaries: {}, attachmentsByMessage: {} });
  useMessageActionsStore.setState({ pinsOpen: false, bookmarks: [] });
  closeAllOverlays();
});
afterEach(cleanup);

describe('the message menu', () => {
  const labels = () => screen.queryAllByRole('menuitem').map((b) => b.textContent);

  it.each([
    [
      'an own message',
      'm1',
      [
        'Ответить',
        'Переслать',
        'Добавить реакцию',
        'Копировать текст',
        'Копировать ID сообщения',
        'В закладки',
        'Закрепить',
        'Редактировать',
        'Удалить',
      ],
      1,
    ],
    [
      'another user’s message',
      'm2',
      [
        'Ответить',
        'Переслать',
        'Добавить реакцию',
        'Копировать текст',
        'Копировать ID сообщения',
        'В закладки',
        'Закрепить',
      ],
      0,
    ],
  ])('on %s lists its items', (_, id, items, separators) => {
    render(<MessageContextMenu />);
    act(() => openMessageMenu({ clientX: 10, clientY: 20 }, id));
    expect(labels()).toEqual(items);
    expect(screen.queryAllByRole('separator')).toHaveLength(separators);
  });

  it('shows the other labels once bookmarked and pinned, and goes when its message does', () => {
    useChannelMessagesStore.setState({ channelPins: [pin('m2')] });
    toggleBookmark('m2');
    render(<MessageContextMenu />);
    act(() => openMessageMenu({ clientX: 10, clientY: 20 }, 'm2'));
    expect(labels()).toContain('Убрать закладку');
    expect(labels()).toContain('Открепить');
    act(() => useChannelMessagesStore.setState({ messages: [message('m1')] }));
    expect(labels()).toEqual([]);
  });

  it.each(['Ответить', 'Переслать'])('%s sends the focus on to the composer', (label) => {
    render(
      <>
        <input aria-label="Композер" data-focus-home />
        <MessageContextMenu />
      </>,
    );
    act(() => openMessageMenu({ clientX: 10, clientY: 20 }, 'm2'));
    expect(document.activeElement?.textContent).toBe('Ответить');
    act(() => void fireEvent.click(screen.getByRole('menuitem', { name: label })));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Композер' }));
  });

  it('closes on a window click but not on a right click; Escape closes it and the switcher, keeping the query', () => {
    const remove = registerGlobalKeys();
    openMessageMenu({ clientX: 1, clientY: 1 }, 'm1');
    fireEvent.contextMenu(window);
    expect(overlayNow('messageMenu')).toBeDefined();
    fireEvent.click(window);
    expect(overlayNow('messageMenu')).toBeUndefined();
    openOverlay('quickSwitcher');
    openOverlay('messageSearch');
    useFindingStore.setState({ switcherQuery: 'общ' });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(overlayNow('quickSwitcher')).toBeUndefined();
    expect(overlayNow('messageSearch')).toBe(true);
    expect(useFindingStore.getState().switcherQuery).toBe('общ');
    remove();
  });
});

describe('the window keys', () => {
  const press = (key: string, mods: { ctrlKey?: boolean; metaKey?: boolean } = {}) => {
    let prevented = false;
    onGlobalKey({ key, ctrlKey: false, metaKey: false, ...mods, preventDefault: () => (prevented = true) });
    return prevented;
  };
  beforeEach(() => {
    closeAllOverlays();
  });

  it.each([
    ['Ctrl+K', 'k', { ctrlKey: true }, true],
    ['Ctrl+Shift+K', 'K', { ctrlKey: true }, true],
    ['Cmd+K', 'k', { metaKey: true }, true],
    ['K alone', 'k', {}, false],
    ['Ctrl with the Cyrillic letter on that key', 'л', { ctrlKey: true }, false],
  ])('%s opens the switcher: %s', (_, key, mods, opens) => {
    expect(press(key, mods)).toBe(opens);
    expect(overlayNow('quickSwitcher') === true).toBe(opens);
  });

  it('a second Ctrl+K with the switcher open puts the focus back in its field; the composer gets none of it', () => {
    const remove = registerGlobalKeys();
    useFindingStore.setState({ switcherQuery: 'c' });
    render(
      <>
        <input aria-label="Композер" data-focus-home />
        <FindDialogs />
      </>,
    );
    const composer = screen.getByRole('textbox', { name: 'Композер' });
    composer.focus();
    act(() => void fireEvent.keyDown(composer, { key: 'k', ctrlKey: true }));
    const field = screen.getByPlaceholderText('Сервер или канал');
    expect(document.activeElement).toBe(field);
    const result = document.querySelector<HTMLElement>('.quick-results button')!;
    result.focus();
    composer.focus();
    expect(document.activeElement).toBe(result);
    fireEvent.keyDown(result, { key: 'k', ctrlKey: true });
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: 'Escape' });
    act(() => undefined);
    expect(document.activeElement).toBe(composer);
    remove();
  });

  it('Ctrl+/ opens and closes the shortcuts, Escape closes them', () => {
    expect(press('/', { ctrlKey: true })).toBe(true);
    expect(overlayNow('shortcuts')).toBe(true);
    press('/', { metaKey: true });
    expect(overlayNow('shortcuts')).toBeUndefined();
    press('/', { ctrlKey: true });
    press('Escape');
    expect(overlayNow('shortcuts')).toBeUndefined();
  });
});

describe('pins', () => {
  it('pins to the front, dropping an older entry of the same message, and unpins', async () => {
    useChannelMessagesStore.setState({ channelPins: [pin('m9')] });
    const { calls } = fakeFetch(
      routes({
        'PUT /channels/c1/messages/m1/pin': { json: pin('m1') },
        'DELETE /channels/c1/messages/m9/pin': { status: 204 },
      }),
    );
    await togglePin(message('m1'));
    expect(pins()).toEqual(['m1', 'm9']);
    await togglePin(pinnedToMessage(pin('m9')));
    expect(pins()).toEqual(['m1']);
    expect(calls.map((c) => c.method)).toEqual(['PUT', 'DELETE']);
  });

  it('a refusal changes nothing; an answer after a channel switch is dropped', async () => {
    fakeFetch(() => ({ status: 403, json: { error: { message: 'нельзя' } } }));
    await togglePin(message('m1'));
    expect(pins()).toEqual([]);
    const answer = deferred<{ json: PinnedMessage }>();
    fakeFetch(() => answer.promise);
    const pending = togglePin(message('m1'));
    useAppStore.getState().setActiveChannelId('c2');
    answer.resolve({ json: pin('m1') });
    await pending;
    expect(pins()).toEqual([]);
  });

  it('the panel unpins a pin whose message is not loaded, and names authors', async () => {
    useChannelMessagesStore.setState({
      channelPins: [pin('gone', { author_id: 'me' }), pin('old', { author_id: 'x' })],
    });
    useMessageActionsStore.setState({ pinsOpen: true });
    const { calls } = fakeFetch(() => ({ status: 204 }));
    render(<PinsPanel />);
    expect(document.querySelector('.pin-row')?.textContent).toContain('demo');
    expect(document.querySelectorAll('.pin-row')[1].textContent).toContain('Участник');
    fireEvent.click(screen.getAllByTitle('Открепить')[0]);
    await act(flush);
    expect(calls[0].path).toBe('/channels/c1/messages/gone/pin');
    expect(pins()).toEqual(['old']);
  });

  it('an empty panel says so', () => {
    useMessageActionsStore.setState({ pinsOpen: true });
    render(<PinsPanel />);
    expect(screen.getByText('Закрепленных сообщений нет')).toBeTruthy();
  });
});

describe('edit', () => {
  it('shows mentions as labels, cannot save unchanged or empty text, and sends the tokens again', async () => {
    const { calls } = fakeFetch((call) => ({
      json: message('m2', { author_id: 'u2', content: (call.body as { content: string }).content, updated_at: 'now' }),
    }));
    openEditDialog(useChannelMessagesStore.getState().messages[1]);
    render(<EditMessageDialog />);
    const field = screen.getByLabelText('Текст сообщения') as HTMLTextAreaElement;
    const save = screen.getByText('Сохранить') as HTMLButtonElement;
    expect(field.value).toBe('hi @Ann');
    expect(save.disabled).toBe(true);
    fireEvent.change(field, { target: { value: '   ' } });
    expect(save.disabled).toBe(true);
    fireEvent.change(field, { target: { value: 'hi @Ann, @Anna и x@Ann.ru ' } });
    fireEvent.click(save);
    await act(flush);
    expect(calls[0]).toMatchObject({
      method: 'PATCH',
      path: '/messages/m2',
      body: { content: 'hi <@u3>, @Anna и x@Ann.ru' },
    });
    expect(useChannelMessagesStore.getState().messages[1].content).toBe('hi <@u3>, @Anna и x@Ann.ru');
    expect(overlayNow('messageEdit')).toBeUndefined();
  });

  it('a failure keeps the dialog open with the service’s text', async () => {
    fakeFetch(() => ({ status: 400, json: { error: { message: 'Слишком поздно' } } }));
    openEditDialog(useChannelMessagesStore.getState().messages[0]);
    render(<EditMessageDialog />);
    fireEvent.change(screen.getByLabelText('Текст сообщения'), { target: { value: 'новое' } });
    fireEvent.click(screen.getByText('Сохранить'));
    await act(flush);
    expect(screen.getByText('Слишком поздно')).toBeTruthy();
    expect(useChannelMessagesStore.getState().messages[0].content).toBe('m1');
  });

  it('without a session nothing is sent and the dialog closes', async () => {
    const { calls } = fakeFetch(() => ({ json: {} }));
    openEditDialog(useChannelMessagesStore.getState().messages[0]);
    useAppStore.getState().setSession(null);
    await saveMessageEdit('m1', 'x');
    expect(calls).toEqual([]);
    expect(overlayNow('messageEdit')).toBeUndefined();
  });
});

describe('bookmarks', () => {
  it('toggles in stored order; a removed and added again id goes to the end', () => {
    toggleBookmark('a');
    toggleBookmark('b');
    toggleBookmark('a');
    toggleBookmark('a');
    expect(JSON.parse(readStorage(BOOKMARKS_KEY) ?? '')).toEqual(['b', 'a']);
  });

  it('lists the loaded bookmarked messages newest first, and says when there is none', () => {
    const loaded = [message('m1'), message('m2'), message('m3')];
    expect(bookmarkedLoadedMessages(loaded, ['m1', 'other', 'm3']).map((m) => m.id)).toEqual(['m3', 'm1']);
    useMessageActionsStore.setState({ bookmarks: ['elsewhere'] });
    openOverlay('bookmarks');
    render(<BookmarksPopover />);
    expect(screen.getByText('Нет сохраненных сообщений')).toBeTruthy();
  });
});

describe('read marks', () => {
  it('marks the open channel unread and read again, zeroing only its existing count', () => {
    setUnreadChannels([]);
    useAppStore.getState().setMentionCounts([
      { channel_id: 'c1', count: 3 },
      { channel_id: 'c2', count: 1 },
    ]);
    markChannelUnread();
    markChannelUnread();
    expect(useUnreadStore.getState().unreadChannels).toEqual(['c1']);
    markChannelRead();
    expect(useUnreadStore.getState().unreadChannels).toEqual([]);
    expect(useAppStore.getState().mentionCounts).toEqual([
      { channel_id: 'c1', count: 0 },
      { channel_id: 'c2', count: 1 },
    ]);
  });
});
