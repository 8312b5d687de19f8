import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setNotice, useNoticeStore } from '../../core/notices';
import { initialFields, useAppStore } from '../../core/store';
import type { User, Zone } from '../../core/records';
import { deferred, fakeFetch, routes } from '../../core/testing/fakeFetch';
import { Permission } from '../../servers/roles/permissions';
import {
  messageFromProfile,
  NOT_A_FRIEND,
  openUserProfile,
  profileBlocks,
  readUserNotes,
  setUserNote,
  USER_NOTES_KEY,
  userNote,
  type ProfileFacts,
} from './profile';
import { closeOverlay, openOverlay, overlayNow } from '../../core/overlays';

const notice = () => useNoticeStore.getState().notice;

beforeEach(() => {
  useAppStore.setState({ ...initialFields(), user: { id: 'me', username: 'Олег' } as User });
  useAppStore.getState().setSession({ accessToken: 't', refreshToken: 'r' });
  closeOverlay('userProfile');
  setNotice(null);
});

afterEach(() => vi.unstubAllGlobals());

describe('profileBlocks', () => {
  const base: ProfileFacts = {
    profileId: 'u',
    userId: 'me',
    friendIds: new Set(),
    zone: 'server',
    server: { owner_id: 'boss' },
    isMember: true,
    permissions: 0,
    hasRoles: true,
  };
  const shown = (facts: Partial<ProfileFacts>) => {
    const b = profileBlocks({ ...base, ...facts });
    return [b.actions, b.roles, b.timeout, b.kick, b.ban].map(Number).join('');
  };
  // actions (with the note), roles, timeout, kick, ban
  it.each<[string, Partial<ProfileFacts>, string]>([
    ['a plain member sees only the actions', {}, '10000'],
    ['MUTE_MEMBERS alone gives only the timeout row', { permissions: Permission.MUTE_MEMBERS }, '10100'],
    ['KICK_MEMBERS', { permissions: Permission.KICK_MEMBERS }, '10010'],
    ['BAN_MEMBERS', { permissions: Permission.BAN_MEMBERS }, '10001'],
    ['ADMINISTRATOR grants all three', { permissions: Permission.ADMINISTRATOR }, '10111'],
    ['the owner sees roles and every moderation', { userId: 'boss', permissions: -1 }, '11111'],
    ['the own profile: no actions, no moderation', { profileId: 'me', permissions: -1 }, '00000'],
    [
      'the owner on his own profile still sees the roles',
      { profileId: 'boss', userId: 'boss', permissions: -1 },
      '01000',
    ],
    ["nobody moderates the server's owner", { profileId: 'boss', permissions: -1 }, '10000'],
    [
      'in the home zone nothing of the server shows',
      { zone: 'home' as Zone, userId: 'boss', permissions: -1 },
      '10000',
    ],
    ['a user who is not a member is no target', { isMember: false, permissions: -1 }, '10000'],
    [
      'an owner of a server with no roles sees no role block',
      { userId: 'boss', hasRoles: false, permissions: -1 },
      '10111',
    ],
  ])('%s', (_name, facts, expected) => {
    expect(shown(facts)).toBe(expected);
  });

  it('tells a friend apart', () => {
    expect(profileBlocks({ ...base, friendIds: new Set(['u']) }).friend).toBe(true);
    expect(profileBlocks(base).friend).toBe(false);
  });
});

describe('private notes', () => {
  it('keeps each account its own notes', () => {
    setUserNote('me', 'u', 'знакомый по работе');
    setUserNote('other', 'u', 'сосед');
    expect(userNote('me', 'u')).toBe('знакомый по работе');
    expect(userNote('other', 'u')).toBe('сосед');
    expect(userNote('third', 'u')).toBe('');
  });

  it('stores a note exactly as typed and deletes a blank one', () => {
    setUserNote('me', 'u', '  с пробелами');
    expect(userNote('me', 'u')).toBe('  с пробелами');
    setUserNote('me', 'u', '   ');
    expect(readUserNotes('me')).toEqual({});
  });

  it('reads notes of the old shape as the current account and no other', () => {
    localStorage.setItem(USER_NOTES_KEY, JSON.stringify({ u: 'старая заметка' }));
    expect(userNote('me', 'u')).toBe('старая заметка');
    expect(userNote('other', 'u')).toBe('');
  });

  it.each(['not json', '[1,2]', '"text"', '{"u":5}'])('treats a stored %s as no notes', (stored) => {
    localStorage.setItem(USER_NOTES_KEY, stored);
    expect(readUserNotes('me')).toEqual({});
    setUserNote('me', 'u', 'новая');
    expect(readUserNotes('me')).toEqual({ u: 'новая' });
  });
});

describe('openUserProfile', () => {
  it('shows the profile opened last, whichever answer lands last', async () => {
    const a = deferred<{ json: unknown }>();
    const { calls } = fakeFetch(
      routes({ 'GET /users/a': () => a.promise, 'GET /users/b': { json: { id: 'b', username: 'B' } } }),
    );
    const first = openUserProfile('a');
    await openUserProfile('b');
    a.resolve({ json: { id: 'a', username: 'A' } });
    await first;
    expect(overlayNow('userProfile')?.id).toBe('b');
    expect(calls.every((c) => !c.headers.Authorization && !c.headers.authorization)).toBe(true);
  });

  it('keeps an open dialog and says so when a profile cannot be loaded', async () => {
    openOverlay('userProfile', { id: 'a' } as User);
    fakeFetch(() => ({ status: 404, json: { error: { message: '' } } }));
    await openUserProfile('x');
    expect(overlayNow('userProfile')?.id).toBe('a');
    expect(notice()).toBe('Не удалось открыть профиль');
  });
});

describe('messageFromProfile', () => {
  it.each([
    [
      'a refusal for not a friend',
      { status: 403, json: { error: { message: 'Написать можно только другу' } } },
      NOT_A_FRIEND,
    ],
    [
      'another failure in its own words',
      { status: 500, json: { error: { message: 'Сервис недоступен' } } },
      'Сервис недоступен',
    ],
  ])('%s leaves the dialog open', async (_name, reply, text) => {
    openOverlay('userProfile', { id: 'u' } as User);
    fakeFetch(routes({ 'POST /users/@me/dms': reply }));
    await messageFromProfile('u');
    expect(notice()).toBe(text);
    expect(overlayNow('userProfile')?.id).toBe('u');
  });
});

describe('writing from a profile', () => {
  it('opens the conversation with a friend, closes the dialog and goes home', async () => {
    openOverlay('userProfile', { id: 'u' } as User);
    useAppStore.setState({ activeZone: 'server' });
    fakeFetch(
      routes({
        'POST /users/@me/dms': { json: { id: 'dm1', kind: 'dm', member_ids: ['me', 'u'] } },
        'GET /users/@me/dms/dm1/messages': { json: [] },
      }),
    );
    await messageFromProfile('u');
    expect(overlayNow('userProfile')).toBeUndefined();
    expect(useAppStore.getState().activeZone).toBe('home');
  });
});
