import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialFields, useAppStore } from '../../core/store';
import { deferred, fakeFetch, flush, routes, type Reply } from '../../core/testing/fakeFetch';
import type { User } from '../../core/records';
import { resetLayout, setFontScale, useLayoutStore } from '../../messages/layout/layout';
import { endSession, loadSessions, saveAccount, useSessionsStore } from '../account/account';
import { canChangePassword, digitsOnly, isValidTag } from './AccountSettings';
import {
  applyDocumentPreferences,
  readAccessibility,
  setAccessibility,
  startDocumentPreferences,
  useAccessibilityStore,
} from './preferences';
import { SettingsOverlayConnected } from './SettingsOverlay';

const user: User = {
  id: 'u1',
  username: 'ivan',
  discriminator: '42',
  email: 'ivan@example.test',
  verified: true,
  bio: '',
};

beforeEach(() => {
  useAppStore.setState({ ...initialFields(), session: { accessToken: 't', refreshToken: 'r' }, user });
  useSessionsStore.setState({ sessions: [], sessionsLoading: false, sessionsLoaded: false });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('stored preferences', () => {
  it.each([
    ['nothing stored', {}, { fontScale: 100, density: 'cozy' }],
    ['font scale 105', { zorvant_ui_font_scale: '105' }, { fontScale: 100 }],
    ['font scale abc', { zorvant_ui_font_scale: 'abc' }, { fontScale: 100 }],
    ['font scale 125', { zorvant_ui_font_scale: '125' }, { fontScale: 125 }],
    ['density compact', { zorvant_message_density: 'compact' }, { density: 'compact' }],
    ['density Compact', { zorvant_message_density: 'Compact' }, { density: 'cozy' }],
  ])('%s', (_name, stored, expected) => {
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    resetLayout();
    expect(useLayoutStore.getState()).toMatchObject(expected);
  });

  it.each([
    ['absent', null, false],
    ['"1"', '1', true],
    ['"0"', '0', false],
    ['"true"', 'true', false],
  ])('an accessibility flag stored %s is %s', (_name, stored, on) => {
    for (const key of ['zorvant_a11y_reduced_motion', 'zorvant_a11y_high_contrast', 'zorvant_a11y_low_saturation']) {
      if (stored !== null) localStorage.setItem(key, stored);
    }
    expect(readAccessibility()).toEqual({ reducedMotion: on, highContrast: on, reduceSaturation: on });
  });

  it('writes the four keys at start, applies them, and follows each change', () => {
    localStorage.setItem('zorvant_ui_font_scale', '105');
    resetLayout();
    useAccessibilityStore.setState(readAccessibility());
    const root = document.documentElement;
    const stop = startDocumentPreferences();
    expect(localStorage.getItem('zorvant_ui_font_scale')).toBe('100');
    expect(localStorage.getItem('zorvant_a11y_reduced_motion')).toBe('0');
    expect(localStorage.getItem('zorvant_message_density')).toBeNull();
    expect(root.getAttribute('data-reduced-motion')).toBe('');

    setAccessibility('reducedMotion', true);
    expect(root.getAttribute('data-reduced-motion')).toBe('true');
    expect(localStorage.getItem('zorvant_a11y_reduced_motion')).toBe('1');
    setAccessibility('reducedMotion', false);
    expect(root.hasAttribute('data-reduced-motion')).toBe(true);
    expect(root.getAttribute('data-reduced-motion')).toBe('');
    expect(localStorage.getItem('zorvant_a11y_reduced_motion')).toBe('0');

    setFontScale(125);
    expect(root.style.fontSize).toBe('125%');
    stop();
    setAccessibility('highContrast', true);
    expect(root.getAttribute('data-contrast')).toBe('');
  });

  it('maps every flag to its attribute', () => {
    const root = document.createElement('div');
    applyDocumentPreferences({ reducedMotion: true, highContrast: true, reduceSaturation: true }, 90, root);
    expect([root.dataset.reducedMotion, root.dataset.contrast, root.dataset.saturation, root.style.fontSize]).toEqual([
      'true',
      'high',
      'low',
      '90%',
    ]);
  });
});

describe('account form rules', () => {
  it.each([
    ['12a3', '123'],
    ['٣4', '4'],
    [' 0 0 ', '00'],
    ['abc', ''],
  ])('the tag field keeps %j as %j', (typed, kept) => {
    expect(digitsOnly(typed)).toBe(kept);
  });

  it.each([
    ['', false],
    ['1', true],
    ['1'.repeat(32), true],
    ['1'.repeat(33), false],
  ])('a tag %j is valid: %s', (tag, valid) => {
    expect(isValidTag(tag)).toBe(valid);
  });

  it.each([
    ['', '12345678', false, false],
    ['old', '1234567', false, false],
    ['old', '12345678', false, true],
    ['old', '12345678', true, false],
    [' ', '        ', false, true],
  ])('current %j, new %j, saving %s: the button is enabled %s', (current, next, saving, enabled) => {
    expect(canChangePassword(current, next, saving)).toBe(enabled);
  });
});

function openSection(label: string) {
  fireEvent.click(screen.getByRole('button', { name: label }));
}

describe('SettingsOverlay', () => {
  it('saves the trimmed fields, refuses an empty tag, and keeps typed edits over a push', async () => {
    const { calls } = fakeFetch(
      routes({
        'PATCH /users/@me': (call) => ({ json: { ...user, ...(call.body as object) } }),
        'GET /users/@me/friends': { json: [] },
        'GET /users/@me/friend-requests': { json: [] },
        'GET /users/@me/blocks': { json: [] },
        'GET /users/@me/dms': { json: [] },
        'GET /users/@me/friends/online': { json: [] },
      }),
    );
    render(<SettingsOverlayConnected />);
    const name = screen.getByLabelText('Имя пользователя') as HTMLInputElement;
    const tag = screen.getByLabelText('Ваш ID · тег (цифры, любой длины)') as HTMLInputElement;
    fireEvent.change(name, { target: { value: '   ' } });
    expect((screen.getByRole('button', { name: 'Сохранить' }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.change(name, { target: { value: '  иван петров ' } });
    // A push of the same user's record does not throw the typing away.
    act(() => useAppStore.getState().setUser({ ...user, verified: false }));
    expect(name.value).toBe('  иван петров ');

    fireEvent.change(tag, { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    expect(await screen.findByText('Тег должен состоять только из цифр (от 1 до 32)')).toBeTruthy();
    expect(calls).toHaveLength(0);

    fireEvent.change(tag, { target: { value: '7a7' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    expect(await screen.findByText('Профиль сохранён')).toBeTruthy();
    expect(calls[0].body).toEqual({ username: 'иван петров', discriminator: '77', bio: '' });
    expect(name.value).toBe('иван петров');
    expect(useAppStore.getState().user?.discriminator).toBe('77');

    // Another account's record refills the form even over typing.
    fireEvent.change(name, { target: { value: 'черновик' } });
    act(() => useAppStore.getState().setUser({ ...user, id: 'u2', username: 'vera' }));
    expect(name.value).toBe('vera');
  });

  it('a failed save keeps the typed edits and shows the service message', async () => {
    fakeFetch(routes({ 'PATCH /users/@me': { status: 400, json: { error: { message: 'Имя занято' } } } }));
    render(<SettingsOverlayConnected />);
    const name = screen.getByLabelText('Имя пользователя') as HTMLInputElement;
    fireEvent.change(name, { target: { value: 'ivan2' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    expect(await screen.findByText('Имя занято')).toBeTruthy();
    act(() => useAppStore.getState().setUser({ ...user }));
    expect(name.value).toBe('ivan2');
  });

  it('changes the password as typed and empties the fields', async () => {
    const { calls } = fakeFetch(routes({ 'PATCH /auth/password': { status: 204 } }));
    render(<SettingsOverlayConnected />);
    fireEvent.change(screen.getByLabelText('Текущий пароль'), { target: { value: ' old ' } });
    fireEvent.change(screen.getByLabelText('Новый пароль'), { target: { value: 'new-pass ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сменить пароль' }));
    expect(await screen.findByText('Пароль изменён')).toBeTruthy();
    expect(calls[0].body).toEqual({ current_password: ' old ', new_password: 'new-pass ' });
    expect((screen.getByLabelText('Текущий пароль') as HTMLInputElement).value).toBe('');
  });

  it('the security section loads on opening, marks the own session and never claims none for an unloaded list', async () => {
    const list = deferred<Reply>();
    fakeFetch(
      routes({
        'GET /auth/sessions': () => list.promise,
        'DELETE /auth/sessions/s2': { status: 500 },
      }),
    );
    render(<SettingsOverlayConnected />);
    openSection('Безопасность');
    expect(screen.getByText('Загрузка...')).toBeTruthy();
    expect(screen.queryByText('Активных сессий нет')).toBeNull();
    list.resolve({
      json: [
        { id: 's1', created_at: '2026-01-02T10:00:00Z', expires_at: '2026-02-02T10:00:00Z', current: true },
        { id: 's2', created_at: '2026-01-03T10:00:00Z', expires_at: '2026-02-03T10:00:00Z' },
      ],
    });
    expect(await screen.findByText(/Текущая сессия/)).toBeTruthy();
    expect(document.querySelectorAll('.session-row')).toHaveLength(2);
    expect(document.querySelector('.session-row.is-active')).toBeTruthy();
    // A refused end leaves the row.
    fireEvent.click(screen.getAllByTitle('Завершить сессию')[1]);
    await flush();
    expect(document.querySelectorAll('.session-row')).toHaveLength(2);
  });

  it('says the list is not loaded when the load fails', async () => {
    fakeFetch(routes({ 'GET /auth/sessions': { status: 500 } }));
    render(<SettingsOverlayConnected />);
    openSection('Безопасность');
    expect(await screen.findByText('Список сессий не загружен')).toBeTruthy();
    expect(screen.queryByText('Активных сессий нет')).toBeNull();
  });

  it('the voice section holds the card it is given', () => {
    render(<SettingsOverlayConnected voiceSettings={<p>карточка голоса</p>} />);
    openSection('Голос и видео');
    expect(screen.getByText('карточка голоса')).toBeTruthy();
  });

  it('the backdrop and the close button return to the last base zone; the overlay itself does not', () => {
    useAppStore.getState().setActiveZone('settings');
    render(<SettingsOverlayConnected />);
    fireEvent.click(document.querySelector('.settings-overlay')!);
    expect(useAppStore.getState().activeZone).toBe('settings');
    fireEvent.click(screen.getByTitle('Закрыть настройки'));
    expect(useAppStore.getState().activeZone).toBe(useLayoutStore.getState().lastBaseZone);
  });
});

describe('sessions and saving', () => {
  it('ending a session removes its row only after the service confirms', async () => {
    const done = deferred<Reply>();
    fakeFetch(routes({ 'DELETE /auth/sessions/s1': () => done.promise }));
    useSessionsStore.setState({
      sessions: [{ id: 's1', created_at: '', expires_at: '' }],
      sessionsLoaded: true,
    });
    const end = endSession('s1');
    await flush();
    expect(useSessionsStore.getState().sessions).toHaveLength(1);
    done.resolve({ status: 204 });
    await end;
    expect(useSessionsStore.getState().sessions).toHaveLength(0);
  });

  it('a load that fails keeps the old list and shows the notice', async () => {
    fakeFetch(routes({ 'GET /auth/sessions': { status: 500, json: { error: { message: 'нет' } } } }));
    useSessionsStore.setState({ sessions: [{ id: 'old', created_at: '', expires_at: '' }], sessionsLoaded: true });
    await loadSessions();
    expect(useSessionsStore.getState()).toMatchObject({ sessionsLoading: false, sessions: [{ id: 'old' }] });
  });

  it('a save reloads the active server members; an answer after moving on is dropped', async () => {
    const members = deferred<Reply>();
    const { calls } = fakeFetch(
      routes({
        'PATCH /users/@me': { json: { ...user, username: 'new' } },
        'GET /servers/s1/members': () => members.promise,
        'GET /users/@me/friends': { status: 500 },
        'GET /users/@me/friend-requests': { json: [] },
      }),
    );
    useAppStore.getState().setActiveServerId('s1');
    await saveAccount({ username: 'new' });
    expect(useAppStore.getState().user?.username).toBe('new');
    expect(calls.map((c) => c.path)).toContain('/servers/s1/members');
    useAppStore.getState().setActiveServerId('s2');
    const { useActiveServerStore } = await import('../../servers/activeServer');
    members.resolve({ json: [{ user_id: 'u1' }] });
    await flush();
    expect(useActiveServerStore.getState().serverMembers).toEqual([]);
  });
});
