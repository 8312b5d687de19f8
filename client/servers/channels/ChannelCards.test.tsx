import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialFields, useAppStore } from '../../core/store';
import type { User } from '../../core/types';
import { MessageList } from '../../messages/list/MessageList';
import type { Message } from '../../messages/types';
import { useActiveServerStore } from '../activeServer';
import { JoinCard, replaceGreetingPlaceholders, RulesCard, WelcomeCard } from './ChannelCards';
import type { Channel } from '../types';

afterEach(cleanup);

const welcome = (extra: Partial<Channel> = {}): Channel => ({
  id: 'w',
  server_id: 's',
  name: 'добро-пожаловать',
  channel_type: 'welcome',
  ...extra,
});

describe('replaceGreetingPlaceholders', () => {
  it.each([
    ['{user}', '<@viewer>'],
    ['{username} и {name}', '<@viewer> и <@viewer>'],
    ['{ник}, {никнейм}, {nickname}', '<@viewer>, <@viewer>, <@viewer>'],
    ['{USER} {UserName} {НИК} {НикНейм}', '<@viewer> <@viewer> <@viewer> <@viewer>'],
    ['{ user }, {\tник  }', '<@viewer>, <@viewer>'],
    ['Привет, {user}!{user}', 'Привет, <@viewer>!<@viewer>'],
    // not placeholders: two words, a word not in the list, no braces, a brace missing
    ['{user name}', '{user name}'],
    ['{users}', '{users}'],
    ['{гость}', '{гость}'],
    ['user', 'user'],
    ['{user', '{user'],
    ['{{user}}', '{<@viewer>}'],
  ])('%j reads %j', (text, replaced) => {
    expect(replaceGreetingPlaceholders(text, 'viewer')).toBe(replaced);
  });

  it('uses the pseudo id it is given', () => {
    expect(replaceGreetingPlaceholders('{ник}', 'member')).toBe('<@member>');
  });
});

describe('WelcomeCard', () => {
  it('greets the viewer by name in their colour where the text has a placeholder', () => {
    render(
      <WelcomeCard
        channel={welcome({ topic: '# Привет, {Ник}!\nА это <@u1>.' })}
        viewerName="Вера"
        viewerColor="#ff0000"
      />,
    );
    const mentions = [...document.querySelectorAll('.channel-welcome-message .mention')];
    expect(mentions.map((m) => [m.textContent, m.className, (m as HTMLElement).style.color])).toEqual([
      ['@Вера', 'mention', 'rgb(255, 0, 0)'],
      ['@неизвестный', 'mention is-unknown', ''],
    ]);
    expect(document.querySelector('.channel-welcome-title')?.textContent).toBe('👋 добро-пожаловать');
  });

  it.each([[null], [''], ['   \n ']])('shows the plain greeting for the topic %j', (topic) => {
    render(<WelcomeCard channel={welcome({ topic })} viewerName="участник" />);
    expect(document.querySelector('.channel-welcome-greeting')?.textContent).toBe('Добро пожаловать, участник!');
    expect(document.querySelector('.channel-welcome-message')).toBeNull();
  });

  it.each([
    ['an https cover', 'https://cdn.example/cover.png', 'https://cdn.example/cover.png'],
    ['no cover', null, null],
    ['a cover that is not http(s)', 'javascript:alert(1)', null],
  ])('draws %s', (_, cover_url, src) => {
    render(<WelcomeCard channel={welcome({ cover_url })} viewerName="Вера" />);
    const cover = document.querySelector('.channel-welcome-cover')!;
    expect(cover.getAttribute('src')).toBe(src);
    expect(cover.classList.contains('is-placeholder')).toBe(src === null);
  });
});

describe('JoinCard', () => {
  it('greets the member with the same text and opens their profile', () => {
    const open = vi.fn();
    render(
      <JoinCard
        channel={welcome({ topic: 'Встречайте {user}!' })}
        name="Лев"
        color="#00ff00"
        createdAt="2024-03-05T09:07:00Z"
        onOpenProfile={open}
      />,
    );
    const mention = document.querySelector('.join-card-text .mention') as HTMLElement;
    expect([mention.textContent, mention.style.color]).toEqual(['@Лев', 'rgb(0, 255, 0)']);
    expect(document.querySelector('.join-card-time')?.getAttribute('dateTime')).toBe('2024-03-05T09:07:00Z');
    expect(document.querySelector('.join-card-time')?.textContent).toMatch(/^05\.03, \d\d:07$/);
    fireEvent.click(screen.getByRole('button', { name: /Лев/ }));
    expect(open).toHaveBeenCalled();
  });

  it('says welcome without a text', () => {
    render(<JoinCard channel={welcome()} name="Лев" createdAt="2024-03-05T09:07:00Z" />);
    expect(document.querySelector('.join-card-text')?.textContent).toBe('Добро пожаловать, Лев!');
    expect(document.querySelector('.join-card-cover.is-placeholder')).not.toBeNull();
  });
});

describe('RulesCard', () => {
  it.each([
    ['the rules as markdown', '1. **Уважение**', '.channel-rules-text strong', 'Уважение'],
    [
      'that no rules are set',
      '  ',
      '.channel-rules-text.is-empty',
      'Правила ещё не заданы. Администратор может добавить их в настройках канала.',
    ],
  ])('shows %s', (_, topic, selector, text) => {
    render(<RulesCard channel={{ ...welcome({ topic }), channel_type: 'rules' }} />);
    expect(document.querySelector('.channel-rules-title')?.textContent).toBe('📜 Правила сервера');
    expect(document.querySelector(selector)?.textContent).toBe(text);
  });

  it('resolves no mention, not even the greeting placeholder', () => {
    render(<RulesCard channel={{ ...welcome({ topic: '{user} <@viewer>' }), channel_type: 'rules' }} />);
    expect(document.querySelector('.channel-rules-text')?.textContent).toBe('{user} @неизвестный');
  });
});

describe('the cards in the message list', () => {
  const me = { id: 'me', username: 'demo', discriminator: '0001' } as User;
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
    useAppStore.setState({ ...initialFields(), user: me });
    useActiveServerStore.setState({
      serverMembers: [{ user_id: 'u1', username: 'Лев', role_ids: ['r'] }],
      serverRoles: [{ id: 'r', name: 'Участник', color: '#00ff00', position: 1 }],
    });
  });

  const show = (channel_type: Channel['channel_type'], topic = 'Привет, {user}!') => {
    useAppStore.setState({
      channels: [{ ...welcome({ topic }), id: 'c', channel_type }],
      activeServerId: 's',
      activeChannelId: 'c',
      messages: [join('m1', 'u1'), join('m2', 'gone')],
    });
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
