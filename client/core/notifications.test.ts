import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  cycleChannelNotificationMode,
  cycleServerNotificationMode,
  ensureNotificationPermission,
  isChannelMuted,
  isMuted,
  isSilent,
  muteLabel,
  muteMenuItems,
  MUTES_KEY,
  notificationModeFor,
  notificationRules,
  notifyOnMessage,
  planMessageNotification,
  readNotificationRules,
  resetNotificationPermissionForTests,
  sendDesktopNotification,
  setGlobalNotificationMode,
  setMute,
  setNotificationEnvironment,
  startNotificationRules,
  stripSilent,
  type NotificationEnvironment,
  type NotificationRulesState,
  type RuleMessage,
} from './notifications';
import { playSound } from './sounds';
import { noteChannels, setUnreadChannels, useUnreadStore } from './realtime/unread';
import type { Channel } from './records';

vi.mock('./sounds', () => ({ playSound: vi.fn() }));

const setActiveChannelId = vi.fn();
const env = (over: Partial<NotificationEnvironment> = {}): NotificationEnvironment => ({
  user: { id: 'U-ME', username: 'Mira' },
  presenceStatus: 'online',
  channels: [
    { id: 'c1', server_id: 's1', name: 'общий' },
    { id: 'c2', server_id: 's1', name: 'random' },
  ],
  myRoleIds: ['R1'],
  activeServerId: 's1',
  activeChannelId: 'c1',
  setActiveChannelId,
  ...over,
});
const rules = (over: Partial<NotificationRulesState> = {}): NotificationRulesState => ({
  notificationMode: 'mentions',
  serverNotificationOverrides: {},
  channelNotificationOverrides: {},
  mutes: {},
  suppressMassMentions: true,
  ...over,
});
const m = (content: string, over: Partial<RuleMessage> = {}): RuleMessage => ({
  author_id: 'u2',
  channel_id: 'c1',
  content,
  attachments: [],
  ...over,
});

const NOW = new Date(2026, 0, 5, 10, 0).getTime();

// The rules live for the page; every test starts from what an empty storage gives.
beforeEach(() => notificationRules.setState(readNotificationRules(Date.now()), true));

describe('planMessageNotification', () => {
  type Case = [
    string,
    RuleMessage,
    Partial<NotificationEnvironment>,
    Partial<NotificationRulesState>,
    null | Record<string, string>,
  ];
  const cases: Case[] = [
    ['own message', m('<@u-me>', { author_id: 'U-ME' }), {}, { notificationMode: 'all' }, null],
    ['dnd, even a direct mention', m('<@u-me>'), { presenceStatus: 'dnd' }, {}, null],
    ['idle still notifies', m('<@U-ME> hi'), { presenceStatus: 'idle' }, {}, { sound: 'mention' }],
    ['offline still notifies', m('hi @mira'), { presenceStatus: 'offline' }, {}, { sound: 'mention' }],
    ['silent in capitals', m('@SILENT <@u-me>'), {}, {}, null],
    [
      'silent word followed by a letter is not silent',
      m('@silentx'),
      {},
      { notificationMode: 'all' },
      { sound: 'message' },
    ],
    ['@everyone with suppression on', m('@everyone hi'), {}, {}, null],
    ['@here with suppression off', m('@here hi'), {}, { suppressMassMentions: false }, { sound: 'mention' }],
    ['plain message under mentions', m('hello'), {}, {}, null],
    [
      'plain message under all',
      m('hello'),
      {},
      { notificationMode: 'all' },
      { sound: 'message', title: '#общий', body: 'hello', tag: 'zorvant:c1' },
    ],
    ['role mention of an own role', m('<@&r1> go'), {}, {}, { sound: 'mention' }],
    ['role mention of a foreign role', m('<@&r2> go'), {}, {}, null],
    ['longer name starting with the own name', m('@miranda'), {}, {}, { sound: 'mention' }],
    [
      'none override on the channel',
      m('<@u-me>'),
      {},
      { notificationMode: 'all', channelNotificationOverrides: { c1: 'none' } },
      null,
    ],
    [
      'all override on the server',
      m('hello'),
      {},
      { serverNotificationOverrides: { s1: 'all' } },
      { sound: 'message' },
    ],
    ['muted channel', m('<@u-me>'), {}, { mutes: { c1: 0 } }, null],
    ['muted server of a listed channel', m('<@u-me>', { channel_id: 'c2' }), {}, { mutes: { s1: NOW + 1 } }, null],
    [
      'channel of another server: own mute and override only, generic title',
      m('<@u-me>', { channel_id: 'c9' }),
      { channels: [] },
      { mutes: { s1: 0 }, serverNotificationOverrides: { s1: 'none' } },
      { sound: 'mention', title: 'Новое сообщение', tag: 'zorvant:c9' },
    ],
    ['expired mute', m('<@u-me>'), {}, { mutes: { c1: NOW } }, { sound: 'mention' }],
    [
      'empty content with attachments',
      m('', { attachments: [{}, {}] }),
      {},
      { notificationMode: 'all' },
      { body: 'Прислал вложение' },
    ],
    ['empty content without attachments', m(''), {}, { notificationMode: 'all' }, { body: 'Новое сообщение' }],
    ['141 characters', m('я'.repeat(141)), {}, { notificationMode: 'all' }, { body: 'я'.repeat(140) }],
    ['no user loaded yet', m('@everyone'), { user: null }, { notificationMode: 'all' }, null],
  ];

  it.each(cases)('%s', (_name, message, envOver, rulesOver, expected) => {
    const plan = planMessageNotification(message, env(envOver), rules(rulesOver), NOW);
    if (expected === null) expect(plan).toBeNull();
    else expect(plan).toMatchObject(expected);
  });
});

