import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setNotice, useNoticeStore } from '../../core/notices';
import { initialFields, useAppStore } from '../../core/store';
import type { User } from '../../core/records';
import { deferred, fakeFetch, routes } from '../../core/testing/fakeFetch';
import { useActiveServerStore } from '../activeServer';
import { auditTime } from './ModerationDialogs';
import {
  armModeration,
  banMemberById,
  kickMemberById,
  openBans,
  resolveUserNameFrom,
  timeoutMemberById,
  unbanMemberById,
  useModerationStore,
} from './moderation';
import { closeAllOverlays, closeOverlay, openOverlay, overlayNow } from '../../core/overlays';

const me = { id: 'me', username: 'Олег' } as User;
const notice = () => useNoticeStore.getState().notice;
const members = () => useActiveServerStore.getState().serverMembers.map((m) => m.user_id);

beforeEach(() => {
  useAppStore.setState({ ...initialFields(), user: me, activeServerId: 's1', activeZone: 'server' });
  useAppStore.getState().setSession({ accessToken: 't', refreshToken: 'r' });
  useActiveServerStore.setState({ serverMembers: [{ user_id: 'u1' }, { user_id: 'u2' }] });
  useModerationStore.setState({ pending: null, bans: [], bansServerId: null });
  closeAllOverlays();
  closeOverlay('userProfile');
  setNotice(null);
});

afterEach(() => vi.unstubAllGlobals());

describe('resolveUserNameFrom', () => {
  const sources = {
    user: { id: 'me', username: 'Олег' },
    members: [
      { user_id: 'me', nickname: 'Босс', username: 'Олег' },
      { user_id: 'n', nickname: 'Ника', username: 'nika' },
      { user_id: 'p', nickname: '', username: 'pavel' },
    ],
    bans: [{ user_id: 'b', username: 'banned', discriminator: '0002' }],
  };
  it.each([
    ['no id', null, '—'],
    ['the own id takes the username, not the nickname', 'me', 'Олег'],
    ['a member with a nickname', 'n', 'Ника'],
    ['a member with an empty nickname', 'p', 'pavel'],
    ['a banned user', 'b', 'banned'],
    ['anyone else: the first 8 characters', 'abcdefghijkl', 'abcdefgh…'],
    ['a short id is shown whole', 'abc', 'abc…'],
  ])('%s', (_name, id, name) => {
    expect(resolveUserNameFrom(id, sources)).toBe(name);
  });

  it('calls the own account "вы" without a username', () => {
    expect(resolveUserNameFrom('me', { ...sources, user: { id: 'me', username: '' } })).toBe('вы');
  });
});

describe('kick and ban', () => {
  it.each([
    ['kick', kickMemberById, 'DELETE /servers/s1/members/u1', 'Участник исключён с сервера'],
    ['ban', banMemberById, 'PUT /servers/s1/bans/u1', 'Участник забанен'],
  ] as const)('a %s removes the member, disarms, closes the profile and says so', async (_n, run, route, text) => {
    const { calls } = fakeFetch(routes({ [route]: { status: 204 } }));
    armModeration(_n, 'u1');
    openOverlay('userProfile', { id: 'u1' } as User);
    await run('u1');
    expect(members()).toEqual(['u2']);
    expect(useModerationStore.getState().pending).toBeNull();
    expect(overlayNow('userProfile')).toBeUndefined();
    expect(notice()).toBe(text);
    if (_n === 'ban') expect(calls[0].rawBody).toBe('{}');
  });

  it.each([
    ['kick', kickMemberById, 'Не удалось исключить участника'],
    ['ban', banMemberById, 'Не удалось забанить участника'],
  ] as const)('a failed %s keeps the member and disarms', async (type, run, fallback) => {
    fakeFetch(() => ({ status: 500, json: { error: { message: '' } } }));
    armModeration(type, 'u1');
    await run('u1');
    expect(members()).toEqual(['u1', 'u2']);
    expect(useModerationStore.getState().pending).toBeNull();
    expect(notice()).toBe(fallback);
  });

  it('shows the service refusal in its own words', async () => {
    fakeFetch(() => ({ status: 403, json: { error: { message: 'Нет права' } } }));
    await kickMemberById('u1');
    expect(notice()).toBe('Нет права');
  });

  it('leaves the list of a server switched to meanwhile alone', async () => {
    const answer = deferred<{ status: number }>();
    fakeFetch(() => answer.promise);
    const kick = kickMemberById('u1');
    useAppStore.setState({ activeServerId: 's2' });
    useActiveServerStore.setState({ serverMembers: [{ user_id: 'u1' }] });
    answer.resolve({ status: 204 });
    await kick;
    expect(members()).toEqual(['u1']);
  });
});

describe('timeout', () => {
  it.each([
    [300, 'Тайм-аут выдан'],
    [0, 'Тайм-аут снят'],
  ])('%i seconds sends only timeout_seconds and says %s', async (seconds, text) => {
    const { calls } = fakeFetch(routes({ 'PATCH /servers/s1/members/u1/timeout': { status: 204 } }));
    await timeoutMemberById('u1', seconds);
    expect(calls[0].body).toEqual({ timeout_seconds: seconds });
    expect(notice()).toBe(text);
  });
});

describe('bans', () => {
  const ban = { user_id: 'b1', username: 'banned', discriminator: '0002' };

  it('a failed load leaves the dialog closed', async () => {
    fakeFetch(() => ({ status: 500, json: { error: { message: '' } } }));
    await openBans();
    expect(overlayNow('bans')).toBeUndefined();
    expect(notice()).toBe('Не удалось загрузить список банов');
  });

  it('unban acts on the server whose list is shown, even after a switch', async () => {
    const { calls } = fakeFetch(
      routes({ 'GET /servers/s1/bans': { json: [ban] }, 'DELETE /servers/s1/bans/b1': { status: 204 } }),
    );
    await openBans();
    expect(overlayNow('bans')).toBe(true);
    expect(useModerationStore.getState()).toMatchObject({ bans: [ban] });
    useAppStore.setState({ activeServerId: 's2' });
    await unbanMemberById('b1');
    expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual(['GET /servers/s1/bans', 'DELETE /servers/s1/bans/b1']);
    expect(useModerationStore.getState().bans).toEqual([]);
    expect(notice()).toBe('Бан снят');
  });
});

describe('auditTime', () => {
  it('shows a dash for an unreadable time', () => {
    expect(auditTime('not a date')).toBe('—');
    expect(auditTime('2026-01-02T10:20:00Z')).toMatch(/^\d\d\.\d\d/);
  });
});
