import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialFields, useAppStore } from '../../core/store';
import { freshPage, openServerChannels } from '../../core/testing/openChannels';
import type { User, Channel, Member, Message, ReactionSummary, Role } from '../../core/records';
import { useActiveServerStore } from '../../servers/activeServer';
import { TopicBanner } from '../chat/ChatPanel';
import { MessageList, messageRowElements, scrollToNewest, scrollVerdict, useMessageListStore } from './MessageList';
import { jumpToMessage } from '../finding/finding';
import { authorDisplay } from './MessageRowDisplay';
import { firstUrl } from './MessageRowPreview';
import { resetChannelMessagesState, useChannelMessagesStore } from './channelMessages';

// The texts the markdown renderer drew, in order: a row whose text is not redrawn is not in it.
const drawnTexts = vi.hoisted(() => [] as string[]);
vi.mock('../../core/markdown', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../core/markdown')>();
  return {
    ...original,
    MarkdownRenderer: (props: Parameters<typeof original.MarkdownRenderer>[0]) => {
      drawnTexts.push(props.text);
      return original.MarkdownRenderer(props);
    },
  };
});

const msg = (id: string, extra: Partial<Message> = {}): Message => ({
  id,
  channel_id: 'c1',
  author_id: 'u1',
  content: `текст ${id}`,
  attachments: [],
  created_at: '2024-01-01T10:00:00Z',
  ...extra,
});
const me: User = {
  id: 'me',
  username: 'demo',
  discriminator: '0001',
  email: 'd@x',
  verified: true,
  avatar_url: 'https://a/me.png',
};
const members: Member[] = [
  { user_id: 'u1', username: 'vera', nickname: 'Вера', role_ids: ['low', 'high', 'plain'], verified: false },
  { user_id: 'me', username: 'demo-member', role_ids: [] },
];
const roles: Role[] = [
  { id: 'everyone', name: '@everyone', color: '#000000', position: 0 },
  { id: 'low', name: 'Участник', color: '#00ff00', position: 1 },
  { id: 'high', name: 'Модератор', color: '#ff0000', position: 5 },
  { id: 'plain', name: 'Без цвета', color: '', position: 9 },
];

describe('authorDisplay', () => {
  const context = { user: me, members, roles };
  it.each<[string, string, Partial<ReturnType<typeof authorDisplay>>]>([
    [
      'the own user from the user record',
      'me',
      { name: 'demo', avatarUrl: 'https://a/me.png', verified: true, color: undefined },
    ],
    ['a member by username with the highest coloured role', 'u1', { name: 'vera', color: '#ff0000', verified: false }],
    ['an unknown user', 'nobody', { name: 'Участник', avatarUrl: null, verified: false }],
  ])('%s', (_, id, expected) => {
    expect(authorDisplay(id, context)).toMatchObject(expected);
  });
});

describe('firstUrl', () => {
  it.each<[string, string | null]>([
    ['смотри https://example.com/a/b.', 'https://example.com/a/b'],
    ['HTTP://Example.com/x?!', 'http://example.com/x'],
    ['![img](https://example.com/p.png) только картинка', null],
    ['(https://example.com/in-parens)', 'https://example.com/in-parens'],
    ['javascript:alert(1) ftp://x.y/z', null],
    ['нет адреса', null],
  ])('%j', (text, expected) => {
    expect(firstUrl(text)?.href ?? null).toBe(expected);
  });
});

describe('scrollVerdict', () => {
  it.each<[number, boolean, boolean]>([
    [30, true, false],
    [100, false, false],
    [250, false, true],
  ])('%i px above the bottom', (distance, stick, showJump) => {
    expect(scrollVerdict(distance)).toEqual({ stick, showJump });
  });
});

afterEach(cleanup);

