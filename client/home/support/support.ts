/**
 * The support ticket: the thread in view, the new-ticket and reply texts, and the ticket's public
 * token. The token is kept per signed-in account, so another account on this client never reads it.
 */
import { useEffect } from 'react';
import { declareStore } from '../../core/declareStore';
import { api, errorText } from '../../core/api';
import { setNotice } from '../../core/notices';
import { readStorage, writeStorage } from '../../core/storage';
import { useAppStore } from '../../core/store';

export const SUPPORT_TOKEN_KEY = 'zorvant_support_public_token';

export const supportCategories = [
  { value: 'general', label: 'Общий вопрос' },
  { value: 'account', label: 'Аккаунт' },
  { value: 'billing', label: 'Платежи' },
  { value: 'moderation', label: 'Модерация' },
  { value: 'security', label: 'Безопасность' },
  { value: 'legal', label: 'Юридическое' },
] as const;

export type SupportCategory = (typeof supportCategories)[number]['value'];

export interface SupportMessage {
  id: string;
  author_kind: string;
  body: string;
}

export interface SupportThread {
  ticket: { public_token: string; status: string; subject: string };
  messages: SupportMessage[];
}

interface SupportState {
  supportTicket: SupportThread | null;
  supportCategory: SupportCategory;
  supportSubject: string;
  supportMessage: string;
  supportReply: string;
}

const emptySupport = (): SupportState => ({
  supportTicket: null,
  supportCategory: 'general',
  supportSubject: '',
  supportMessage: '',
  supportReply: '',
});

export const useSupportStore = declareStore<SupportState>('support', {
  signOut: 'reset',
  sample: { supportSubject: 'Вход', supportMessage: 'не могу войти', supportReply: 'ответ' },
})(emptySupport);

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** The service's thread as the card reads it; an answer without a ticket token is none. */
export function supportThread(answer: unknown): SupportThread | null {
  if (!answer || typeof answer !== 'object') return null;
  const { ticket, messages } = answer as { ticket?: Record<string, unknown>; messages?: unknown };
  const token = text(ticket?.public_token);
  if (!token) return null;
  return {
    ticket: { public_token: token, status: text(ticket?.status), subject: text(ticket?.subject) },
    messages: (Array.isArray(messages) ? messages : [])
      .filter((m): m is Record<string, unknown> => !!m && typeof m === 'object')
      .map((m) => ({ id: text(m.id), author_kind: text(m.author_kind), body: text(m.body) })),
  };
}

/** The stored map of user id to public token; a value of any other shape counts as empty. */
function storedTokens(): Record<string, string> {
  try {
    const parsed: unknown = JSON.parse(readStorage(SUPPORT_TOKEN_KEY) ?? '');
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    return Object.fromEntries(
      Object.entries(parsed as Record<string, unknown>).filter((e): e is [string, string] => typeof e[1] === 'string'),
    );
  } catch {
    return {};
  }
}

export function storedSupportToken(userId: string | null | undefined): string | null {
  if (!userId) return null;
  const tokens = storedTokens();
  return Object.prototype.hasOwnProperty.call(tokens, userId) ? tokens[userId] : null;
}

function storeSupportToken(userId: string, token: string): void {
  writeStorage(SUPPORT_TOKEN_KEY, JSON.stringify({ ...storedTokens(), [userId]: token }));
}

const currentUserId = () => useAppStore.getState().user?.id ?? null;

/** Sets the thread unless the account changed while the request ran. */
function showThread(userId: string | null, answer: unknown): boolean {
  if (currentUserId() !== userId) return false;
  const thread = supportThread(answer);
  if (!thread) throw new Error('');
  useSupportStore.setState({ supportTicket: thread });
  return true;
}

/** At start and for each account that signs in: its stored ticket, silently. */
export async function loadStoredTicket(userId: string): Promise<void> {
  if (currentUserId() !== userId) return;
  const token = storedSupportToken(userId);
  if (!token) return;
  try {
    showThread(userId, await api.readSupportTicket(token));
  } catch {
    // the new-ticket form stays
  }
}

export async function createTicket(): Promise<void> {
  const user = useAppStore.getState().user;
  const { supportCategory, supportSubject, supportMessage } = useSupportStore.getState();
  const subject = supportSubject.trim();
  const message = supportMessage.trim();
  if (!user || !subject || !message) return;
  setNotice(null);
  try {
    const answer = await api.createSupportTicket({
      email: user.email,
      name: `${user.username}#${user.discriminator}`,
      category: supportCategory,
      subject,
      message,
    });
    const thread = supportThread(answer);
    if (!thread) throw new Error('');
    storeSupportToken(user.id, thread.ticket.public_token);
    if (currentUserId() !== user.id) return;
    useSupportStore.setState({ supportTicket: thread, supportSubject: '', supportMessage: '' });
  } catch (error) {
    if (currentUserId() === user.id) setNotice(errorText(error, 'Не удалось создать обращение'));
  }
}

export async function replyToTicket(): Promise<void> {
  const { supportTicket, supportReply } = useSupportStore.getState();
  const reply = supportReply.trim();
  if (!supportTicket || !reply) return;
  const userId = currentUserId();
  setNotice(null);
  try {
    if (showThread(userId, await api.sendSupportMessage(supportTicket.ticket.public_token, reply))) {
      useSupportStore.setState({ supportReply: '' });
    }
  } catch (error) {
    if (currentUserId() === userId) setNotice(errorText(error, 'Не удалось отправить сообщение в поддержку'));
  }
}

export async function refreshTicket(): Promise<void> {
  const userId = currentUserId();
  const token = useSupportStore.getState().supportTicket?.ticket.public_token ?? storedSupportToken(userId);
  if (!token) return;
  try {
    showThread(userId, await api.readSupportTicket(token));
  } catch (error) {
    if (currentUserId() === userId) setNotice(errorText(error, 'Не удалось обновить обращение'));
  }
}

/** The root view's start-up read, once per signed-in account. */
export function useStoredSupportTicket(): void {
  const userId = useAppStore((s) => s.user?.id ?? null);
  useEffect(() => {
    if (userId) void loadStoredTicket(userId);
  }, [userId]);
}
