import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { installFakeShell, removeFakeShell, type FakeShell } from './test/fakeShell';

let fake: FakeShell;

beforeEach(() => {
  fake = installFakeShell();
});
afterEach(() => removeFakeShell());

describe('outside the shell', () => {
  it('rejects every call instead of throwing, and says it is no shell', async () => {
    removeFakeShell();
    const core = await import('./core');
    const event = await import('./event');
    const windowModule = await import('./window');
    const { isShell } = await import('./global');
    expect(isShell()).toBe(false);
    await expect(core.invoke('list_capture_sources')).rejects.toBe(core.NOT_IN_SHELL);
    await expect(event.listen('deep-link', () => {})).rejects.toBe(core.NOT_IN_SHELL);
    await expect(windowModule.getCurrentWindow().setFullscreen(true)).rejects.toBe(core.NOT_IN_SHELL);
  });
});

describe('the shell test', () => {
  it.each([
    ['no global', undefined, false],
    ['a null global', null, false],
    ['the bridge object', { invoke: () => Promise.resolve(null), listen: () => Promise.resolve(async () => {}) }, true],
  ])('%s', async (_, value, inShell) => {
    removeFakeShell();
    if (value !== undefined) (window as { __ZORVANT_SHELL__?: unknown }).__ZORVANT_SHELL__ = value;
    const core = await import('./core');
    const { isShell } = await import('./global');
    expect(isShell()).toBe(inShell);
    if (!inShell) await expect(core.invoke('plugin:app|version')).rejects.toBe(core.NOT_IN_SHELL);
  });
});

describe('bridge calls', () => {
  it('passes the command and its argument object, and the error text as it comes', async () => {
    const { invoke } = await import('./core');
    const { isShell } = await import('./global');
    expect(isShell()).toBe(true);
    fake.answers.set('set_native_screen_height', () => null);
    await expect(invoke('set_native_screen_height', { height: 720 })).resolves.toBeNull();
    expect(fake.calls).toEqual([{ command: 'set_native_screen_height', args: { height: 720 } }]);
    await expect(invoke('plugin:window|set_fullscreen', { value: true })).rejects.toBe(
      'plugin:window|set_fullscreen not allowed',
    );
  });

  it('turns a synchronous throw of the bridge into a rejection', async () => {
    const { invoke } = await import('./core');
    fake.invoke = () => {
      throw new Error('channel gone');
    };
    await expect(invoke('plugin:app|version')).rejects.toBe('channel gone');
  });
});

// Each page-side call and the framework command it must reach (names must match the permission table).
const commandTable: Array<[string, () => Promise<unknown>, string, Record<string, unknown>]> = [
  ['show', async () => (await import('./window')).showOwnWindow(), 'plugin:window|show', {}],
  ['close', async () => (await import('./window')).closeOwnWindow(), 'plugin:window|close', {}],
  [
    'full screen',
    async () => (await import('./window')).setOwnWindowFullscreen(true),
    'plugin:window|set_fullscreen',
    { value: true },
  ],
  ['version', async () => (await import('./app')).getVersion(), 'plugin:app|version', {}],
  ['restart', async () => (await import('./process')).relaunch(), 'plugin:process|restart', {}],
  ['exit', async () => (await import('./process')).exit(3), 'plugin:process|exit', { code: 3 }],
  ['deep link', async () => (await import('./deepLink')).getCurrent(), 'plugin:deep-link|get_current', {}],
  [
    'permission',
    async () => (await import('./notification')).isPermissionGranted(),
    'plugin:notification|is_permission_granted',
    {},
  ],
  [
    'request',
    async () => (await import('./notification')).requestPermission(),
    'plugin:notification|request_permission',
    {},
  ],
  [
    'what is new window',
    async () =>
      (await import('./webviewWindow')).createWebviewWindow('whatsnew', { url: 'whatsnew.html?version=1', width: 520 }),
    'plugin:webview|create_webview_window',
    { options: { url: 'whatsnew.html?version=1', width: 520, label: 'whatsnew' } },
  ],
];

