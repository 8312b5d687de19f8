import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialLiveState, useLiveStore, type TypingEntry } from '../../core/realtime/realtimeState';
import { useAppStore } from '../../core/store';
import { freshPage, openServerChannels } from '../../core/testing/openChannels';
import { fakeFetch } from '../../core/testing/fakeFetch';
import { resetTypingThrottle, throttleTyping, typingText } from './typing';
import { TypingLine } from './TypingLine';

beforeEach(() => {
  freshPage();
  useAppStore.getState().setSession({ accessToken: 't', refreshToken: 'r' });
  openServerChannels('c1', 'c2');
  useAppStore.getState().setActiveChannelId('c1');
  useAppStore.getState().setUser({ id: 'me', username: 'demo', discriminator: '0001', email: 'd@x', verified: false });
  useLiveStore.setState(initialLiveState());
  resetTypingThrottle();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('throttleTyping', () => {
  it('sends one notice for ten keystrokes within 3 s, the next after 3 s', () => {
    const { calls } = fakeFetch(() => ({ status: 204 }));
    const start = 1_000_000;
    for (let i = 0; i < 10; i++) throttleTyping(start + i * 250);
    expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual(['POST /channels/c1/typing']);
    throttleTyping(start + 2_999);
    expect(calls).toHaveLength(1);
    throttleTyping(start + 3_000);
    expect(calls).toHaveLength(2);
  });

  it('announces the first keystroke after a send at once', () => {
    const { calls } = fakeFetch(() => ({ status: 204 }));
    throttleTyping(5_000);
    resetTypingThrottle();
    throttleTyping(5_100);
    expect(calls).toHaveLength(2);
  });

  it.each<[string, () => void]>([
    ['no session', () => useAppStore.getState().setSession(null)],
    ['no channel', () => useAppStore.getState().setActiveChannelId(null)],
  ])('sends nothing with %s', (_, arrange) => {
    const { calls } = fakeFetch(() => ({ status: 204 }));
    arrange();
    throttleTyping(10_000);
    expect(calls).toHaveLength(0);
  });

  it('ignores a failed notice', async () => {
    fakeFetch(() => Promise.reject(new Error('offline')));
    expect(() => throttleTyping(20_000)).not.toThrow();
    await Promise.resolve();
  });
});

describe('typingText', () => {
  it.each<[string[], string]>([
    [[], ''],
    [['Вера'], 'Вера печатает…'],
    [['Вера', 'Лев'], 'Вера и Лев печатают…'],
    [['Вера', 'Лев', 'Мила'], 'Вера, Лев и Мила печатают…'],
    [['Вера', 'Лев', 'Мила', 'Тимур'], 'Несколько человек печатают…'],
  ])('%j', (names, text) => {
    expect(typingText(names)).toBe(text);
  });
});

describe('TypingLine', () => {
  const typing = (entries: Record<string, [string, TypingEntry][]>) =>
    useLiveStore.setState({ typing: new Map(Object.entries(entries).map(([c, users]) => [c, new Map(users)])) });

  it('keeps its place while nobody types, and is announced politely', () => {
    const { container } = render(<TypingLine />);
    const line = container.querySelector('.typing-indicator')!;
    expect(line.className).toBe('typing-indicator');
    expect(line.getAttribute('aria-live')).toBe('polite');
    expect(line.textContent).toBe('');
  });

  it('names the others typing in the open channel by their frames’ names, never the user', () => {
    vi.useFakeTimers({ now: 100_000 });
    const later = 100_000 + 8_000;
    typing({
      c1: [
        ['me', { username: 'demo', expiresAt: later }],
        ['u2', { username: 'Вера', expiresAt: later }],
        ['u3', { username: 'Лев', expiresAt: 100_000 + 2_000 }],
      ],
      c2: [['u4', { username: 'Мила', expiresAt: later }]],
    });
    const { container } = render(<TypingLine />);
    const line = container.querySelector('.typing-indicator')!;
    expect(line.className).toBe('typing-indicator is-visible');
    expect(line.querySelectorAll('.typing-dots span')).toHaveLength(3);
    expect(line.textContent).toBe('Вера и Лев печатают…');
    act(() => void vi.advanceTimersByTime(2_000));
    expect(line.textContent).toBe('Вера печатает…');
    act(() => void vi.advanceTimersByTime(6_000));
    expect(line.textContent).toBe('');
  });

  it('says several people type for four', () => {
    const later = Date.now() + 8_000;
    typing({ c1: ['a', 'b', 'c', 'd'].map((id) => [id, { username: id, expiresAt: later }]) });
    const { container } = render(<TypingLine />);
    expect(container.textContent).toBe('Несколько человек печатают…');
  });
});
