import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { JoinCard, replaceGreetingPlaceholders, RulesCard, WelcomeCard } from './ChannelCards';
import type { Channel } from '../../core/records';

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
