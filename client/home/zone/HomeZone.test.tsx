import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useNoticeStore } from '../../core/notices';
import { useAppStore } from '../../core/store';
import { deferred, fakeFetch, flush, routes, type Reply } from '../../core/testing/fakeFetch';
import type { User, DmChannel, DmMessage, Friend, FriendRequest } from '../../core/records';
import { resetConversationsState, useConversationsStore } from '../conversations/conversations';
import { DmView, type DmViewProps } from '../conversations/DmView';
import { friendsWithStatus, resetFriendsState, useFriendsStore } from '../friends/friends';
import { FriendsPanel, type FriendsPanelProps } from '../friends/FriendsPanel';
import { GroupDmDialog } from '../conversations/GroupDmDialog';
import { resetGroupPeople } from '../conversations/groupPeople';
import { HomeZone } from './HomeZone';

const me: User = { id: 'me', username: 'demo', discriminator: '0001', email: '', verified: true };
const f = (id: string, username: string, extra: Partial<Friend> = {}): Friend => ({
  id,
  username,
  discriminator: '0002',
  ...extra,
});
const req = (id: string, requester_id: string, recipient_id: string): FriendRequest => ({
  id,
  requester_id,
  requester_username: `от-${requester_id}`,
  requester_discriminator: '0007',
  recipient_id,
  recipient_username: `для-${recipient_id}`,
  recipient_discriminator: '0008',
});

