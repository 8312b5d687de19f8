import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialFields, useAppStore } from '../../core/store';
import { deferred, fakeFetch, routes, type Reply } from '../../core/testing/fakeFetch';
import { inviteBaseUrl } from './invites';
import { closeAllOverlays, openOverlay } from '../../core/overlays';
import { openServerProfile, ServerDialogs } from './ServerDialogs';
import type { Server } from '../../core/records';
import { serverDialogs } from '../testing/serverDialogs';

const server = (id: string, name: string, owner_id = 'me'): Server => ({ id, name, owner_id, verified: false });
const dialogs = serverDialogs;
const deleteButton = () => screen.getByRole('button', { name: /Удалить сервер|Удаление/ }) as HTMLButtonElement;
const nameField = () => screen.getByLabelText('Название сервера') as HTMLInputElement;
const clipboard = (writeText: (text: string) => Promise<void>) =>
  vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });

beforeEach(() => {
  useAppStore.setState(initialFields());
  useAppStore.setState({
    session: { accessToken: 't', refreshToken: 'r' },
    user: { id: 'me', username: 'demo', discriminator: '0001' } as never,
    servers: [server('s1', 'Клуб  Книг'), server('s2', 'Другой')],
    activeServerId: 's1',
  });
  closeAllOverlays();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('DeleteServerDialog', () => {
  const open = () => {
    render(<ServerDialogs />);
    act(() => openOverlay('serverDelete', server('s1', 'Клуб  Книг')));
  };

  it.each([
    ['', false],
    ['клуб  книг', false],
    ['КЛУБ  КНИГ', false],
    ['Клуб Книг', false],
    [' Клуб  Книг', false],
    ['Клуб  Книг ', false],
    ['Клуб  Кни', false],
    ['Клуб  Книг', true],
  ])('typing %j enables the button: %s', (typed, enabled) => {
    open();
    fireEvent.change(nameField(), { target: { value: typed } });
    expect(deleteButton().disabled).toBe(!enabled);
  });

  it('deletes the server it was opened for, even after another became active, and closes', async () => {
    const answer = deferred<Reply>();
    const { calls } = fakeFetch(routes({ 'DELETE /servers/s1': () => answer.promise }));
    open();
    expect(nameField().placeholder).toBe('Клуб  Книг');
    act(() => useAppStore.getState().setActiveServerId('s2'));
    fireEvent.change(nameField(), { target: { value: 'Клуб  Книг' } });
    fireEvent.click(deleteButton());
    expect(deleteButton().textContent).toBe('Удаление...');
    expect(deleteButton().disabled).toBe(true);
    await act(async () => answer.resolve({ status: 204 }));
    expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual(['DELETE /servers/s1']);
    expect(useAppStore.getState().servers.map((s) => s.id)).toEqual(['s2']);
    expect(useAppStore.getState().activeServerId).toBe('s2');
    expect(dialogs().deleting).toBeNull();
  });

  it.each([
    [
      'the service message',
      { status: 403, json: { error: { message: 'Удалить сервер может только владелец' } } },
      'Удалить сервер может только владелец',
    ],
    ['the fallback without one', { status: 500, text: '' }, 'HTTP 500'],
  ])('shows %s on failure and enables the button again', async (_, reply, text) => {
    fakeFetch(routes({ 'DELETE /servers/s1': reply }));
    open();
    fireEvent.change(nameField(), { target: { value: 'Клуб  Книг' } });
    fireEvent.click(deleteButton());
    await waitFor(() => expect(screen.getByText(text)).toBeTruthy());
    expect(deleteButton().disabled).toBe(false);
    expect(useAppStore.getState().servers).toHaveLength(2);
  });
});

describe('invite dialogs', () => {
  it('says the link was not copied when the clipboard refuses, and keeps it selectable', async () => {
    clipboard(() => Promise.reject(new DOMException('denied', 'NotAllowedError')));
    render(<ServerDialogs />);
    act(() => openOverlay('serverInvite', { code: 'abc', slug: null, copied: false }));
    expect(screen.queryByText(/Ссылка скопирована/)).toBeNull();
    expect(screen.getByText(/Ссылка не скопирована/)).toBeTruthy();
    const field = screen.getByLabelText('Ссылка-приглашение') as HTMLInputElement;
    expect(field.value).toBe(`${inviteBaseUrl}abc`);
    expect(field.readOnly).toBe(true);
  });

  it('says it was copied when it was, and copies again on request', async () => {
    const written: string[] = [];
    clipboard(async (text) => void written.push(text));
    render(<ServerDialogs />);
    act(() => openOverlay('serverInvite', { code: 'abc', slug: 'club', copied: true }));
    expect(screen.getByText('Ссылка скопирована. Отправьте её тем, кого хотите позвать:')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Скопировать' }));
    await waitFor(() => expect(written).toEqual([`${inviteBaseUrl}club/abc`]));
    fireEvent.click(screen.getByRole('button', { name: 'Готово' }));
    expect(dialogs().invite).toBeNull();
  });

  it.each([
    ['a working clipboard', () => Promise.resolve(), 'Ссылка скопирована'],
    ['a refused one', () => Promise.reject(new Error('denied')), /Ссылка не скопирована/],
  ])('the created dialog reports the copy with %s', async (_, writeText, text) => {
    clipboard(writeText);
    render(<ServerDialogs />);
    act(() => openOverlay('serverCreated', { serverName: 'Клуб', code: 'abc', slug: null }));
    expect(screen.getByRole('dialog', { name: 'Сервер «Клуб» создан' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Скопировать' }));
    await waitFor(() => expect(screen.getByText(text)).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: 'Перейти в #общий' }));
    expect(dialogs().created).toBeNull();
  });
});

describe('the way into deleting', () => {
  it.each([
    ['the owner', 'me', true],
    ['a member', 'someone', false],
  ])('is offered to %s', (_, owner, offered) => {
    useAppStore.setState({ servers: [server('s1', 'Клуб', owner)] });
    render(<ServerDialogs />);
    act(() => openServerProfile());
    expect(screen.queryByRole('button', { name: 'Удалить сервер' }) !== null).toBe(offered);
  });

  it('hands the profile its server to the delete dialog and closes itself', () => {
    render(<ServerDialogs />);
    act(() => openServerProfile());
    act(() => useAppStore.getState().setActiveServerId('s2'));
    fireEvent.click(screen.getByRole('button', { name: 'Удалить сервер' }));
    expect(dialogs()).toMatchObject({ profile: null, deleting: { id: 's1' } });
    expect(screen.getByRole('dialog', { name: 'Удалить сервер' })).toBeTruthy();
  });
});