describe('MessageList', () => {
  beforeEach(() => {
    freshPage();
    useAppStore.getState().setUser(me);
    openServerChannels('c1');
    useAppStore.getState().setActiveChannelId('c1');
    useActiveServerStore.setState({ serverMembers: members, serverRoles: roles });
    resetChannelMessagesState();
  });

  it('draws grouping, system rows, replies, the edited mark, the silent badge and a link card', () => {
    useChannelMessagesStore.setState({
      messages: [
        msg('join', { system_kind: 'member_join' }),
        msg('m1', { created_at: '2024-01-01T10:01:00Z', updated_at: '2024-01-01T10:02:00Z' }),
        msg('m2', { created_at: '2024-01-01T10:02:00Z', reply_to_message_id: 'm1' }),
        msg('m3', {
          created_at: '2024-01-01T10:03:00Z',
          reply_to_message_id: 'gone',
          content: '@SILENT привет https://example.com/',
        }),
        msg('m4', { author_id: 'me', content: '<@u1> и <@&high>' }),
      ],
    });
    const { container } = render(<MessageList />);
    const row = (id: string) => container.querySelector(`[data-message-id="${id}"]`)!;
    expect(row('join').className).toBe('message-system');
    expect(row('join').textContent).toContain('vera присоединился к серверу');
    expect(row('m1').className).toBe('message-row is-grouped');
    expect(row('m2').className).toBe('message-row');
    expect(row('m3').className).toBe('message-row');
    expect(row('m2').querySelector('.message-meta')!.textContent).not.toContain('изменено');
    expect(row('m2').querySelector('.reply-link')!.textContent).toBe('Ответ на текст m1');
    expect(row('m3').querySelector('.reply-link')!.textContent).toBe('Ответ на сообщение');
    expect(row('m3').querySelector('.silent-badge')!.getAttribute('title')).toBe('Тихое сообщение — без уведомления');
    expect(row('m3').querySelector('.message-content')!.textContent).toBe(' тихопривет https://example.com/');
    expect(row('m3').querySelector('.link-preview')!.textContent).toContain('https://example.com/');
    expect(row('m4').querySelector('.message-content')!.textContent).toBe('@Вера и @Модератор');
    expect(row('m4').querySelector<HTMLElement>('.message-author')!.textContent).toBe('demo');
  });

  describe('rows by keyboard', () => {
    const setUp = () => {
      useChannelMessagesStore.setState({
        messages: [msg('m1'), msg('join', { system_kind: 'member_join' }), msg('m2'), msg('m3', { author_id: 'me' })],
      });
      const { container } = render(<MessageList />);
      const row = (id: string) => container.querySelector<HTMLElement>(`[data-message-id="${id}"]`)!;
      const stops = () =>
        [...container.querySelectorAll<HTMLElement>('[data-message-id]')].filter((r) => r.tabIndex === 0);
      return { row, stops };
    };

    it('are one tab stop, the newest row, which follows the focus', () => {
      const { row, stops } = setUp();
      expect(stops()).toEqual([row('m3')]);
      act(() => row('m1').focus());
      expect(stops()).toEqual([row('m1')]);
    });

    it.each([
      ['ArrowUp moves to the row before, past a join line', 'm3', 'ArrowUp', 'm2'],
      ['ArrowUp passes the join line to the first row', 'm2', 'ArrowUp', 'm1'],
      ['ArrowUp stays on the first row', 'm1', 'ArrowUp', 'm1'],
      ['ArrowDown moves to the row after', 'm1', 'ArrowDown', 'm2'],
      ['ArrowDown stays on the last row', 'm3', 'ArrowDown', 'm3'],
      ['Home goes to the first row', 'm3', 'Home', 'm1'],
      ['End goes to the last row', 'm1', 'End', 'm3'],
    ])('%s', async (_name, from, key, to) => {
      const { row } = setUp();
      act(() => row(from).focus());
      const press = fireEvent.keyDown(row(from), { key });
      expect(press).toBe(false);
      await vi.waitFor(() => expect(document.activeElement).toBe(row(to)));
    });

    it("leaves the arrow keys to a row's own controls", () => {
      const { row } = setUp();
      const author = row('m3').querySelector<HTMLElement>('.message-author')!;
      act(() => author.focus());
      fireEvent.keyDown(author, { key: 'ArrowUp' });
      expect(document.activeElement).toBe(author);
    });
  });

  it('hands a message without a reaction entry the same empty list as one with an empty entry', () => {
    const thumbs = { emoji_name: '👍', count: 1, reacted_by_me: true };
    useChannelMessagesStore.setState({ messages: [msg('m1'), msg('m2'), msg('m3')] });
    useChannelMessagesStore.setState({ reactionSummaries: { m1: [thumbs], m2: [] } });
    const seen: Record<string, ReactionSummary[]> = {};
    render(<MessageList renderReactions={(m, summaries) => ((seen[m.id] = summaries), null)} />);
    expect(seen).toEqual({ m1: [thumbs], m2: [], m3: [] });
  });

  it("draws a reactions answer into the reaction rows alone, without drawing any row's text again", () => {
    const thumbs = { emoji_name: '👍', count: 1, reacted_by_me: true };
    const fire = { emoji_name: '🔥', count: 2, reacted_by_me: false };
    useChannelMessagesStore.setState({ messages: [msg('m1'), msg('m2'), msg('m3')] });
    const { container } = render(
      <MessageList
        renderReactions={(m, summaries) => (
          <span className="reactions-of">{summaries.map((r) => `${m.id}:${r.emoji_name}`).join(' ')}</span>
        )}
      />,
    );
    const reactionsOf = () => [...container.querySelectorAll('.reactions-of')].map((r) => r.textContent);
    expect(drawnTexts.slice(-3)).toEqual(['текст m1', 'текст m2', 'текст m3']);
    drawnTexts.length = 0;
    act(() => useChannelMessagesStore.setState({ reactionSummaries: { m2: [thumbs] } }));
    act(() =>
      useChannelMessagesStore.setState({ reactionSummaries: { m1: [fire], m2: [thumbs], m3: [fire, thumbs] } }),
    );
    expect(reactionsOf()).toEqual(['m1:🔥', 'm2:👍', 'm3:🔥 m3:👍']);
    expect(drawnTexts).toEqual([]);
  });

  it('marks an edited message beside its time', () => {
    useChannelMessagesStore.setState({ messages: [msg('m1', { updated_at: '2024-01-01T10:02:00Z' })] });
    render(<MessageList />);
    expect(screen.getByText('изменено')).toBeTruthy();
  });
});

