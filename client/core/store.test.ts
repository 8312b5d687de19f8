import { describe, expect, it, vi } from 'vitest';
import {
  isPresenceStatus,
  loadClampedNumber,
  loadMutes,
  loadNotificationMode,
  loadNotificationOverrides,
  loadStringList,
} from './storage';
import { applyTheme, initialFields, readStoredSession, useAppStore } from './store';

const KEY = 'zorvant_test_key';
const stored = (value: string | null) => {
  if (value !== null) localStorage.setItem(KEY, value);
};

describe('stored-preference loaders', () => {
  it.each([
    [null, []],
    ['', []],
    ['not json', []],
    ['{"a":"b"}', []],
    ['"text"', []],
    ['["a", 1, null, "b", {"c":1}]', ['a', 'b']],
  ])('loadStringList of %j', (value, expected) => {
    stored(value);
    expect(loadStringList(KEY)).toEqual(expected);
  });

  it.each([
    [null, 30],
    ['', 30],
    ['   ', 30],
    ['3', 15],
    ['120', 60],
    [' 42 ', 42],
    ['abc', 30],
    ['Infinity', 30],
    ['NaN', 30],
    ['1e1', 15],
  ])('loadClampedNumber of %j (fallback 30, 15..60)', (value, expected) => {
    stored(value);
    expect(loadClampedNumber(KEY, 30, 15, 60)).toBe(expected);
  });

  it.each([
    [null, 'mentions'],
    ['all', 'all'],
    ['none', 'none'],
    ['ALL', 'mentions'],
    ['"all"', 'mentions'],
  ] as const)('loadNotificationMode of %j', (value, expected) => {
    stored(value);
    expect(loadNotificationMode(KEY, 'mentions')).toBe(expected);
  });

  it.each([
    [null, {}],
    ['broken', {}],
    ['["all"]', {}],
    ['{"s1":"all","s2":"loud","s3":"none","s4":1,"s5":"mentions"}', { s1: 'all', s3: 'none', s5: 'mentions' }],
  ])('loadNotificationOverrides of %j', (value, expected) => {
    stored(value);
    expect(loadNotificationOverrides(KEY)).toEqual(expected);
  });

  it('loadMutes keeps "until turned on" and future ends, drops the rest', () => {
    stored(JSON.stringify({ forever: 0, later: 2_000, past: 500, now: 1_000, text: '3000', none: null }));
    expect(loadMutes(KEY, 1_000)).toEqual({ forever: 0, later: 2_000 });
    localStorage.setItem(KEY, '[1,2]');
    expect(loadMutes(KEY, 1_000)).toEqual({});
    localStorage.setItem(KEY, '{');
    expect(loadMutes(KEY, 1_000)).toEqual({});
  });

  it.each([
    ['online', true],
    ['idle', true],
    ['dnd', true],
    ['offline', true],
    ['Online', false],
    ['invisible', false],
    [null, false],
    [1, false],
  ])('isPresenceStatus(%j)', (value, expected) => {
    expect(isPresenceStatus(value)).toBe(expected);
  });
});

describe('stored session', () => {
  const valid = { accessToken: 'a1', refreshToken: 'r1' };

  it.each([
    ['{}', '{}'],
    ['42', '42'],
    ['null', 'null'],
    ['empty strings', JSON.stringify({ accessToken: '', refreshToken: '' })],
    ['an empty refresh token', JSON.stringify({ accessToken: 'a', refreshToken: '' })],
    ['numbers', JSON.stringify({ accessToken: 1, refreshToken: 2 })],
    ['text that is not JSON', '{oops'],
  ])('counts %s as no session and leaves the text where it is', (_name, text) => {
    localStorage.setItem('zorvant_session', text);
    expect(readStoredSession()).toBeNull();
    expect(localStorage.getItem('zorvant_session')).toBe(text);
  });

  it('reads a valid session and keeps only the two tokens', () => {
    localStorage.setItem('zorvant_session', JSON.stringify({ ...valid, extra: 1 }));
    expect(readStoredSession()).toEqual(valid);
    expect(JSON.parse(localStorage.getItem('zorvant_session')!)).toEqual(valid);
  });

  it('moves a session found only in session storage to local storage, once', () => {
    sessionStorage.setItem('zorvant_session', JSON.stringify(valid));
    expect(readStoredSession()).toEqual(valid);
    expect(sessionStorage.getItem('zorvant_session')).toBeNull();
    expect(JSON.parse(localStorage.getItem('zorvant_session')!)).toEqual(valid);
    expect(readStoredSession()).toEqual(valid);
  });

  it('prefers local storage and leaves session storage alone then', () => {
    localStorage.setItem('zorvant_session', JSON.stringify(valid));
    sessionStorage.setItem('zorvant_session', JSON.stringify({ accessToken: 'x', refreshToken: 'y' }));
    expect(readStoredSession()).toEqual(valid);
    expect(sessionStorage.getItem('zorvant_session')).not.toBeNull();
  });

  it('does not move an unusable session out of session storage', () => {
    sessionStorage.setItem('zorvant_session', '{}');
    expect(readStoredSession()).toBeNull();
    expect(sessionStorage.getItem('zorvant_session')).toBe('{}');
    expect(localStorage.getItem('zorvant_session')).toBeNull();
  });
});

