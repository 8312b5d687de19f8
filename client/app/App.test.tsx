import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { resetClientBootstrap, useBootstrapStore } from '../core/bootstrap';
import { setNotice } from '../core/notices';
import { useLoadStore } from '../core/session/session';
import { soundSource } from '../core/sounds';
import { initialFields, useAppStore } from '../core/store';
import { deferred, emptyAccountRoutes, fakeFetch, routes, type FakeCall, type Reply } from '../core/testing/fakeFetch';
import { readOnboardingSkipped, useOnboardingStore } from '../servers/onboarding/onboarding';
import { resetLayout } from '../messages/layout/layout';

const user = { id: 'u1', username: 'demo', discriminator: '0001', email: 'demo@zorvant.test', verified: true };
const server = { id: 's1', name: 'Orbit', owner_id: 'u1', verified: false };

function service(extra: Record<string, Reply | ((c: FakeCall) => Reply | Promise<Reply>)> = {}) {
  return fakeFetch(
    routes({
      'GET /client/bootstrap': { json: { announcements: [{ id: 'n1' }], feature_flags: { beta: true } } },
      // The refresh gives the same pair back: the session goes on with the tokens it has.
      'POST /auth/refresh': { json: { access_token: 'a1', refresh_token: 'r1' } },
      ...emptyAccountRoutes(user),
      'GET /servers/s1/members/@me': { json: {} },
      'GET /servers/s1/channels': { json: [] },
      'GET /servers/s1/members': { json: [] },
      'GET /servers/s1/roles': { json: [] },
      'POST /auth/logout': { status: 204 },
      ...extra,
    }),
  );
}

/** A fresh page load with this text stored under `zorvant_session`. */
function pageLoad(stored?: string) {
  if (stored !== undefined) localStorage.setItem('zorvant_session', stored);
  const fields = initialFields();
  useAppStore.setState(fields);
  useLoadStore.setState({ loading: fields.session !== null, loadError: null });
  useOnboardingStore.setState({ skipped: readOnboardingSkipped() });
}

const validSession = JSON.stringify({ accessToken: 'a1', refreshToken: 'r1' });
const loadingText = () => document.querySelector('.welcome-panel.is-loading p')?.textContent ?? null;