describe.each(commandTable)('%s', (_name, call, command, args) => {
  it(`calls ${command}`, async () => {
    fake.answers.set(command, () => null);
    await call().catch(() => {});
    expect(fake.calls).toEqual([{ command, args }]);
  });

  it('rejects when the shell refuses', async () => {
    await expect(call()).rejects.toContain(command);
  });
});

describe('answers', () => {
  it.each([
    [['zorvant://invite/abc'], ['zorvant://invite/abc']],
    [null, null],
    [[], null],
    ['zorvant://x', null],
    [[1, 'zorvant://y'], ['zorvant://y']],
  ])('current deep link %j reads as %j', async (answer, expected) => {
    fake.answers.set('plugin:deep-link|get_current', () => answer);
    const { getCurrent } = await import('./deepLink');
    await expect(getCurrent()).resolves.toEqual(expected);
  });

  it.each([
    ['granted', 'granted'],
    ['denied', 'denied'],
    ['prompt', 'default'],
    [null, 'default'],
  ])('permission answer %j reads as %j', async (answer, expected) => {
    fake.answers.set('plugin:notification|request_permission', () => answer);
    const { requestPermission } = await import('./notification');
    await expect(requestPermission()).resolves.toBe(expected);
  });

  it('reads only a true answer as granted', async () => {
    const { isPermissionGranted } = await import('./notification');
    fake.answers.set('plugin:notification|is_permission_granted', () => 'true');
    await expect(isPermissionGranted()).resolves.toBe(false);
    fake.answers.set('plugin:notification|is_permission_granted', () => true);
    await expect(isPermissionGranted()).resolves.toBe(true);
  });
});

describe('notifications', () => {
  it('sends title and body and swallows a refusal', async () => {
    const { sendNotification } = await import('./notification');
    sendNotification({ title: 'Сообщение', body: '<b>hi</b>' });
    sendNotification('Только заголовок');
    await Promise.resolve();
    expect(fake.calls).toEqual([
      { command: 'plugin:notification|notify', args: { options: { title: 'Сообщение', body: '<b>hi</b>' } } },
      { command: 'plugin:notification|notify', args: { options: { title: 'Только заголовок', body: '' } } },
    ]);
  });
});

describe('events', () => {
  it('delivers payloads to subscribers until they unsubscribe', async () => {
    const { subscribeEvent, ShellEvents } = await import('./event');
    const seen: unknown[] = [];
    const stop = await subscribeEvent(ShellEvents.presenceStatus, (p) => seen.push(p));
    fake.emit(ShellEvents.presenceStatus, 'dnd');
    fake.emit(ShellEvents.windowClosing, null);
    await stop();
    fake.emit(ShellEvents.presenceStatus, 'online');
    expect(seen).toEqual(['dnd']);
    expect(fake.listeners(ShellEvents.presenceStatus)).toBe(0);
  });

  it('once hears one delivery and then ends its subscription', async () => {
    const { once } = await import('./event');
    const seen: unknown[] = [];
    await once('deep-link', (e) => seen.push(e.payload));
    fake.emit('deep-link', 'zorvant://a');
    fake.emit('deep-link', 'zorvant://b');
    expect(seen).toEqual(['zorvant://a']);
    expect(fake.listeners('deep-link')).toBe(0);
  });

  it('new deep-link addresses reach the handler as a list of texts', async () => {
    const { onOpenUrl } = await import('./deepLink');
    const seen: string[][] = [];
    await onOpenUrl((urls) => seen.push(urls));
    fake.emit('deep-link://new-url', ['zorvant://invite/abc']);
    fake.emit('deep-link://new-url', 'not a list');
    expect(seen).toEqual([['zorvant://invite/abc']]);
  });
});
