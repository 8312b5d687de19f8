import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialFields, useAppStore } from '../../core/store';
import { deferred, fakeFetch, routes } from '../../core/testing/fakeFetch';
import { openServer } from '../../servers/rail/serverList';
import type { DiscoverServer, Server } from '../../core/records';
import { DiscoverOverlay, type DiscoverOverlayProps } from './DiscoverOverlay';
import { joinDiscoveredServer, loadDiscoverServers, type DiscoverTab } from './discovery';

const entry = (id: string, extra: Partial<DiscoverServer> = {}): DiscoverServer => ({
  id,
  name: `сервер ${id}`,
  description: 'о нём',
  member_count: 2,
  ...extra,
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('DiscoverOverlay', () => {
  beforeEach(() => vi.useFakeTimers());

  /** Renders the overlay; the returned mocks are the ones `over` did not replace. */
  function overlay(over: Partial<DiscoverOverlayProps> = {}) {
    const props = {
      load: vi.fn<DiscoverOverlayProps['load']>(async () => []),
      onJoin: vi.fn<DiscoverOverlayProps['onJoin']>(async () => undefined),
      onOpen: vi.fn<DiscoverOverlayProps['onOpen']>(),
      onClose: vi.fn<DiscoverOverlayProps['onClose']>(),
    };
    render(<DiscoverOverlay {...props} {...over} />);
    return props;
  }
  const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
  const type = (text: string) =>
    fireEvent.change(screen.getByPlaceholderText('Найти сервер по названию'), { target: { value: text } });
  const hint = () => document.querySelector('.discover-hint')?.textContent;

  it('asks for the tab at once, waits 350 ms after the last keystroke, and loads at once when cleared', async () => {
    const { load } = overlay();
    await advance(0);
    expect(load.mock.calls).toEqual([['recommended', '']]);

    type('кн');
    await advance(200);
    type('кни');
    await advance(349);
    expect(load).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(load.mock.calls[1]).toEqual(['recommended', 'кни']);

    fireEvent.click(screen.getByRole('button', { name: /Популярные/ }));
    await advance(349);
    expect(load).toHaveBeenCalledTimes(2);
    await advance(1);
    expect(load.mock.calls[2]).toEqual(['popular', 'кни']);
    expect(hint()).toBe('Ничего не нашлось — попробуйте другой запрос.');

    type('');
    await advance(0);
    expect(load.mock.calls[3]).toEqual(['popular', '']);
    expect(hint()).toBe('Здесь пока пусто. Публичные серверы появятся в каталоге, как только владельцы их откроют.');
  });

  it('a query of spaces waits too and counts as no query for the empty text', async () => {
    const { load } = overlay();
    await advance(0);
    type('   ');
    await advance(349);
    expect(load).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(load.mock.calls[1]).toEqual(['recommended', '   ']);
    expect(hint()).toMatch(/^Здесь пока пусто/);
  });

  it('drops an answer to an older query that lands after the newer one', async () => {
    const slow = deferred<DiscoverServer[]>();
    const load = vi.fn((_tab: DiscoverTab, query: string) =>
      query === 'a' ? slow.promise : Promise.resolve([entry(`для-${query || 'пусто'}`)]),
    );
    overlay({ load });
    await advance(0);
    type('a');
    await advance(350);
    type('ab');
    await advance(350);
    expect(screen.getByText('сервер для-ab')).toBeTruthy();
    await act(async () => slow.resolve([entry('старый')]));
    expect(screen.queryByText('сервер старый')).toBeNull();
    expect(screen.getByText('сервер для-ab')).toBeTruthy();
    expect(hint()).toBeUndefined();
  });

  it('a failed load shows its error and keeps the list; the next change tries again', async () => {
    const load = vi
      .fn<DiscoverOverlayProps['load']>()
      .mockResolvedValueOnce([entry('1')])
      .mockRejectedValueOnce(new Error('каталог спит'))
      .mockRejectedValueOnce({})
      .mockResolvedValueOnce([entry('2')]);
    overlay({ load });
    await advance(0);
    fireEvent.click(screen.getByRole('button', { name: /Популярные/ }));
    await advance(0);
    expect(document.querySelector('.notice.is-error')?.textContent).toBe('каталог спит');
    expect(screen.getByText('сервер 1')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /Все/ }));
    await advance(0);
    expect(document.querySelector('.notice.is-error')?.textContent).toBe('Не удалось загрузить каталог');
    fireEvent.click(screen.getByRole('button', { name: /Рекомендованные/ }));
    await advance(0);
    expect(document.querySelector('.notice.is-error')).toBeNull();
    expect(screen.getByText('сервер 2')).toBeTruthy();
  });

  it('draws a card from the entry: counts in words, placeholders, the badges and only http(s) images', async () => {
    const list = [
      entry('a', { member_count: 1, category: 'Хобби', featured: true, verified: true }),
      entry('b', { member_count: 3, banner_url: 'https://cdn.example/b.png', icon_url: 'https://cdn.example/i.png' }),
      entry('c', { member_count: 11, name: 'ёлка', description: '', banner_url: 'javascript:alert(1)' }),
      entry('d', { member_count: 21 }),
      entry('e', { member_count: 0 }),
    ];
    overlay({ load: async () => list });
    await advance(0);
    expect([...document.querySelectorAll('.discover-card-facts > span:first-child')].map((e) => e.textContent)).toEqual(
      ['1 участник', '3 участника', '11 участников', '21 участник', '0 участников'],
    );
    const [a, b, c] = [...document.querySelectorAll('.discover-card')];
    expect(a.querySelector('.discover-card-featured')?.textContent).toBe('Рекомендуем');
    expect(a.querySelector('.verified-badge')).toBeTruthy();
    expect(a.querySelector('.discover-card-tag')?.textContent).toBe('Хобби');
    expect(b.querySelector('.discover-card-banner')?.className).toBe('discover-card-banner');
    expect(b.querySelector('.discover-card-icon img')?.getAttribute('src')).toBe('https://cdn.example/i.png');
    expect(c.querySelector('.discover-card-banner')?.className).toBe('discover-card-banner is-placeholder');
    expect(c.querySelector('img')).toBeNull();
    expect(c.querySelector('.discover-card-icon')?.textContent).toBe('Ё');
    expect(c.querySelector('.discover-card-desc')?.textContent).toBe('Без описания');
  });

  it('is a named dialog whose cards are named articles, not buttons holding a button', async () => {
    overlay({ load: async () => [entry('in', { joined: true })] });
    await advance(0);
    expect(screen.getByRole('dialog', { name: 'Обзор серверов' }).getAttribute('aria-modal')).toBe('true');
    const card = screen.getByRole('article', { name: 'сервер in' });
    expect(card.tabIndex).toBe(0);
    expect(screen.getByRole('button', { name: 'Открыть' }).closest('[role="button"]')).toBeNull();
  });

  it('opens a joined server without joining, by click or key; joins one that is not joined, then opens it', async () => {
    const props = overlay({ load: async () => [entry('in', { joined: true }), entry('out')] });
    await advance(0);
    const [joined, open] = [...document.querySelectorAll<HTMLElement>('.discover-card')];
    expect(joined.title).toBe('Открыть сервер');
    expect(open.title).toBe('Вступить на сервер');
    fireEvent.click(joined);
    fireEvent.keyDown(joined, { key: 'Enter' });
    fireEvent.click(screen.getByRole('button', { name: 'Открыть' }));
    expect(props.onOpen.mock.calls).toEqual([['in'], ['in'], ['in']]);
    expect(props.onJoin).not.toHaveBeenCalled();

    const space = new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true });
    act(() => void open.dispatchEvent(space));
    expect(space.defaultPrevented).toBe(true);
    await act(async () => undefined);
    expect(props.onJoin.mock.calls).toEqual([['out']]);
    expect(props.onOpen).toHaveBeenLastCalledWith('out');
  });

  it('shows a join in progress, a failed join with its error, and then lets the user try again', async () => {
    const join = deferred();
    const onJoin = vi.fn().mockReturnValueOnce(join.promise).mockResolvedValueOnce(undefined);
    const props = overlay({ load: async () => [entry('out')], onJoin });
    await advance(0);
    fireEvent.click(screen.getByRole('button', { name: 'Вступить' }));
    const busy = screen.getByRole('button', { name: 'Вступаем…' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    fireEvent.click(document.querySelector('.discover-card')!);
    expect(onJoin).toHaveBeenCalledTimes(1);

    await act(async () => join.reject(new Error('Сервер не найден')));
    expect(document.querySelector('.notice.is-error')?.textContent).toBe('Сервер не найден');
    expect(props.onOpen).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Вступить' }));
    await act(async () => undefined);
    expect(props.onOpen).toHaveBeenCalledWith('out');
  });

  it('closes from its cross', () => {
    const props = overlay();
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    expect(props.onClose).toHaveBeenCalled();
  });
});