beforeEach(() => {
  setNotice(null);
  resetClientBootstrap();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('start-up writes', () => {
  it.each([
    ['no stored zoom', null, '1'],
    ['a zoom above the range', '2', '1.25'],
    ['an unreadable zoom', 'крупно', '1'],
    ['a zoom in range', '0.9', '0.9'],
  ])('stores the chat zoom once at start, from %s', (_, stored, written) => {
    if (stored === null) localStorage.removeItem('zorvant_chat_zoom');
    else localStorage.setItem('zorvant_chat_zoom', stored);
    resetLayout();
    pageLoad();
    service();
    render(<App />);
    expect(localStorage.getItem('zorvant_chat_zoom')).toBe(written);
  });
});

describe('view gate', () => {
  it('shows the sign-in screen at once without a session, while the bootstrap still runs', async () => {
    pageLoad();
    const { calls } = service();
    render(<App />);
    expect(document.querySelector('input[type=email]')).not.toBeNull();
    await waitFor(() => expect(useBootstrapStore.getState().announcements).toEqual([{ id: 'n1' }]));
    expect(localStorage.getItem('zorvant_client_feature_flags')).toBe('{"beta":true}');
    expect(calls.some((c) => c.path === '/auth/refresh')).toBe(false);
  });

  it.each(['{}', '42', JSON.stringify({ accessToken: '', refreshToken: '' }), 'null', '{broken'])(
    'treats a stored session of %s as none and never shows the loading panel',
    (stored) => {
      pageLoad(stored);
      service();
      render(<App />);
      expect(document.querySelector('input[type=email]')).not.toBeNull();
      expect(document.querySelector('.welcome-panel')).toBeNull();
    },
  );

  it('shows the loading panel without buttons until the first load ends, then onboarding for a user without servers', async () => {
    pageLoad(validSession);
    const me = deferred<Reply>();
    service({ 'GET /users/@me': () => me.promise });
    render(<App />);
    expect(loadingText()).toBe('Загружаем ваш Зорвант...');
    expect(document.querySelector('.welcome-panel-actions')).toBeNull();
    me.resolve({ json: user });
    await waitFor(() => expect(document.querySelector('[data-view=onboarding]')).not.toBeNull());
    expect(screen.getByText('demo#0001')).toBeTruthy();
  });

  it('moves a user with servers to the main layout in the zone home', async () => {
    pageLoad(validSession);
    service({ 'GET /servers': { json: [server] } });
    render(<App />);
    await waitFor(() => expect(document.querySelector('.app-shell')).not.toBeNull());
    expect(useAppStore.getState().activeZone).toBe('home');
    expect(useAppStore.getState().activeServerId).toBe('s1');
  });

  it('offers retry and sign-out after a failed load; retry shows the spinner text again', async () => {
    pageLoad(validSession);
    let fail = true;
    const again = deferred<Reply>();
    service({
      'GET /users/@me': () =>
        fail ? { status: 503, json: { error: { message: 'Сервис недоступен' } } } : again.promise,
    });
    render(<App />);
    await waitFor(() => expect(loadingText()).toBe('Сервис недоступен'));
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Повторить' }));
    await waitFor(() => expect(loadingText()).toBe('Загружаем ваш Зорвант...'));
    expect(document.querySelector('.welcome-panel-actions')).toBeNull();
    again.resolve({ json: user });
    await waitFor(() => expect(document.querySelector('[data-view=onboarding]')).not.toBeNull());
  });

  it('returns to the sign-in screen from the failed-load panel', async () => {
    pageLoad(validSession);
    const { calls } = service({ 'GET /users/@me': { status: 503, json: { error: { message: 'Сервис недоступен' } } } });
    render(<App />);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Выйти' })).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: 'Выйти' }));
    await waitFor(() => expect(document.querySelector('input[type=email]')).not.toBeNull());
    expect(calls.find((c) => c.path === '/auth/logout')?.body).toEqual({ refresh_token: 'r1' });
  });

  it('enters home from onboarding and skips it on the next start', async () => {
    pageLoad(validSession);
    service();
    const first = render(<App />);
    await waitFor(() => screen.getByRole('button', { name: /^Перейти в личные сообщения/ }));
    fireEvent.click(screen.getByRole('button', { name: /^Перейти в личные сообщения/ }));
    expect(document.querySelector('.app-shell')?.getAttribute('data-zone')).toBe('home');
    expect(localStorage.getItem('zorvant_onboarding_skipped')).toBe('1');
    first.unmount();

    pageLoad();
    render(<App />);
    await waitFor(() => expect(document.querySelector('.app-shell')).not.toBeNull());
  });

  it('keeps the main view mounted through a refresh that rotates the token', async () => {
    pageLoad(validSession);
    const refresh = deferred<Reply>();
    const reload = deferred<Reply>();
    service({
      'POST /auth/refresh': () => refresh.promise,
      'GET /servers': { json: [server] },
      'GET /users/@me': (c) => (c.headers.Authorization === 'Bearer a2' ? reload.promise : { json: user }),
    });
    render(<App />);
    await waitFor(() => expect(document.querySelector('.app-shell')).not.toBeNull());
    const shell = document.querySelector('.app-shell');
    act(() => useAppStore.getState().setActiveZone('server'));

    await act(async () => refresh.resolve({ json: { access_token: 'a2', refresh_token: 'r2' } }));
    expect(useAppStore.getState().session?.accessToken).toBe('a2');
    expect(useLoadStore.getState().loading).toBe(true);
    expect(document.querySelector('.welcome-panel')).toBeNull();
    expect(document.querySelector('.app-shell')).toBe(shell);

    await act(async () => reload.resolve({ json: { ...user, username: 'renamed' } }));
    await waitFor(() => expect(useLoadStore.getState().loading).toBe(false));
    expect(document.querySelector('.app-shell')).toBe(shell);
    expect(useAppStore.getState().activeZone).toBe('server');
    expect(document.querySelector('.account-identity strong')?.textContent).toBe('renamed');
    expect(document.querySelector('.account-substatus')?.textContent).toBe('#0001 · В сети');
  });

  it('signs out silently when the stored session was revoked', async () => {
    pageLoad(validSession);
    service({
      'GET /users/@me': { status: 401 },
      'GET /servers': { status: 401 },
      'GET /users/@me/mentions': { status: 401 },
    });
    render(<App />);
    await waitFor(() => expect(document.querySelector('input[type=email]')).not.toBeNull());
    expect(document.querySelector('.notice')).toBeNull();
    expect(localStorage.getItem('zorvant_session')).toBeNull();
  });
});

describe('client bootstrap', () => {
  it('empties the sound overrides for an answer without sounds and takes the named ones otherwise', async () => {
    pageLoad();
    service({
      'GET /client/bootstrap': {
        json: { announcements: [], sounds: [{ event: 'message', url: 'https://cdn/m.wav' }] },
      },
    });
    render(<App />);
    await waitFor(() => expect(soundSource('message')).toBe('https://cdn/m.wav'));
    cleanup();
    resetClientBootstrap();
    service({ 'GET /client/bootstrap': { json: { announcements: [] } } });
    render(<App />);
    await waitFor(() => expect(soundSource('message')).toBe('/sounds/message.wav'));
  });

  it('lets the later of two entries for one event win', async () => {
    pageLoad();
    const sounds = [
      { event: 'mention', url: 'https://cdn/first.wav' },
      { event: 'message', url: 'https://cdn/m.wav' },
      { event: 'mention', url: 'https://cdn/later.wav' },
    ];
    service({ 'GET /client/bootstrap': { json: { announcements: [], sounds } } });
    render(<App />);
    await waitFor(() => expect(soundSource('message')).toBe('https://cdn/m.wav'));
    expect(soundSource('mention')).toBe('https://cdn/later.wav');
  });

  it('ignores a failed bootstrap', async () => {
    pageLoad();
    const { calls } = service({ 'GET /client/bootstrap': { status: 500 } });
    render(<App />);
    await waitFor(() => expect(calls.some((c) => c.path === '/client/bootstrap')).toBe(true));
    expect(useBootstrapStore.getState().announcements).toEqual([]);
    expect(document.querySelector('input[type=email]')).not.toBeNull();
  });
});

describe('discovery, quests and announcements in the main view', () => {
  it('the rail pill opens the catalogue and the quests link its overlay; each closes back to home', async () => {
    pageLoad(validSession);
    const { calls } = service({
      'GET /servers': { json: [server] },
      'GET /servers/discover?tab=recommended': { json: [{ id: 's1', name: 'Orbit', joined: true, member_count: 1 }] },
    });
    render(<App />);
    await waitFor(() => expect(document.querySelector('.home-zone')).not.toBeNull());

    fireEvent.click(screen.getByRole('button', { name: 'Обзор серверов' }));
    expect(useAppStore.getState().activeZone).toBe('discover');
    await waitFor(() => expect(document.querySelector('.discover-card')).not.toBeNull());
    expect(calls.filter((c) => c.path.startsWith('/servers/discover')).map((c) => c.path)).toEqual([
      '/servers/discover?tab=recommended',
    ]);
    fireEvent.click(document.querySelector('.discover-close')!);
    expect(useAppStore.getState().activeZone).toBe('home');

    fireEvent.click(screen.getByRole('button', { name: /Задания/ }));
    expect(useAppStore.getState().activeZone).toBe('quests');
    const stars = [...document.querySelectorAll<HTMLElement>('.quests-star')];
    expect(stars.map((s) => s.style.getPropertyValue('--i'))).toEqual(stars.map((_, i) => String(i)));
    fireEvent.click(document.querySelector('.quests-close')!);
    expect(useAppStore.getState().activeZone).toBe('home');
  });

  it('the announcement strip begins the chat panel outside home', async () => {
    pageLoad(validSession);
    service({
      'GET /client/bootstrap': {
        json: { announcements: [{ id: 'n2', title: 'Обновление', body: 'б', severity: 'info' }] },
      },
      'GET /servers': { json: [server] },
    });
    render(<App />);
    await waitFor(() => expect(document.querySelector('.home-zone')).not.toBeNull());
    expect(document.querySelector('.client-announcements')).toBeNull();
    expect(document.querySelector('.announcement-dialog h2')?.textContent).toBe('Обновление');
    act(() => useAppStore.getState().setActiveZone('server'));
    expect(document.querySelector('.chat-panel')?.firstElementChild?.className).toBe('client-announcements');
  });
});
