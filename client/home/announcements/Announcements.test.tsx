import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBootstrapStore } from '../../core/bootstrap';
import { readStorage, writeStorage } from '../../core/storage';
import { deferred, fakeFetch, flush, routes } from '../../core/testing/fakeFetch';
import { LazyAnnouncementDialog, AnnouncementStrip } from './Announcements';
import {
  DISMISSED_ANNOUNCEMENTS_KEY,
  readDismissedAnnouncements,
  useAnnouncementsStore,
  visibleAnnouncements,
} from './announcementsState';
import { HomeAd } from '../zone/HomeAd';
import { AD_HIDDEN_UNTIL_KEY, AD_INTERVAL_MS, AD_LAST_SHOWN_KEY, adDue } from '../zone/adPlacement';
import type { Ad } from '../../core/records';
import { closeOverlay, openOverlay } from '../../core/overlays';

const first = { id: 'a1', title: 'Первое', body: 'Текст первого', severity: 'info' };
const second = { id: 'a2', title: 'Второе', body: 'Текст второго', severity: 'critical' };

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('announcements', () => {
  /** A page load: the stored dismissals read again, the bootstrap's list in place. */
  function start(list = [first, second]) {
    useAnnouncementsStore.setState({ dismissed: readDismissedAnnouncements() });
    useBootstrapStore.setState({ announcements: list });
    closeOverlay('whatsNew');
    render(
      <>
        <AnnouncementStrip />
        <LazyAnnouncementDialog />
      </>,
    );
  }
  const stripTitles = () => [...document.querySelectorAll('.client-announcement strong')].map((e) => e.textContent);
  const dialogTitle = () => document.querySelector('.announcement-dialog h2')?.textContent;

  beforeEach(() => useAnnouncementsStore.setState({ dismissed: [] }));

  it('reads the stored ids, keeping texts only, and writes the cleaned list back at start', () => {
    const cases: [string | null, string[]][] = [
      [null, []],
      ['не json', []],
      ['{"a":1}', []],
      ['["a1", 5, null, "x"]', ['a1', 'x']],
    ];
    for (const [stored, ids] of cases) {
      localStorage.clear();
      if (stored !== null) writeStorage(DISMISSED_ANNOUNCEMENTS_KEY, stored);
      expect(readDismissedAnnouncements()).toEqual(ids);
      expect(readStorage(DISMISSED_ANNOUNCEMENTS_KEY)).toBe(JSON.stringify(ids));
    }
    expect(visibleAnnouncements([first, { id: 7 } as never, second], ['a2'])).toEqual([first]);
  });

  it('shows both in the strip and the first in the dialog; "Понятно" moves on, until none is left', () => {
    start();
    expect(stripTitles()).toEqual(['Первое', 'Второе']);
    expect(document.querySelector('.client-announcements')?.getAttribute('aria-label')).toBe('Объявления Зорванта');
    expect(document.querySelector('.client-announcement.is-critical')).toBeTruthy();
    expect(dialogTitle()).toBe('Первое');
    expect(document.querySelector('.announcement-dialog')?.className).toBe(
      'whats-new announcement-dialog panel-surface is-info',
    );

    fireEvent.click(screen.getByRole('button', { name: 'Понятно' }));
    expect(stripTitles()).toEqual(['Второе']);
    expect(dialogTitle()).toBe('Второе');
    fireEvent.click(document.querySelector('.gallery-backdrop')!);
    expect(document.querySelector('.client-announcements')).toBeNull();
    expect(document.querySelector('.announcement-dialog')).toBeNull();
    expect(readStorage(DISMISSED_ANNOUNCEMENTS_KEY)).toBe('["a1","a2"]');
  });

  it('hiding the shown one in the strip moves the dialog on; a click inside the dialog dismisses nothing', () => {
    start();
    fireEvent.click(document.querySelector('.announcement-dialog .whats-new-text')!);
    expect(dialogTitle()).toBe('Первое');
    fireEvent.click(screen.getAllByRole('button', { name: 'Скрыть' })[0]);
    expect(dialogTitle()).toBe('Второе');
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    expect(dialogTitle()).toBeUndefined();
  });

  it('stays dismissed after a restart while a new id shows', () => {
    start();
    fireEvent.click(screen.getByRole('button', { name: 'Понятно' }));
    cleanup();
    start([first, second, { id: 'a3', title: 'Третье', body: '', severity: 'nonsense' }]);
    expect(stripTitles()).toEqual(['Второе', 'Третье']);
    expect(dialogTitle()).toBe('Второе');
  });

  it('holds the dialog back while the in-app what’s-new card is open; the strip still shows', () => {
    start();
    act(() => openOverlay('whatsNew', { version: '1.0.0', notes: '' }));
    expect(dialogTitle()).toBeUndefined();
    expect(stripTitles()).toEqual(['Первое', 'Второе']);
    act(() => closeOverlay('whatsNew'));
    expect(dialogTitle()).toBe('Первое');
  });
});