describe('a long channel', () => {
  const many = (n: number) =>
    Array.from({ length: n }, (_, i) =>
      msg(`m${i}`, { created_at: new Date(Date.UTC(2024, 0, 1, 10, i)).toISOString() }),
    );
  const drawn = (container: HTMLElement) =>
    [...container.querySelectorAll('[data-message-id]')].map((r) => r.getAttribute('data-message-id'));

  beforeEach(() => {
    vi.useFakeTimers();
    freshPage();
    useAppStore.getState().setUser(me);
    openServerChannels('c1');
    useAppStore.getState().setActiveChannelId('c1');
    useActiveServerStore.setState({ serverMembers: members, serverRoles: roles });
    resetChannelMessagesState();
  });
  afterEach(() => {
    vi.useRealTimers();
    useMessageListStore.setState({ highlightedId: null });
  });

  it('draws a window of the newest rows and moves it with a live message', () => {
    useChannelMessagesStore.setState({ messages: many(5000) });
    const { container } = render(<MessageList />);
    const rows = drawn(container);
    expect(rows.length).toBe(50);
    expect(rows.at(-1)).toBe('m4999');
    expect(messageRowElements.has('m100')).toBe(false);
    act(() =>
      useChannelMessagesStore.setState({ messages: [...useChannelMessagesStore.getState().messages, msg('live')] }),
    );
    expect(drawn(container).at(-1)).toBe('live');
    expect(drawn(container).length).toBe(50);
  });

  it('a jump to a loaded message that is not drawn draws it and tints it; an unknown id does nothing', () => {
    useChannelMessagesStore.setState({ messages: many(1000) });
    const { container } = render(<MessageList />);
    Element.prototype.scrollIntoView = vi.fn();
    act(() => vi.advanceTimersByTime(2_000)); // past the settling after the switch
    act(() => jumpToMessage('m10'));
    expect(drawn(container)).toContain('m10');
    expect(container.querySelector('[data-message-id="m10"]')!.className).toContain('is-highlighted');
    expect(Element.prototype.scrollIntoView).toHaveBeenCalled();
    act(() => jumpToMessage('nowhere'));
    expect(useMessageListStore.getState().highlightedId).toBe('m10');
  });

  it('a channel without messages scrolled by hand (its cards are taller than the view) stays as it is', () => {
    const { container } = render(<MessageList />);
    const list = container.querySelector<HTMLElement>('.message-list')!;
    Object.defineProperty(list, 'scrollHeight', { value: 1200 });
    Object.defineProperty(list, 'clientHeight', { value: 300 });
    act(() => vi.advanceTimersByTime(2_000)); // past the settling after the switch
    list.scrollTop = 0;
    expect(() => fireEvent.scroll(list)).not.toThrow();
    expect(useMessageListStore.getState().showJump).toBe(true);
    expect(drawn(container)).toEqual([]);
  });

  describe('the bottom of the list', () => {
    // A list of a settable height whose scroll is clamped as a browser clamps it; the rows drawn on
    // the way down grow it after the smooth scroll took aim.
    let height = 1200;
    let top = 0;
    let resized: () => void = () => {};
    const VIEW = 300;

    function measuredList() {
      vi.stubGlobal(
        'ResizeObserver',
        class {
          constructor(callback: () => void) {
            resized = callback;
          }
          observe() {}
          disconnect() {}
        },
      );
      vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
        callback(0);
        return 0;
      });
      height = 1200;
      useChannelMessagesStore.setState({ messages: many(20) });
      const { container } = render(<MessageList />);
      const list = container.querySelector<HTMLElement>('.message-list')!;
      Object.defineProperty(list, 'scrollHeight', { get: () => height });
      Object.defineProperty(list, 'clientHeight', { get: () => VIEW });
      Object.defineProperty(list, 'scrollTop', {
        get: () => top,
        set: (value: number) => (top = Math.max(0, Math.min(value, height - VIEW))),
      });
      const smooth = vi.fn();
      list.scrollTo = smooth;
      act(() => vi.advanceTimersByTime(2_000)); // past the settling after the switch
      return { list, smooth };
    }

    function scrolledUp() {
      const { list, smooth } = measuredList();
      top = 0;
      act(() => void fireEvent.scroll(list));
      expect(useMessageListStore.getState().showJump).toBe(true);
      act(() => scrollToNewest());
      expect(smooth).toHaveBeenCalledWith({ top: 1200, behavior: 'smooth' });
      // A step on the way, far from the bottom.
      top = 500;
      act(() => void fireEvent.scroll(list));
      return list;
    }

    afterEach(() => {
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
    });

    it('ends at the bottom, and stays there as the last rows grow after it', () => {
      const list = scrolledUp();
      height = 1600;
      top = 900; // where the smooth scroll aimed
      act(() => void fireEvent(list, new Event('scrollend')));
      expect(top).toBe(height - VIEW);
      height = 1900;
      act(() => resized());
      expect(top).toBe(height - VIEW);
    });

    it('stays stuck when the scroll down to a new row is told after the row grew', () => {
      const { list } = measuredList();
      height = 1200;
      top = 900;
      act(() => void fireEvent.scroll(list));
      height = 1300;
      act(() =>
        useChannelMessagesStore.setState({ messages: [...useChannelMessagesStore.getState().messages, msg('live')] }),
      );
      expect(top).toBe(1000);
      height = 1430; // the new row drawn at its size, before the scroll's event
      act(() => void fireEvent.scroll(list));
      act(() => resized());
      expect(top).toBe(height - VIEW);
      expect(useMessageListStore.getState().showJump).toBe(false);
    });

    it('without a scrollend event, ends at the bottom once the scroll events pause', () => {
      const handler = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'onscrollend')!;
      delete (HTMLElement.prototype as { onscrollend?: unknown }).onscrollend;
      try {
        const list = scrolledUp();
        height = 1600;
        top = 900;
        act(() => void fireEvent.scroll(list));
        expect(top).toBe(900);
        act(() => vi.advanceTimersByTime(300));
        expect(top).toBe(height - VIEW);
      } finally {
        Object.defineProperty(HTMLElement.prototype, 'onscrollend', handler);
      }
    });

    it('a scroll by hand on the way keeps the list where the reader took it', () => {
      const list = scrolledUp();
      act(() => void fireEvent.wheel(list));
      height = 1600;
      top = 400;
      act(() => void fireEvent(list, new Event('scrollend')));
      act(() => void fireEvent.scroll(list));
      act(() => resized());
      expect(top).toBe(400);
    });
  });

  it('a reply far below the message it answers still quotes it', () => {
    const messages = many(300);
    messages.push(msg('answer', { reply_to_message_id: 'm3' }));
    useChannelMessagesStore.setState({ messages });
    const { container } = render(<MessageList />);
    expect(container.querySelector('[data-message-id="answer"] .reply-link')!.textContent).toBe('Ответ на текст m3');
  });
});

