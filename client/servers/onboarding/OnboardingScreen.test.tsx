import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { setNotice, useNoticeStore } from '../../core/notices';
import { initialFields, useAppStore } from '../../core/store';
import type { User } from '../../core/records';
import { deferred } from '../../core/testing/fakeFetch';
import { enterHomeFromOnboarding, readOnboardingSkipped, showsOnboarding, useOnboardingStore } from './onboarding';
import { OnboardingScreen, type OnboardingScreenProps } from './OnboardingScreen';

afterEach(cleanup);

function renderScreen(overrides: Partial<OnboardingScreenProps> = {}) {
  const props: OnboardingScreenProps = {
    label: 'demo#0001',
    themeMode: 'dark',
    setThemeMode: vi.fn(),
    onCreate: vi.fn(async () => undefined),
    onJoin: vi.fn(async () => undefined),
    onEnterHome: vi.fn(),
    onSignOut: vi.fn(),
    notice: null,
    ...overrides,
  };
  render(<WithNotice {...props} />);
  return { props };
}

/** The screen with the store's notice unless the test gives one, as the app passes it. */
function WithNotice(props: OnboardingScreenProps) {
  const notice = useNoticeStore((s) => s.notice);
  return <OnboardingScreen {...props} notice={props.notice ?? notice} />;
}

const action = (title: string) => screen.getByRole('button', { name: new RegExp(`^${title}`) });
const submitButton = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('OnboardingScreen', () => {
  beforeEach(() => setNotice(null));

  it('creates from the picked template with the trimmed name', async () => {
    const { props } = renderScreen();
    fireEvent.click(action('Создать сервер'));
    expect(screen.getByRole('dialog', { name: 'Выберите шаблон' })).toBeTruthy();
    expect(
      screen
        .getAllByRole('button', { name: /./ })
        .filter((b) => b.dataset.template)
        .map((b) => b.dataset.template),
    ).toEqual(['gaming', 'study', 'team', 'blank']);
    fireEvent.click(screen.getByRole('button', { name: /^Команда проекта/ }));
    const field = screen.getByLabelText('Название сервера') as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect(field.maxLength).toBe(64);
    expect(field.placeholder).toBe('Например: Команда Зорванта');
    expect(submitButton('Создать').disabled).toBe(true);
    fireEvent.change(field, { target: { value: '   ' } });
    expect(submitButton('Создать').disabled).toBe(true);
    fireEvent.change(field, { target: { value: '  Ракета  ' } });
    fireEvent.click(submitButton('Создать'));
    await waitFor(() => expect(props.onCreate).toHaveBeenCalledWith('Ракета', 'team'));
  });

  it('joins with the trimmed text and offers the short host in the placeholder', async () => {
    const { props } = renderScreen();
    fireEvent.click(action('Вступить по приглашению'));
    const field = screen.getByLabelText('Код или ссылка приглашения') as HTMLInputElement;
    expect(field.placeholder).toBe('zrv.gg/abc123 или abc123');
    fireEvent.change(field, { target: { value: ' https://zrv.gg/abc ' } });
    fireEvent.click(submitButton('Вступить'));
    await waitFor(() => expect(props.onJoin).toHaveBeenCalledWith('https://zrv.gg/abc'));
  });

  it('shows a failure as the notice and keeps the step open, busy only while the call runs', async () => {
    const answer = deferred();
    renderScreen({ onJoin: () => answer.promise });
    fireEvent.click(action('Вступить по приглашению'));
    fireEvent.change(screen.getByLabelText('Код или ссылка приглашения'), { target: { value: 'a/b' } });
    fireEvent.click(submitButton('Вступить'));
    expect(submitButton('Вход...').disabled).toBe(true);
    await act(async () => answer.reject(new ApiError('Неверный код приглашения', 0)));
    expect(useNoticeStore.getState().notice).toBe('Неверный код приглашения');
    expect(screen.getByRole('dialog', { name: 'Вступить по приглашению' }).textContent).toContain(
      'Неверный код приглашения',
    );
    expect(submitButton('Вступить').disabled).toBe(false);
  });

  it.each([
    ['the backdrop', () => fireEvent.click(document.querySelector('.welcome-dialog-backdrop')!)],
    ['the close button', () => fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }))],
  ])('returns to the three actions with %s, its fields empty again', (_, close) => {
    renderScreen();
    fireEvent.click(action('Вступить по приглашению'));
    fireEvent.change(screen.getByLabelText('Код или ссылка приглашения'), { target: { value: 'abc' } });
    close();
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(action('Вступить по приглашению'));
    expect((screen.getByLabelText('Код или ссылка приглашения') as HTMLInputElement).value).toBe('');
  });

  it.each([['Перейти в личные сообщения'], ['Пропустить — сервер можно создать позже']])('%s goes home', (title) => {
    const { props } = renderScreen();
    fireEvent.click(action(title));
    expect(props.onEnterHome).toHaveBeenCalledTimes(1);
  });

  it('carries the label, the notice line, the theme switch and sign-out', () => {
    const { props } = renderScreen({ notice: 'Сбой сети' });
    expect(screen.getByText('demo#0001')).toBeTruthy();
    expect(document.querySelector('.notice.is-error')?.textContent).toBe('Сбой сети');
    fireEvent.click(screen.getByRole('button', { name: 'Светлая тема' }));
    expect(props.setThemeMode).toHaveBeenCalledWith('light');
    fireEvent.click(screen.getByRole('button', { name: 'Выйти' }));
    expect(props.onSignOut).toHaveBeenCalled();
  });
});

describe('showsOnboarding', () => {
  const user = { id: 'u' } as User;
  const server = { id: 's', name: 's', owner_id: 'u', verified: false };
  it.each([
    ['a loaded user without servers', { user, servers: [], activeZone: 'server' as const }, false, true],
    ['no user yet', { user: null, servers: [], activeZone: 'server' as const }, false, false],
    ['a user with a server', { user, servers: [server], activeZone: 'server' as const }, false, false],
    ['the home zone', { user, servers: [], activeZone: 'home' as const }, false, false],
    ['a skipped onboarding', { user, servers: [], activeZone: 'server' as const }, true, false],
  ])('%s: %s', (_, state, skipped, shown) => {
    expect(showsOnboarding(state, skipped)).toBe(shown);
  });
});

describe('the onboarding flag', () => {
  beforeEach(() => useAppStore.setState(initialFields()));

  it.each([
    ['1', true],
    ['true', false],
    ['0', false],
  ])('reads %j as skipped: %s', (stored, skipped) => {
    localStorage.setItem('zorvant_onboarding_skipped', stored);
    expect(readOnboardingSkipped()).toBe(skipped);
  });

  it('going home stores it, keeps it in memory and sets the zone', () => {
    useOnboardingStore.setState({ skipped: false });
    enterHomeFromOnboarding();
    expect(localStorage.getItem('zorvant_onboarding_skipped')).toBe('1');
    expect(useOnboardingStore.getState().skipped).toBe(true);
    expect(useAppStore.getState().activeZone).toBe('home');
  });
});
