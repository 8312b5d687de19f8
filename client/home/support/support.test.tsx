import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useNoticeStore } from '../../core/notices';
import { initialFields, useAppStore } from '../../core/store';
import { fakeFetch, routes } from '../../core/testing/fakeFetch';
import type { User } from '../../core/records';
import { SettingsOverlayConnected } from '../settings/SettingsOverlay';
import {
  createTicket,
  loadStoredTicket,
  refreshTicket,
  storedSupportToken,
  SUPPORT_TOKEN_KEY,
  supportThread,
  useSupportStore,
} from './support';

const ivan: User = { id: 'u1', username: 'ivan', discriminator: '42', email: 'ivan@example.test', verified: true };
const thread = (token: string, body = 'Не работает *звук*') => ({
  ticket: { public_token: token, status: 'open', subject: 'Звук' },
  messages: [
    { id: 'm1', author_kind: 'user', body },
    { id: 'm2', author_kind: 'staff', body: 'Проверьте настройки' },
  ],
});

function signIn(user: User) {
  useAppStore.setState({ session: { accessToken: 't', refreshToken: 'r' }, user });
}

beforeEach(() => {
  useAppStore.setState(initialFields());
  useSupportStore.setState({
    supportTicket: null,
    supportCategory: 'general',
    supportSubject: '',
    supportMessage: '',
    supportReply: '',
  });
  useNoticeStore.setState({ notice: null });
  signIn(ivan);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('support tickets', () => {
  it('creates with the trimmed texts, the account name and tag, without a token, and keeps it for this account', async () => {
    const { calls } = fakeFetch(routes({ 'POST /support/tickets': { json: thread('pub-1') } }));
    useSupportStore.setState({ supportCategory: 'billing', supportSubject: '  Звук ', supportMessage: ' текст ' });
    await createTicket();
    expect(calls[0].body).toEqual({
      email: 'ivan@example.test',
      name: 'ivan#42',
      category: 'billing',
      subject: 'Звук',
      message: 'текст',
    });
    expect(calls[0].headers.Authorization).toBeUndefined();
    expect(useSupportStore.getState()).toMatchObject({
      supportSubject: '',
      supportMessage: '',
      supportCategory: 'billing',
    });
    expect(storedSupportToken('u1')).toBe('pub-1');
    expect(storedSupportToken('u2')).toBeNull();
  });

  it("another account on the client neither sees nor reads the first one's ticket", async () => {
    localStorage.setItem(SUPPORT_TOKEN_KEY, JSON.stringify({ u1: 'pub-1' }));
    const { calls } = fakeFetch(routes({ 'GET /support/tickets/pub-1': { json: thread('pub-1') } }));
    await loadStoredTicket('u2');
    signIn({ ...ivan, id: 'u2' });
    await refreshTicket();
    expect(calls).toHaveLength(0);
    expect(useSupportStore.getState().supportTicket).toBeNull();
    await loadStoredTicket('u1');
    expect(calls).toHaveLength(0);
    signIn(ivan);
    await loadStoredTicket('u1');
    expect(useSupportStore.getState().supportTicket?.ticket.public_token).toBe('pub-1');
  });

  it.each([
    ['a plain token of an older build', 'pub-1'],
    ['unreadable JSON', '{'],
    ['a list', '["pub-1"]'],
  ])('treats %s as no stored ticket', (_name, stored) => {
    localStorage.setItem(SUPPORT_TOKEN_KEY, stored);
    expect(storedSupportToken('u1')).toBeNull();
  });

  it('the token goes into the path encoded', async () => {
    localStorage.setItem(SUPPORT_TOKEN_KEY, JSON.stringify({ u1: 'a/b?c' }));
    const { calls } = fakeFetch(routes({ 'GET /support/tickets/a%2Fb%3Fc': { json: thread('a/b?c') } }));
    await refreshTicket();
    expect(calls[0].path).toBe('/support/tickets/a%2Fb%3Fc');
  });

  it('refresh without a thread or a stored token does nothing and shows nothing', async () => {
    const { calls } = fakeFetch(routes({}));
    await refreshTicket();
    expect(calls).toHaveLength(0);
    expect(useNoticeStore.getState().notice).toBeNull();
  });

  it('a stored ticket that cannot be read leaves the form; refresh tries again and shows the failure', async () => {
    localStorage.setItem(SUPPORT_TOKEN_KEY, JSON.stringify({ u1: 'gone' }));
    fakeFetch(routes({}));
    await loadStoredTicket('u1');
    expect(useNoticeStore.getState().notice).toBeNull();
    await refreshTicket();
    expect(useNoticeStore.getState().notice).toBe('нет маршрута GET /support/tickets/gone');
  });

  it.each([
    ['no ticket', {}],
    ['no token', { ticket: { status: 'open' }, messages: [] }],
  ])('an answer with %s is no thread', (_name, answer) => {
    expect(supportThread(answer)).toBeNull();
  });

  it('the card shows the thread as plain text and replies with the trimmed text', async () => {
    const { calls } = fakeFetch(
      routes({
        'POST /support/tickets/pub-1/messages': { json: thread('pub-1') },
      }),
    );
    useSupportStore.setState({ supportTicket: supportThread(thread('pub-1')) });
    render(<SettingsOverlayConnected />);
    fireEvent.click(screen.getByRole('button', { name: 'Поддержка' }));
    expect(screen.getByText('Не работает *звук*')).toBeTruthy();
    expect(document.querySelector('.is-staff')?.textContent).toBe('ПоддержкаПроверьте настройки');
    const send = screen.getByRole('button', { name: 'Отправить' }) as HTMLButtonElement;
    fireEvent.change(screen.getByPlaceholderText('Ответить в обращение'), { target: { value: '   ' } });
    expect(send.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('Ответить в обращение'), { target: { value: ' спасибо ' } });
    fireEvent.click(send);
    await vi.waitFor(() => expect(useSupportStore.getState().supportReply).toBe(''));
    expect(calls[0].body).toEqual({ message: 'спасибо' });
  });

  it('a failed creation keeps the form and shows the fallback', async () => {
    fakeFetch(routes({ 'POST /support/tickets': { status: 500, text: '' } }));
    useSupportStore.setState({ supportSubject: 'Тема', supportMessage: 'Текст' });
    await createTicket();
    expect(useSupportStore.getState()).toMatchObject({ supportSubject: 'Тема', supportMessage: 'Текст' });
    expect(useNoticeStore.getState().notice).toBe('HTTP 500');
  });
});