describe('TopicBanner', () => {
  const channel = (channel_type: Channel['channel_type'], topic: string | null): Channel => ({
    id: 'c1',
    server_id: 's1',
    name: 'общий',
    channel_type,
    topic,
  });
  it.each<[Channel['channel_type'], string | null, boolean]>([
    ['text', 'О **главном** <@u1>', true],
    ['voice', 'голос', true],
    ['text', null, false],
    ['rules', 'правила', false],
    ['welcome', 'привет', false],
    ['category', 'раздел', false],
  ])('%s with topic %j', (type, topic, shown) => {
    const { container } = render(<TopicBanner channel={channel(type, topic)} />);
    const banner = container.querySelector('.channel-topic-banner');
    expect(!!banner).toBe(shown);
    if (banner && type === 'text') expect(banner.textContent).toBe('О главном @неизвестный');
  });
});

describe('the cards of welcome and rules channels', () => {
  const viewer = { id: 'me', username: 'demo', discriminator: '0001' } as User;
  const welcome = (extra: Partial<Channel> = {}): Channel => ({
    id: 'w',
    server_id: 's',
    name: 'добро-пожаловать',
    channel_type: 'welcome',
    ...extra,
  });
  const join = (id: string, author_id: string): Message => ({
    id,
    channel_id: 'c',
    author_id,
    content: '',
    system_kind: 'member_join',
    attachments: [],
    created_at: '2024-03-05T09:07:00Z',
  });

  beforeEach(() => {
    useAppStore.setState({ ...initialFields(), user: viewer });
    useActiveServerStore.setState({
      serverMembers: [{ user_id: 'u1', username: 'Лев', role_ids: ['r'] }],
      serverRoles: [{ id: 'r', name: 'Участник', color: '#00ff00', position: 1 }],
    });
  });

  const show = (channel_type: Channel['channel_type'], topic = 'Привет, {user}!') => {
    useAppStore.setState({ activeServerId: 's', activeChannelId: 'c' });
    useActiveServerStore.setState({ channels: [{ ...welcome({ topic }), id: 'c', channel_type }] });
    useChannelMessagesStore.setState({ messages: [join('m1', 'u1'), join('m2', 'gone')] });
    render(<MessageList />);
  };

  it('puts the welcome card first and a join card for each member who joined', () => {
    show('welcome');
    const list = document.querySelector('.message-list')!;
    const drawn = [...list.children].filter((c) => c.className !== 'message-list-spacer');
    expect(drawn.map((c) => c.className)).toEqual(['channel-welcome', 'join-card', 'join-card']);
    expect(document.querySelector('.channel-welcome-message .mention')?.textContent).toBe('@demo');
    expect([...document.querySelectorAll('.join-card-text .mention')].map((m) => m.textContent)).toEqual([
      '@Лев',
      '@Участник',
    ]);
    expect(document.querySelector('.message-system')).toBeNull();
  });

  it.each([['text'], ['voice']] as const)('keeps the one-line system row in a %s channel', (type) => {
    show(type);
    expect(document.querySelectorAll('.message-system')).toHaveLength(2);
    expect(document.querySelector('.join-card, .channel-welcome, .channel-rules')).toBeNull();
  });

  it('puts the rules card above a rules channel', () => {
    show('rules', '');
    expect(document.querySelector('.message-list')?.firstElementChild?.className).toBe('channel-rules');
  });
});