describe('silent prefix', () => {
  it.each([
    ['@silent hi', true, 'hi'],
    ['@Silent\t\nhi there', true, 'hi there'],
    ['@silenthi', false, '@silenthi'],
    [' @silent hi', false, ' @silent hi'],
    ['@silent', false, '@silent'],
  ])('%j', (text, silent, stripped) => {
    expect(isSilent(text)).toBe(silent);
    expect(stripSilent(text)).toBe(stripped);
  });
});

describe('rules state', () => {
  let stop = () => {};
  beforeEach(() => {
    vi.useFakeTimers({ now: NOW });
    setNotificationEnvironment(() => env());
  });
  afterEach(() => {
    stop();
    setNotificationEnvironment(null);
    vi.useRealTimers();
  });

  it('drops invalid and expired entries at start and writes the clean values back', () => {
    localStorage.setItem('zorvant_notification_mode', 'loud');
    localStorage.setItem('zorvant_channel_notification_overrides', JSON.stringify({ c1: 'none', c2: 'some' }));
    localStorage.setItem(MUTES_KEY, JSON.stringify({ a: 0, b: NOW - 1, c: 'x', d: NOW + 5 }));
    localStorage.setItem('zorvant_suppress_mass_mentions', 'nope');
    stop = startNotificationRules();
    expect(notificationRules.getState()).toEqual(
      rules({ channelNotificationOverrides: { c1: 'none' }, mutes: { a: 0, d: NOW + 5 } }),
    );
    expect(localStorage.getItem('zorvant_notification_mode')).toBe('mentions');
    expect(JSON.parse(localStorage.getItem(MUTES_KEY)!)).toEqual({ a: 0, d: NOW + 5 });
    expect(localStorage.getItem('zorvant_suppress_mass_mentions')).toBe('true');
  });

  it('labels a 24-hour mute by the time only, lifts it at its end and prunes it within a minute', () => {
    stop = startNotificationRules();
    setMute('c1', 86_400_000);
    expect(muteLabel('c1')).toBe('до 10:00');
    expect(isChannelMuted('c1')).toBe(true);
    vi.setSystemTime(NOW + 86_400_000);
    expect(isMuted('c1')).toBe(false);
    expect(muteLabel('c1')).toBeNull();
    vi.advanceTimersByTime(60_000);
    expect(notificationRules.getState().mutes).toEqual({});
    expect(localStorage.getItem(MUTES_KEY)).toBe('{}');
  });

  it('leaves the map alone when the prune finds nothing', () => {
    stop = startNotificationRules();
    setMute('s1', 0);
    const before = notificationRules.getState().mutes;
    vi.advanceTimersByTime(120_000);
    expect(notificationRules.getState().mutes).toBe(before);
  });

  it('mutes a channel through its server only for channels of the active list', () => {
    stop = startNotificationRules();
    setMute('s1', 0);
    expect(isChannelMuted('c2')).toBe(true);
    expect(isChannelMuted('c9')).toBe(false);
    expect(muteLabel('c2')).toBeNull();
  });

  it('offers the six presets, or the one lifting item for a muted id', () => {
    stop = startNotificationRules();
    expect(muteMenuItems('c1').map((i) => i.label)).toEqual([
      'На 15 минут',
      'На 1 час',
      'На 3 часа',
      'На 8 часов',
      'На 24 часа',
      'До включения',
    ]);
    muteMenuItems('c1')[5].run();
    const items = muteMenuItems('c1');
    expect(items.map((i) => [i.label, i.icon])).toEqual([['Снять заглушение (до включения)', 'bell']]);
    items[0].run();
    expect(isMuted('c1')).toBe(false);
  });

  it('cycles a channel from the inherited mode and keeps the override', () => {
    stop = startNotificationRules();
    const seen: string[] = [];
    for (let i = 0; i < 3; i += 1) {
      cycleChannelNotificationMode();
      seen.push(notificationModeFor('c1'));
    }
    expect(seen).toEqual(['none', 'all', 'mentions']);
    expect(JSON.parse(localStorage.getItem('zorvant_channel_notification_overrides')!)).toEqual({ c1: 'mentions' });
    expect(readNotificationRules(NOW).channelNotificationOverrides).toEqual({ c1: 'mentions' });
  });

  it('cycles the active server from the global mode, and nothing without one', () => {
    stop = startNotificationRules();
    cycleServerNotificationMode();
    expect(notificationRules.getState().serverNotificationOverrides).toEqual({ s1: 'none' });
    expect(notificationModeFor('c2')).toBe('none');
    setNotificationEnvironment(() => env({ activeServerId: null, activeChannelId: null }));
    cycleServerNotificationMode();
    cycleChannelNotificationMode();
    expect(notificationRules.getState().serverNotificationOverrides).toEqual({ s1: 'none' });
    expect(notificationRules.getState().channelNotificationOverrides).toEqual({});
  });
});