describe('the home advertisement', () => {
  const now = Date.UTC(2026, 11, 16, 12);
  const plus: Ad = {
    format: 'card',
    image_url: 'https://cdn.example/plus.png',
    title: 'Плюс',
    body: 'Рамки и теги',
    cta_label: 'Подробнее',
    cta_url: 'https://zorvant.example/plus',
  };

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(now);
  });

  function serve(ads: Ad[] | (() => Promise<{ json: Ad[] }>)) {
    return fakeFetch(
      routes({ 'GET /site/ads?placement=client_home': typeof ads === 'function' ? ads : { json: ads } }),
    );
  }
  async function show() {
    render(<HomeAd />);
    await act(flush);
  }

  it('asks only when not hidden and six hours past the last one; a value that is no number never holds it back', () => {
    const cases: [string, number, number, boolean][] = [
      ['never shown', 0, 0, true],
      ['hidden until later', now + 1, 0, false],
      ['hidden until now', now, 0, true],
      ['shown ten minutes ago', 0, now - 600_000, false],
      ['shown six hours ago', 0, now - AD_INTERVAL_MS, true],
      ['unreadable values', NaN, NaN, true],
    ];
    for (const [name, hiddenUntil, lastShown, due] of cases) {
      expect(adDue(now, hiddenUntil, lastShown), name).toBe(due);
    }
  });

  it('shows the first advertisement, stores when it came, and asks nothing ten minutes later', async () => {
    const { calls } = serve([plus, { ...plus, title: 'Второе' }]);
    await show();
    const block = document.querySelector('.client-ad')!;
    expect(block.className).toBe('client-ad is-card');
    expect(block.getAttribute('aria-label')).toBe('Рекламный блок');
    expect(block.querySelector('strong')?.textContent).toBe('Плюс');
    expect(block.querySelector('.client-ad-image')?.getAttribute('src')).toBe(plus.image_url);
    const link = block.querySelector('a.client-ad-cta')!;
    expect([
      link.textContent,
      link.getAttribute('href'),
      link.getAttribute('target'),
      link.getAttribute('rel'),
    ]).toEqual(['Подробнее', 'https://zorvant.example/plus', '_blank', 'noreferrer']);
    expect(readStorage(AD_LAST_SHOWN_KEY)).toBe(String(now));

    cleanup();
    vi.setSystemTime(now + 600_000);
    await show();
    expect(document.querySelector('.client-ad')).toBeNull();
    expect(calls).toHaveLength(1);
  });

  it('the close button hides it for six hours from the click', async () => {
    const { calls } = serve([plus]);
    await show();
    vi.setSystemTime(now + 1000);
    fireEvent.click(screen.getByRole('button', { name: 'Скрыть на 6 часов' }));
    expect(document.querySelector('.client-ad')).toBeNull();
    expect(readStorage(AD_HIDDEN_UNTIL_KEY)).toBe(String(now + 1000 + AD_INTERVAL_MS));
    localStorage.removeItem(AD_LAST_SHOWN_KEY);

    cleanup();
    vi.setSystemTime(now + 1000 + AD_INTERVAL_MS - 1);
    await show();
    expect(calls).toHaveLength(1);
    cleanup();
    vi.setSystemTime(now + 1000 + AD_INTERVAL_MS);
    await show();
    expect(calls).toHaveLength(2);
  });

  it('an empty answer or a failure stores nothing, so the next showing asks again', async () => {
    let answer: () => Promise<{ status?: number; json: Ad[] }> = async () => ({ json: [] });
    const { calls } = fakeFetch(routes({ 'GET /site/ads?placement=client_home': () => answer() }));
    await show();
    cleanup();
    answer = async () => ({ status: 500, json: [] });
    await show();
    expect(document.querySelector('.client-ad')).toBeNull();
    expect(readStorage(AD_LAST_SHOWN_KEY)).toBeNull();
    cleanup();
    await show();
    expect(calls).toHaveLength(3);
  });

  it('links and images only from http(s) addresses, a link only with a label; a banner gets the wide block', async () => {
    const cases: [string, Ad, string | null, boolean][] = [
      [
        'a script link',
        { ...plus, cta_url: 'javascript:alert(1)', image_url: 'data:image/png;base64,AA' },
        null,
        false,
      ],
      ['a link without a label', { ...plus, cta_label: null }, null, true],
      ['a banner', { ...plus, format: 'banner' }, 'https://zorvant.example/plus', true],
    ];
    for (const [name, ad, href, image] of cases) {
      serve([ad]);
      localStorage.clear();
      await show();
      const block = document.querySelector('.client-ad')!;
      expect(block.querySelector('a')?.getAttribute('href') ?? null, name).toBe(href);
      expect(block.querySelector('.client-ad-image') !== null, name).toBe(image);
      if (name === 'a script link') expect(block.textContent).toContain('Подробнее');
      if (name === 'a banner') expect(block.className).toBe('client-ad is-banner');
      cleanup();
    }
  });

  it('an answer that lands after the home zone was left shows nothing', async () => {
    const late = deferred<{ json: Ad[] }>();
    serve(() => late.promise);
    render(<HomeAd />);
    cleanup();
    await act(async () => late.resolve({ json: [plus] }));
    expect(document.querySelector('.client-ad')).toBeNull();
  });
});
