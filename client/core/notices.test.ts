import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearTimedNotice, setNotice, showNotice, useNoticeStore } from './notices';

const notice = () => useNoticeStore.getState().notice;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  clearTimedNotice();
  setNotice(null);
  vi.useRealTimers();
});

describe('notice line', () => {
  it('clears a timed notice after 4 s by default, or after the given time', () => {
    showNotice('a');
    vi.advanceTimersByTime(3_999);
    expect(notice()).toBe('a');
    vi.advanceTimersByTime(1);
    expect(notice()).toBeNull();
    showNotice('Подключение к голосовому каналу…', 15_000);
    vi.advanceTimersByTime(14_999);
    expect(notice()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(notice()).toBeNull();
  });

  it('lets the pending timer clear a plain notice set after a timed one', () => {
    showNotice('timed');
    vi.advanceTimersByTime(1_000);
    setNotice('plain');
    vi.advanceTimersByTime(2_999);
    expect(notice()).toBe('plain');
    vi.advanceTimersByTime(1);
    expect(notice()).toBeNull();
  });

  it('restarts the timer for a second timed notice', () => {
    showNotice('first');
    vi.advanceTimersByTime(2_000);
    showNotice('second');
    vi.advanceTimersByTime(3_999);
    expect(notice()).toBe('second');
    vi.advanceTimersByTime(1);
    expect(notice()).toBeNull();
  });

  it('keeps a plain notice without a timer forever', () => {
    setNotice('stays');
    vi.advanceTimersByTime(60_000);
    expect(notice()).toBe('stays');
  });

  it('clearTimedNotice clears only while a timer is pending', () => {
    setNotice('plain');
    clearTimedNotice();
    expect(notice()).toBe('plain');
    showNotice('timed');
    clearTimedNotice();
    expect(notice()).toBeNull();
    setNotice('later');
    vi.advanceTimersByTime(10_000);
    expect(notice()).toBe('later');
  });
});