describe('permission and desktop notifications', () => {
  class FakeNotification {
    static permission: NotificationPermission = 'default';
    static requestPermission = vi.fn(async () => 'granted' as NotificationPermission);
    static shown: FakeNotification[] = [];
    onclick: (() => void) | null = null;
    close = vi.fn();
    constructor(
      readonly title: string,
      readonly options: NotificationOptions,
    ) {
      FakeNotification.shown.push(this);
    }
  }
  const invoke = vi.fn();

  beforeEach(() => {
    resetNotificationPermissionForTests();
    FakeNotification.permission = 'default';
    FakeNotification.requestPermission.mockClear();
    FakeNotification.shown = [];
    invoke.mockReset();
    vi.stubGlobal('Notification', FakeNotification);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    delete window.__ZORVANT_SHELL__;
    setNotificationEnvironment(null);
  });
  const inShell = () => (window.__ZORVANT_SHELL__ = { invoke, listen: vi.fn() });

  it('asks the shell once: query, then request; later calls get the cached answer', async () => {
    inShell();
    invoke.mockImplementation(async (cmd: string) => (cmd.endsWith('is_permission_granted') ? false : 'granted'));
    expect(await ensureNotificationPermission()).toBe(true);
    expect(await ensureNotificationPermission()).toBe(true);
    expect(invoke.mock.calls.map((c) => c[0])).toEqual([
      'plugin:notification|is_permission_granted',
      'plugin:notification|request_permission',
    ]);
  });

  it('answers no while the first request still waits, and no on a failing shell', async () => {
    inShell();
    let answer: (v: unknown) => void = () => {};
    const pending = new Promise((r) => (answer = r));
    invoke.mockImplementationOnce(() => pending);
    const first = ensureNotificationPermission();
    expect(await ensureNotificationPermission()).toBe(false);
    answer(true);
    expect(await first).toBe(true);

    resetNotificationPermissionForTests();
    invoke.mockRejectedValue(new Error('denied by the permission set'));
    expect(await ensureNotificationPermission()).toBe(false);
  });

  it.each([
    ['granted', true, 0],
    ['denied', false, 0],
    ['default', true, 1],
  ] as const)('in a browser with permission %s answers %s, asking %d times', async (perm, yes, asks) => {
    FakeNotification.permission = perm;
    expect(await ensureNotificationPermission()).toBe(yes);
    expect(FakeNotification.requestPermission).toHaveBeenCalledTimes(asks);
  });

  it('answers no in a browser without notifications', async () => {
    vi.stubGlobal('Notification', undefined);
    expect(await ensureNotificationPermission()).toBe(false);
  });

  it('sends title and body only through the shell', async () => {
    inShell();
    invoke.mockResolvedValue(true);
    await sendDesktopNotification({ title: 't', body: 'a < b & c', tag: 'zorvant:c1', onClick: () => {} });
    expect(invoke).toHaveBeenLastCalledWith('plugin:notification|notify', {
      options: { title: 't', body: 'a < b & c' },
    });
  });

  it('shows a tagged browser notification whose click focuses, acts and closes', async () => {
    FakeNotification.permission = 'granted';
    const onClick = vi.fn();
    const focus = vi.spyOn(window, 'focus').mockImplementation(() => {});
    await sendDesktopNotification({ title: 't', body: 'b', tag: 'zorvant:c1', onClick });
    const [shown] = FakeNotification.shown;
    expect(shown.options).toEqual({ body: 'b', tag: 'zorvant:c1' });
    shown.onclick!();
    expect([focus.mock.calls.length, onClick.mock.calls.length, shown.close.mock.calls.length]).toEqual([1, 1, 1]);
  });

  it('plays the sound even where notifications are refused', async () => {
    FakeNotification.permission = 'denied';
    setNotificationEnvironment(() => env());
    await notifyOnMessage(m('<@u-me>'));
    expect(playSound).toHaveBeenCalledWith('mention');
    expect(FakeNotification.shown).toHaveLength(0);
  });

  it("opens the message's channel on a click and clears its unread mark", async () => {
    FakeNotification.permission = 'granted';
    vi.spyOn(window, 'focus').mockImplementation(() => {});
    noteChannels([
      { id: 'c2', server_id: 's1' },
      { id: 'c5', server_id: 's1' },
    ] as Channel[]);
    setUnreadChannels(['c2', 'c5']);
    setNotificationEnvironment(() => env({ activeChannelId: 'c5' }));
    await notifyOnMessage(m('<@u-me>', { channel_id: 'c2' }));
    FakeNotification.shown[0].onclick!();
    expect(setActiveChannelId).toHaveBeenCalledWith('c2');
    expect(useUnreadStore.getState().unreadChannels).toEqual(['c5']);
  });

  it('asks for permission when a mode other than none is chosen', async () => {
    setGlobalNotificationMode('none');
    expect(FakeNotification.requestPermission).not.toHaveBeenCalled();
    setGlobalNotificationMode('all');
    expect(FakeNotification.requestPermission).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem('zorvant_notification_mode')).toBe('all');
  });
});

describe('the environment read from the stores', () => {
  it("takes the user's role ids from its own entry in the active server's members", async () => {
    const { useAppStore } = await import('./store');
    const { useActiveServerStore } = await import('../servers/activeServer');
    const { readNotificationEnvironment } = await import('./notifications');
    useAppStore.setState({ user: { id: 'me', username: 'mira' } as never, activeServerId: 's1' });
    useActiveServerStore.setState({
      channels: [],
      serverMembers: [
        { user_id: 'u2', role_ids: ['r9'] },
        { user_id: 'me', role_ids: ['r1'] },
      ],
    });
    expect(readNotificationEnvironment()).toMatchObject({
      user: { id: 'me' },
      myRoleIds: ['r1'],
      activeServerId: 's1',
    });
  });
});