beforeEach(() => {
  useAppStore.setState({ session: { accessToken: 't', refreshToken: 'r' }, user: me, activeZone: 'home' });
  resetFriendsState();
  resetConversationsState();
  resetGroupPeople();
  useFriendsStore.setState({ friendStatuses: {} });
  useNoticeStore.setState({ notice: null });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const texts = (selector: string) => [...document.querySelectorAll(selector)].map((el) => el.textContent);
const tab = (label: RegExp) => fireEvent.click(screen.getByRole('button', { name: label }));

function panel(over: Partial<FriendsPanelProps> = {}) {
  const props: FriendsPanelProps = {
    friends: [],
    friendRequests: [],
    blockedUsers: [],
    currentUserId: 'me',
    onSubmitAddFriend: async () => undefined,
    onAcceptRequest: vi.fn(),
    onDeleteRequest: vi.fn(),
    onOpenProfile: vi.fn(),
    onOpenTaggedServer: vi.fn(),
    onOpenDm: vi.fn(),
    onDeleteFriend: vi.fn(),
    onBlockUser: vi.fn(),
    onUnblockUser: vi.fn(),
    ...over,
  };
  render(<FriendsPanel {...props} />);
  return props;
}

describe('FriendsPanel', () => {
  it('counts outgoing requests in the badge and shows only the outgoing group', () => {
    panel({ friendRequests: [req('r1', 'me', 'u5')] });
    expect(texts('.friends-badge')).toEqual(['1']);
    tab(/Ожидание/);
    expect(texts('.friends-section-title')).toEqual(['Отправленные — 1']);
    expect(texts('.friend-row small')).toEqual(['Ожидает ответа']);
    expect(screen.getByRole('button', { name: /Отменить заявку/ })).toBeTruthy();
  });

  it('counts both directions, incoming first, and acts on the request', () => {
    const props = panel({ friendRequests: [req('out', 'me', 'u5'), req('in', 'u6', 'me'), req('in2', 'u7', 'me')] });
    expect(texts('.friends-badge')).toEqual(['3']);
    tab(/Ожидание/);
    expect(texts('.friends-section-title')).toEqual(['Входящие — 2', 'Отправленные — 1']);
    expect(texts('.friend-name')).toEqual(['от-u6#0007', 'от-u7#0007', 'для-u5#0008']);
    fireEvent.click(screen.getAllByRole('button', { name: /Принять/ })[0]);
    fireEvent.click(screen.getAllByRole('button', { name: /Отклонить/ })[1]);
    fireEvent.click(screen.getByRole('button', { name: /Отменить заявку/ }));
    expect(props.onAcceptRequest).toHaveBeenCalledWith('in');
    expect(props.onDeleteRequest).toHaveBeenNthCalledWith(1, 'in2');
    expect(props.onDeleteRequest).toHaveBeenNthCalledWith(2, 'out');
    fireEvent.click(screen.getByText('от-u6'));
    expect(props.onOpenProfile).toHaveBeenCalledWith('u6');
  });

  it.each([
    ['online', /В сети/, 'Сейчас никого нет в сети.'],
    ['all', /^Все$/, 'У вас пока нет друзей. Добавьте кого-нибудь!'],
    ['pending', /Ожидание/, 'Заявок нет.'],
    ['blocked', /Заблокированные/, 'Список заблокированных пуст.'],
  ])('shows the empty text of %s and no badge', (_name, label, empty) => {
    panel();
    tab(/Заблокированные/);
    tab(label);
    expect(texts('.friends-tabs .is-active').map((t) => label.test(t ?? ''))).toEqual([true]);
    expect(texts('.friends-empty')).toEqual([empty]);
    expect(document.querySelector('.friends-badge')).toBeNull();
  });

  it('lists friends not offline under online, unknown statuses too, with their labels and dots', () => {
    const friends = friendsWithStatus([f('a', 'Аня'), f('b', 'Боря'), f('c', 'Вова'), f('d', 'Гена')], {
      a: 'dnd',
      c: 'streaming',
      d: 'idle',
    });
    panel({ friends });
    expect(texts('.friends-section-title')).toEqual(['В сети — 3']);
    expect(texts('.friend-row small')).toEqual(['Не беспокоить', 'Не в сети', 'Отошёл']);
    expect([...document.querySelectorAll('.zv-avatar-dot')].map((d) => d.className)).toEqual([
      'zv-avatar-dot status-dot is-dnd',
      'zv-avatar-dot status-dot is-offline',
      'zv-avatar-dot status-dot is-idle',
    ]);
    tab(/^Все$/);
    expect(texts('.friends-section-title')).toEqual(['Все друзья — 4']);
  });

  it('gives each friend its three actions, at once', () => {
    const props = panel({ friends: friendsWithStatus([f('a', 'Аня')], {}) });
    tab(/^Все$/);
    for (const title of ['Написать', 'Удалить из друзей', 'Заблокировать']) fireEvent.click(screen.getByTitle(title));
    expect([props.onOpenDm, props.onDeleteFriend, props.onBlockUser].map((fn) => vi.mocked(fn).mock.calls)).toEqual([
      [['a']],
      [['a']],
      [['a']],
    ]);
  });

  it('draws a nameplate only from an http(s) address', () => {
    const friends = friendsWithStatus(
      [
        f('a', 'Аня', { profile_background_url: 'https://cdn.test/plate.png' }),
        f('b', 'Боря', { profile_background_url: 'javascript:alert(1)' }),
      ],
      {},
    );
    panel({ friends });
    tab(/^Все$/);
    const rows = [...document.querySelectorAll('.friend-row')];
    expect(rows.map((r) => r.className)).toEqual(['friend-row has-nameplate', 'friend-row']);
    expect(rows[0].querySelector('img.friend-nameplate')?.getAttribute('src')).toBe('https://cdn.test/plate.png');
  });

  it('unblocks from the blocked list', () => {
    const props = panel({ blockedUsers: [{ id: 'x', username: 'Лев', discriminator: '0004' }] });
    tab(/Заблокированные/);
    expect(texts('.friends-section-title')).toEqual(['Заблокированные — 1']);
    expect(texts('.friend-row small')).toEqual(['Заблокирован']);
    fireEvent.click(screen.getByRole('button', { name: 'Разблокировать' }));
    expect(props.onUnblockUser).toHaveBeenCalledWith('x');
  });

  describe('the add form', () => {
    const field = () => screen.getByPlaceholderText('имя#0000 или email') as HTMLInputElement;
    const send = () => screen.getByRole('button', { name: /Отправить заявку|Отправка…/ }) as HTMLButtonElement;

    it('is disabled while blank, shows the success line and empties the field', async () => {
      const answer = deferred();
      const onSubmitAddFriend = vi.fn(() => answer.promise);
      panel({ onSubmitAddFriend });
      tab(/Добавить в друзья/);
      expect(document.activeElement).toBe(field());
      fireEvent.change(field(), { target: { value: '   ' } });
      expect(send().disabled).toBe(true);
      fireEvent.change(field(), { target: { value: ' Вера#0002 ' } });
      fireEvent.submit(field().form!);
      expect(onSubmitAddFriend).toHaveBeenCalledWith('Вера#0002');
      expect(send().textContent).toBe('Отправка…');
      expect(send().disabled).toBe(true);
      await act(async () => answer.resolve());
      expect(texts('.friends-add .notice')).toEqual(['Заявка отправлена: Вера#0002']);
      expect(field().value).toBe('');
    });

    it.each([
      ['the service’s text', new Error('Пользователь не найден'), 'Пользователь не найден'],
      ['the fallback', new Error(''), 'Не удалось отправить заявку'],
    ])('shows %s on failure, keeps the text, and clears the line on typing', async (_name, failure, line) => {
      panel({ onSubmitAddFriend: () => Promise.reject(failure) });
      tab(/Добавить в друзья/);
      fireEvent.change(field(), { target: { value: 'кто@zorvant.test' } });
      await act(async () => {
        fireEvent.submit(field().form!);
      });
      expect(document.querySelector('.friends-add .notice.is-error')?.textContent).toBe(line);
      expect(field().value).toBe('кто@zorvant.test');
      expect(send().disabled).toBe(false);
      fireEvent.change(field(), { target: { value: 'кто@zorvant.tes' } });
      expect(document.querySelector('.friends-add .notice')).toBeNull();
    });
  });
});

describe('GroupDmDialog', () => {
  const friends = [f('i', 'Ivan', { discriminator: '0001' }), f('p', 'Petr')];
  const fill = (title: string, names: string) => {
    fireEvent.change(screen.getByLabelText('Название группового DM'), { target: { value: title } });
    fireEvent.change(screen.getByLabelText('Друзья'), { target: { value: names } });
  };
  const create = () => screen.getByRole('button', { name: /Создать|Создание/ }) as HTMLButtonElement;

  it('takes a title of at most 64 characters, focused, and needs both fields', () => {
    render(<GroupDmDialog friends={friends} onClose={vi.fn()} onSubmit={vi.fn()} />);
    const title = screen.getByLabelText('Название группового DM') as HTMLInputElement;
    expect(title.maxLength).toBe(64);
    expect(document.activeElement).toBe(title);
    expect(create().disabled).toBe(true);
    fill('Поход', '  ');
    expect(create().disabled).toBe(true);
  });

  it('creates with the trimmed title and the named friends once, then closes', async () => {
    const onSubmit = vi.fn(async () => undefined);
    const onClose = vi.fn();
    render(<GroupDmDialog friends={friends} onClose={onClose} onSubmit={onSubmit} />);
    fill('  Поход  ', 'Ivan, ivan#0001, petr');
    await act(async () => {
      fireEvent.submit(create().form!);
    });
    expect(onSubmit).toHaveBeenCalledWith('Поход', ['i', 'p']);
    expect(onClose).toHaveBeenCalled();
  });

  it.each([
    ['no friend is named', 'лев', undefined, 'Не найдены друзья для группового DM'],
    ['the service refuses', 'ivan', new Error('Выберите от 1 до 9 друзей'), 'Выберите от 1 до 9 друзей'],
    ['the call fails without text', 'ivan', new Error(''), 'Не удалось создать групповой DM'],
  ])('stays open with an error line when %s', async (_name, names, failure, line) => {
    const onSubmit = vi.fn(() => (failure ? Promise.reject(failure) : Promise.resolve()));
    const onClose = vi.fn();
    render(<GroupDmDialog friends={friends} onClose={onClose} onSubmit={onSubmit} />);
    fill('Поход', names);
    await act(async () => {
      fireEvent.submit(create().form!);
    });
    expect(document.querySelector('.welcome-dialog .notice.is-error')?.textContent).toBe(line);
    expect(onClose).not.toHaveBeenCalled();
    expect(create().disabled).toBe(false);
  });

  it('closes from the backdrop and the close button, not from a click inside', () => {
    const onClose = vi.fn();
    render(<GroupDmDialog friends={friends} onClose={onClose} onSubmit={vi.fn()} />);
    fireEvent.click(screen.getByLabelText('Друзья'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTitle('Закрыть'));
    fireEvent.click(document.querySelector('.welcome-dialog-backdrop')!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('DmView', () => {
  const vera: DmChannel = {
    id: 'd1',
    kind: 'dm',
    friend_id: 'v',
    friend_username: 'Вера',
    friend_discriminator: '0002',
  };
  const msg = (id: string, author_id: string, content = id): DmMessage => ({
    id,
    author_id,
    content,
    created_at: new Date().toISOString(),
  });
  const view = (over: Partial<DmViewProps> = {}) => {
    const props: DmViewProps = {
      conversation: vera,
      messages: [],
      loading: false,
      draft: '',
      sending: false,
      user: me,
      friends: [],
      onSetDraft: vi.fn(),
      onSendDm: vi.fn(),
      onCreateGroupDm: vi.fn(),
      onOpenTaggedServer: vi.fn(),
      ...over,
    };
    return { props, ...render(<DmView {...props} />) };
  };
  const sendButton = () => screen.getByTitle('Отправить') as HTMLButtonElement;

  it.each([
    ['empty', '', true, '0/4000'],
    ['blank', '   ', true, '3/4000 · нет видимых символов'],
    ['zero-width only, which the send then refuses', '\u200b', false, '1/4000 · нет видимых символов'],
    ['at 3,200 characters', 'я'.repeat(3200), false, '3200/4000 · близко к лимиту'],
    ['over the limit', 'я'.repeat(4001), true, '4001/4000 · лимит превышен'],
  ])('a draft that is %s', (_name, draft, disabled, counter) => {
    view({ draft });
    expect(sendButton().disabled).toBe(disabled);
    expect(document.querySelector('.dmv-composer .composer-counter')?.textContent).toBe(counter);
    expect((screen.getByPlaceholderText('Написать Вера') as HTMLInputElement).maxLength).toBe(4001);
  });

  it('shows the text as typed, without markdown or links, and names both sides', () => {
    view({ messages: [msg('m1', 'v', '**жирно** https://example.org'), msg('m2', 'me', 'ответ')] });
    expect(texts('.dmv-msg-text')).toEqual(['**жирно** https://example.org', 'ответ']);
    expect(document.querySelector('.dmv-msg a')).toBeNull();
    expect(texts('.dmv-msg-meta strong')).toEqual(['Вера', 'demo']);
    expect(screen.getByRole('region', { name: 'Диалог: Вера#0002' })).toBeTruthy();
    expect(texts('.dmv-intro p')).toEqual(['Это начало истории ваших сообщений с Вера.']);
  });

  it('names group members by the friends list, then by their public profile, else by the group title', async () => {
    const { calls } = fakeFetch(routes({ 'GET /users/x': { json: { id: 'x', username: 'Тимур' } } }));
    const group: DmChannel = { id: 'g', kind: 'group', name: 'Поход' };
    const messages = [msg('m1', 'l'), msg('m2', 'x'), msg('m3', 'y'), msg('m4', 'x'), msg('m5', 'me')];
    view({ conversation: group, friends: [f('l', 'Лев')], messages });
    expect(texts('.dmv-msg-meta strong')).toEqual(['Лев', 'Поход', 'Поход', 'Поход', 'demo']);
    await act(flush);
    expect(texts('.dmv-msg-meta strong')).toEqual(['Лев', 'Тимур', 'Поход', 'Тимур', 'demo']);
    // Each stranger is looked up once, without a token; friends and the user are never asked for.
    expect(calls.map((c) => [c.path, c.headers.Authorization])).toEqual([
      ['/users/x', undefined],
      ['/users/y', undefined],
    ]);
    expect(texts('.dmv-intro p')).toEqual(['Это начало вашего группового чата.']);
  });

  it('searches with the operators and says when nothing is found; closing the box shows all again', () => {
    view({ messages: [msg('m1', 'v', 'смотри https://x.test'), msg('m2', 'me', 'и моё https://y.test')] });
    fireEvent.click(screen.getByTitle('Поиск по диалогу'));
    const box = screen.getByPlaceholderText('Поиск') as HTMLInputElement;
    expect(document.activeElement).toBe(box);
    fireEvent.change(box, { target: { value: 'from:me has:link' } });
    expect(texts('.dmv-msg-text')).toEqual(['и моё https://y.test']);
    expect(document.querySelector('.dmv-intro')).toBeNull();
    fireEvent.change(box, { target: { value: 'has:image' } });
    expect(texts('.dmv-nothing')).toEqual(['Ничего не найдено']);
    fireEvent.click(screen.getByTitle('Закрыть поиск'));
    expect(texts('.dmv-msg-text')).toHaveLength(2);
  });
});

describe('HomeZone', () => {
  const dmA: DmChannel = { id: 'a', kind: 'dm', friend_id: 'v', friend_username: 'Вера', friend_discriminator: '0002' };
  const dmB: DmChannel = { id: 'b', kind: 'group', name: 'поход' };

  it('shows the badge on the friends link and lists the conversations by title', () => {
    useFriendsStore.setState({ friendRequests: [req('r1', 'me', 'u5')] });
    useConversationsStore.setState({ dmChannels: [dmA, dmB] });
    render(<HomeZone />);
    expect(document.querySelector('.home-friends-link')?.className).toBe('home-friends-link is-active');
    expect(texts('.home-friends-link .friends-badge')).toEqual(['1']);
    expect(texts('.home-dm-title')).toEqual(['Вера#0002', 'поход']);
    expect(texts('.home-dm-avatar')).toEqual(['В', 'П']);
  });

  it('says when there is no conversation, and the group button does nothing without friends', () => {
    render(<HomeZone />);
    expect(texts('.home-dm-empty')).toEqual(['Пока нет диалогов']);
    fireEvent.click(screen.getByTitle('Создать групповой чат'));
    expect(document.querySelector('.welcome-dialog')).toBeNull();
    act(() => useFriendsStore.setState({ friends: [f('i', 'Ivan')] }));
    fireEvent.click(screen.getByTitle('Создать групповой чат'));
    expect(document.querySelector('.welcome-dialog')).not.toBeNull();
  });

  it('opens a conversation from the list, returns to the friends panel on a fresh tab, and shows a failure', async () => {
    useConversationsStore.setState({ dmChannels: [dmA] });
    fakeFetch(
      routes({
        'GET /users/@me/dms/a/messages': { json: [{ id: 'm1', author_id: 'v', content: 'привет', created_at: '' }] },
        'POST /users/@me/dms/a/messages': {
          status: 403,
          json: { error: { message: 'Нельзя написать этому пользователю' } },
        },
      }),
    );
    render(<HomeZone />);
    tab(/Заблокированные/);
    fireEvent.click(screen.getByTitle('Вера#0002'));
    await act(flush);
    expect(texts('.dmv-msg-text')).toEqual(['привет']);
    expect(document.querySelector('.home-dm-item')?.className).toBe('home-dm-item is-active');

    fireEvent.change(screen.getByPlaceholderText('Написать Вера'), { target: { value: 'ау' } });
    await act(async () => {
      fireEvent.submit(screen.getByPlaceholderText('Написать Вера').closest('form')!);
    });
    await act(flush);
    expect(texts('.home-main > .notice')).toEqual(['Нельзя написать этому пользователю']);
    expect((screen.getByPlaceholderText('Написать Вера') as HTMLInputElement).value).toBe('ау');

    fireEvent.click(document.querySelector('.home-friends-link')!);
    expect(document.querySelector('.friends-tabs .is-active')?.textContent).toBe('В сети');
  });

  it('never shows the previous conversation’s messages under the next one’s header', async () => {
    const answer = deferred<Reply>();
    useConversationsStore.setState({ dmChannels: [dmA, dmB], activeDm: dmA, dmMessagesOf: 'a', dmMessages: [] });
    fakeFetch(routes({ 'GET /users/@me/dms/b/messages': () => answer.promise }));
    act(() =>
      useConversationsStore.setState({
        dmMessages: [{ id: 'm1', author_id: 'v', content: 'от Веры', created_at: '' }],
      }),
    );
    render(<HomeZone />);
    expect(texts('.dmv-msg-text')).toEqual(['от Веры']);
    fireEvent.click(screen.getByTitle('поход'));
    expect(texts('.dmv-msg-text')).toEqual([]);
    expect(texts('.dmv-empty')).toEqual(['Загрузка сообщений…']);
    await act(async () => answer.resolve({ json: [] }));
    expect(texts('.dmv-empty')).toEqual([]);
  });
});