describe('the catalogue requests', () => {
  const listed: Server = { id: 's1', name: 'Книжный клуб', owner_id: 'o', verified: false };

  beforeEach(() => {
    useAppStore.setState(initialFields());
    useAppStore.getState().setSession({ accessToken: 't', refreshToken: 'r' });
    useAppStore.setState({ user: { id: 'me', username: 'me', discriminator: '1', email: '', verified: true } });
  });

  it('loads a tab with the trimmed query, and nothing without a session', async () => {
    const { calls } = fakeFetch(routes({ 'GET /servers/discover?tab=all&q=%D0%BA%D0%BD': { json: [entry('1')] } }));
    expect(await loadDiscoverServers('all', ' кн ')).toEqual([entry('1')]);
    useAppStore.getState().setSession(null);
    expect(await loadDiscoverServers('all', '')).toEqual([]);
    expect(calls.map((c) => c.path)).toEqual(['/servers/discover?tab=all&q=%D0%BA%D0%BD']);
  });

  it('joining a server that is listed already keeps one entry and makes it active', async () => {
    const { calls } = fakeFetch(routes({ 'POST /servers/s1/join': { json: listed } }));
    useAppStore.getState().setServers([listed]);
    await joinDiscoveredServer('s1');
    openServer('s1');
    expect(calls.map((c) => c.path)).toEqual(['/servers/s1/join']);
    expect(useAppStore.getState().servers.map((s) => s.id)).toEqual(['s1']);
    expect(useAppStore.getState().activeServerId).toBe('s1');
    expect(useAppStore.getState().activeZone).toBe('server');
  });

  it('a new server joins the list; a refusal rejects and adds nothing; a late answer for another account is dropped', async () => {
    const late = deferred<{ json: Server }>();
    fakeFetch(
      routes({
        'POST /servers/s1/join': { json: listed },
        'POST /servers/s2/join': { status: 404, json: { error: { message: 'Сервер не найден' } } },
        'POST /servers/s3/join': () => late.promise,
      }),
    );
    await joinDiscoveredServer('s1');
    expect(useAppStore.getState().servers.map((s) => s.id)).toEqual(['s1']);
    await expect(joinDiscoveredServer('s2')).rejects.toThrow('Сервер не найден');

    const pending = joinDiscoveredServer('s3');
    useAppStore.setState({ user: { id: 'other', username: 'o', discriminator: '2', email: '', verified: true } });
    late.resolve({ json: { ...listed, id: 's3' } });
    await pending;
    expect(useAppStore.getState().servers.map((s) => s.id)).toEqual(['s1']);
  });
});