describe('initial fields', () => {
  it.each([
    ['zorvant_theme', 'Dark', 'themeMode', 'light'],
    ['zorvant_theme', 'dark', 'themeMode', 'dark'],
    ['zorvant_presence_status', 'busy', 'presenceStatus', 'online'],
    ['zorvant_presence_status', 'dnd', 'presenceStatus', 'dnd'],
    ['zorvant_activity_mode', 'coding', 'activityMode', 'playing'],
    ['zorvant_activity_mode', 'watching', 'activityMode', 'watching'],
    ['zorvant_activity_text', 'x'.repeat(70), 'activityText', 'x'.repeat(64)],
    ['zorvant_active_server_id', 'gone-server', 'activeServerId', 'gone-server'],
  ] as const)('%s = %j gives %s %j', (key, value, field, expected) => {
    localStorage.setItem(key, value);
    expect(initialFields()[field]).toBe(expected);
  });

  it.each([
    ['app:', false, null],
    ['app:', true, { accessToken: 'a1', refreshToken: 'r1' }],
    ['http:', false, { accessToken: 'a1', refreshToken: 'r1' }],
  ] as const)('on %s with the shell global %s reads the stored session as %j', (protocol, bridged, expected) => {
    const text = JSON.stringify({ accessToken: 'a1', refreshToken: 'r1' });
    localStorage.setItem('zorvant_session', text);
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, protocol });
    if (bridged) window.__ZORVANT_SHELL__ = { invoke: vi.fn(), listen: vi.fn() } as never;
    try {
      expect(initialFields().session).toEqual(expected);
      // A passing document neither takes the session nor touches what is stored.
      expect(localStorage.getItem('zorvant_session')).toBe(text);
    } finally {
      delete window.__ZORVANT_SHELL__;
      vi.restoreAllMocks();
    }
  });

  it('starts with the defaults on a first start', () => {
    expect(initialFields()).toMatchObject({
      session: null,
      themeMode: 'light',
      presenceStatus: 'online',
      activityMode: 'playing',
      activityText: '',
      activeServerId: null,
      activeChannelId: null,
      activeZone: 'server',
      voiceFocusOpen: false,
    });
  });
});

describe('setters', () => {
  const store = () => useAppStore.getState();

  it('writes the session and removes it for none', () => {
    store().setSession({ accessToken: 'a', refreshToken: 'r' });
    expect(localStorage.getItem('zorvant_session')).toBe('{"accessToken":"a","refreshToken":"r"}');
    store().setSession(null);
    expect(localStorage.getItem('zorvant_session')).toBeNull();
    expect(store().session).toBeNull();
  });

  it('cuts the activity text and removes the key for blank text', () => {
    store().setActivityText('y'.repeat(70));
    expect(store().activityText).toBe('y'.repeat(64));
    expect(localStorage.getItem('zorvant_activity_text')).toBe('y'.repeat(64));
    store().setActivityText('   ');
    expect(store().activityText).toBe('   ');
    expect(localStorage.getItem('zorvant_activity_text')).toBeNull();
  });

  it.each([
    ['setActiveServerId', 'zorvant_active_server_id'],
    ['setActiveChannelId', 'zorvant_active_channel_id'],
  ] as const)('%s stores a non-empty id and removes the key for none or empty', (setter, key) => {
    store()[setter]('id1');
    expect(localStorage.getItem(key)).toBe('id1');
    store()[setter](null);
    expect(localStorage.getItem(key)).toBeNull();
    store()[setter]('id2');
    store()[setter]('');
    expect(localStorage.getItem(key)).toBeNull();
  });

  it('tells subscribers also when the value is unchanged, after the storage write', () => {
    const seen: (string | null)[] = [];
    const stop = useAppStore.subscribe(() => seen.push(localStorage.getItem('zorvant_theme')));
    store().setThemeMode('dark');
    store().setThemeMode('dark');
    stop();
    expect(seen).toEqual(['dark', 'dark']);
  });

  it('survives a storage that refuses writes', () => {
    const spy = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => store().setThemeMode('light')).not.toThrow();
    expect(store().themeMode).toBe('light');
    spy.mockRestore();
  });
});

it('applyTheme sets the theme attribute and the colour scheme', () => {
  applyTheme('dark');
  expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  expect(document.documentElement.style.colorScheme).toBe('dark');
});
