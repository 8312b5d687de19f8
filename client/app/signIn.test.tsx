import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { resetClientBootstrap } from '../core/bootstrap';
import { setNotice } from '../core/notices';
import { useLoadStore } from '../core/session/session';
import { initialFields, useAppStore } from '../core/store';
import { emptyAccountRoutes, fakeFetch, routes, type FakeCall, type Reply } from '../core/testing/fakeFetch';

const user = { id: 'u1', username: 'demo', discriminator: '0001', email: 'demo@zorvant.test', verified: true };
const pair = { access_token: 'a1', refresh_token: 'r1' };

function service(extra: Record<string, Reply | ((c: FakeCall) => Reply)>) {
  return fakeFetch(
    routes({
      'GET /client/bootstrap': { json: { announcements: [] } },
      ...emptyAccountRoutes(user),
      ...extra,
    }),
  );
}

const field = (placeholder: string) => screen.getByPlaceholderText(placeholder) as HTMLInputElement;
const type = (placeholder: string, value: string) => fireEvent.change(field(placeholder), { target: { value } });
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const submit = () => fireEvent.submit(document.querySelector('form.auth-panel')!);
const errorLine = () => document.querySelector('.notice.is-error')?.textContent ?? null;
const sent = (calls: FakeCall[], path: string) => calls.filter((c) => c.path === path).map((c) => c.body);

beforeEach(() => {
  useAppStore.setState(initialFields());
  useLoadStore.setState({ loading: false, loadError: null });
  setNotice(null);
  resetClientBootstrap();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('sign-in screen', () => {
  it('shows the service message for a wrong password and keeps the fields', async () => {
    const { calls } = service({
      'POST /auth/login': { status: 401, json: { error: { message: 'Неверный email или пароль' } } },
    });
    render(<App />);
    type('email', 'demo@zorvant.test');
    type('пароль', 'wrong');
    type('2FA или recovery code', '   ');
    submit();
    await waitFor(() => expect(errorLine()).toBe('Неверный email или пароль'));
    expect(sent(calls, '/auth/login')).toEqual([{ email: 'demo@zorvant.test', password: 'wrong' }]);
    expect(field('пароль').value).toBe('wrong');
    expect(useAppStore.getState().session).toBeNull();
  });

  it('signs in with a second factor after the service asks for one, then loads the user', async () => {
    const { calls } = service({
      'POST /auth/login': (c) =>
        (c.body as { totp_code?: string }).totp_code === '123456'
          ? { json: pair }
          : { status: 401, json: { error: { message: 'Нужен код двухфакторной аутентификации' } } },
    });
    render(<App />);
    type('email', 'demo@zorvant.test');
    type('пароль', 'demo-password');
    submit();
    await waitFor(() => expect(errorLine()).toBe('Нужен код двухфакторной аутентификации'));
    type('2FA или recovery code', ' 123456 ');
    submit();
    await waitFor(() => expect(document.querySelector('[data-view=onboarding], .app-shell')).not.toBeNull());
    expect(sent(calls, '/auth/login')[1]).toEqual({
      email: 'demo@zorvant.test',
      password: 'demo-password',
      totp_code: '123456',
    });
    expect(useAppStore.getState().session).toEqual({ accessToken: 'a1', refreshToken: 'r1' });
    expect(JSON.parse(localStorage.getItem('zorvant_session')!)).toEqual({ accessToken: 'a1', refreshToken: 'r1' });
    expect(calls.find((c) => c.path === '/users/@me')?.headers.Authorization).toBe('Bearer a1');
  });

  it('asks for the terms first, then the age, and sends nothing until both are ticked', async () => {
    const { calls } = service({});
    render(<App />);
    press('Регистрация');
    submit();
    await waitFor(() =>
      expect(errorLine()).toBe('Нужно принять пользовательское соглашение, политику приватности и правила сервиса.'),
    );
    fireEvent.click(screen.getByRole('checkbox', { name: /Принимаю/ }));
    submit();
    await waitFor(() => expect(errorLine()).toBe('Сервис доступен с 16 лет — подтвердите возраст.'));
    expect(sent(calls, '/auth/register')).toEqual([]);
  });

  it('registers, confirms the e-mail, resends the code and signs in with the confirmed pair', async () => {
    const { calls } = service({
      'POST /auth/register': { json: { dev_verification_code: '000111' } },
      'POST /auth/email/resend': { json: { dev_code: '000222' } },
      'POST /auth/email/verify': (c) =>
        (c.body as { code: string }).code === '000222'
          ? { json: pair }
          : { status: 400, json: { error: { message: 'Неверный код' } } },
    });
    render(<App />);
    press('Регистрация');
    type('username', 'newbie');
    type('email', 'new@zorvant.test');
    type('пароль', 'secret-pass');
    fireEvent.click(screen.getByRole('checkbox', { name: /Принимаю/ }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Мне исполнилось 16 лет' }));
    press('Создать аккаунт');
    await waitFor(() => expect(screen.getByPlaceholderText('код подтверждения')).toBeTruthy());
    expect(sent(calls, '/auth/register')).toEqual([
      { username: 'newbie', email: 'new@zorvant.test', password: 'secret-pass', accepted_terms: true },
    ]);
    expect(field('email').value).toBe('new@zorvant.test');
    expect(document.body.textContent).not.toContain('000111');
    expect(screen.getByRole('button', { name: 'Регистрация' }).className).toBe('is-active');

    type('код подтверждения', '000111');
    submit();
    await waitFor(() => expect(errorLine()).toBe('Неверный код'));
    press('Отправить код ещё раз');
    await waitFor(() => expect(errorLine()).toBe('Код подтверждения отправлен повторно.'));
    expect(sent(calls, '/auth/email/resend')).toEqual([{ email: 'new@zorvant.test' }]);
    type('код подтверждения', '000222');
    press('Подтвердить');
    await waitFor(() => expect(useAppStore.getState().session?.accessToken).toBe('a1'));
  });

  it('asks for a reset token and sets a new password, then returns to sign-in', async () => {
    const { calls } = service({
      'POST /auth/password/forgot': { json: { dev_reset_token: 'tok-1' } },
      'POST /auth/password/reset': { status: 204 },
    });
    render(<App />);
    type('email', 'demo@zorvant.test');
    type('пароль', 'typed-before');
    press('Восстановить пароль');
    expect(screen.queryByPlaceholderText('пароль')).toBeNull();
    press('Получить token');
    await waitFor(() => expect(screen.getByPlaceholderText('token восстановления')).toBeTruthy());
    expect(sent(calls, '/auth/password/forgot')).toEqual([{ email: 'demo@zorvant.test' }]);
    type('token восстановления', 'tok-1');
    type('новый пароль', 'new-password');
    press('Сменить пароль');
    await waitFor(() => expect(errorLine()).toBe('Пароль обновлен. Войдите с новым паролем.'));
    expect(sent(calls, '/auth/password/reset')).toEqual([{ token: 'tok-1', password: 'new-password' }]);
    expect(field('email').value).toBe('demo@zorvant.test');
    expect(field('пароль').value).toBe('');
    expect(document.querySelector('.segmented .is-active')?.textContent).toBe('Вход');
    expect(document.querySelector('button[type=submit]')?.textContent).toBe('Вход');
  });

  it('shows the request fallback for a failure without a text and keeps the mode', async () => {
    service({ 'POST /auth/password/forgot': { status: 500, json: { error: { message: '' } } } });
    render(<App />);
    press('Восстановить пароль');
    type('email', 'demo@zorvant.test');
    submit();
    await waitFor(() => expect(errorLine()).toBe('Ошибка запроса'));
    expect(screen.getByRole('button', { name: 'Получить token' })).toBeTruthy();
  });

  it('switches the theme from the sign-in screen', async () => {
    service({});
    render(<App />);
    press('Темная тема');
    await act(async () => undefined);
    expect(useAppStore.getState().themeMode).toBe('dark');
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(screen.getByRole('button', { name: 'Темная тема' }).className).toBe('is-active');
  });

  it('links the three documents in new browsing contexts without a referrer', () => {
    service({});
    render(<App />);
    press('Регистрация');
    const links = [...document.querySelectorAll('.auth-terms-check a')] as HTMLAnchorElement[];
    expect(links.map((a) => [a.textContent, a.getAttribute('href'), a.target, a.rel])).toEqual([
      ['соглашение', '/terms.html', '_blank', 'noreferrer'],
      ['политику приватности', '/privacy.html', '_blank', 'noreferrer'],
      ['правила', '/rules.html', '_blank', 'noreferrer'],
    ]);
    expect(links[0].closest('label')?.textContent).toBe('Принимаю соглашение, политику приватности и правила');
  });
});
