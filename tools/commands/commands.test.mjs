// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { bridgeCalls, clientProgram } from './callSites.mjs';
import { OUTPUT_FILE, generateCommands, renderCommands, shapeType } from './generate.mjs';
import { ROOT, parseShape, parseTable, readCommandTable } from './table.mjs';

const commands = readCommandTable();

describe('the command table', () => {
  it.each([
    ['no commands object', {}, 'needs a commands object'],
    ['a name with a space', { commands: { 'open external': { windows: 'any', args: {} } } }, 'bad command name'],
    ['a plugin name without its module', { commands: { 'plugin:|show': { windows: [], args: {} } } }, 'bad command'],
    ['a program command with labels', { commands: { x: { windows: ['main'], args: {} } } }, 'windows "any"'],
    ['a framework command for any window', { commands: { 'plugin:a|b': { windows: 'any', args: {} } } }, 'labels'],
    ['a label named twice', { commands: { 'plugin:a|b': { windows: ['main', 'main'], args: {} } } }, 'twice'],
    ['no args', { commands: { x: { windows: 'any' } } }, 'x: expected an object of keys'],
    ['an unknown type', { commands: { x: { windows: 'any', args: { id: 'int' } } } }, 'x.id: unknown type "int"'],
    ['a nested unknown type', { commands: { x: { windows: 'any', args: { o: { a: 'u8' } } } } }, 'x.o.a: unknown type'],
    ['a key that is not a name', { commands: { x: { windows: 'any', args: { 'a-b': 'string' } } } }, 'bad key'],
    ['a list for a shape', { commands: { x: { windows: 'any', args: ['url'] } } }, 'expected an object of keys'],
  ])('refuses %s', (_, table, message) => {
    expect(() => parseTable(table)).toThrow(message);
  });

  it('reads optional keys and nested shapes', () => {
    expect(parseShape({ options: { title: 'string', 'body?': 'string' }, 'code?': 'i32' }, 'x')).toEqual([
      {
        key: 'options',
        optional: false,
        type: [
          { key: 'title', optional: false, type: 'string' },
          { key: 'body', optional: true, type: 'string' },
        ],
      },
      { key: 'code', optional: true, type: 'i32' },
    ]);
  });
});

describe('the typed calls', () => {
  it.each([
    [{}, 'Record<string, never>'],
    [{ id: 'u32', 'audio?': 'boolean' }, '{ id: number; audio?: boolean; }'],
    [{ options: { label: 'string', 'width?': 'number' } }, '{ options: { label: string; width?: number; }; }'],
  ])('writes %j as %s', (shape, type) => {
    expect(shapeType(parseShape(shape, 'x'))).toBe(type);
  });

  it('leaves the arguments out only where every key may be, and says which windows may call', () => {
    const text = renderCommands(
      parseTable({
        commands: {
          stop: { windows: 'any', args: {} },
          go: { windows: 'any', args: { id: 'u32' } },
          'plugin:process|exit': { windows: ['main', 'whatsnew'], args: { 'code?': 'i32' } },
          'plugin:window|set_fullscreen': { windows: [], args: { value: 'boolean' } },
        },
      }),
    );
    expect(text).toContain(`  /** Any window at the app origin. */
  <T = unknown>(command: 'stop', args?: BridgeCommandArgs['stop']): Promise<T>;
  /** Any window at the app origin. */
  <T = unknown>(command: 'go', args: BridgeCommandArgs['go']): Promise<T>;
  /** Windows: main, whatsnew. */
  <T = unknown>(command: 'plugin:process|exit', args?: BridgeCommandArgs['plugin:process|exit']): Promise<T>;
  /** No window is granted it: the call is refused. */
  <T = unknown>(command: 'plugin:window|set_fullscreen', args: BridgeCommandArgs['plugin:window|set_fullscreen']): Promise<T>;`);
  });

  it('are current: client/framework/commands.ts is what `node tools/commands/generate.mjs` writes', async () => {
    expect(readFileSync(OUTPUT_FILE, 'utf8')).toBe(await generateCommands(commands));
  });
});

describe("the page's calls", () => {
  const fixture = (i) => join(ROOT, 'client', 'framework', `call-fixture-${i}.ts`);
  // A call, written as a page would, and what the check says of it (nothing: it agrees with the table).
  const CASES = [
    ['agrees', `invoke('open_external', { url: 'https://x' });`, []],
    ['leaves out arguments that may be', `invoke('plugin:process|exit'); invoke('stop_native_screen_share');`, []],
    ['names a command through a constant', `const name = 'open_external'; invoke(name, { url: 'u' });`, []],
    ['misses a key', `invoke('mark_capture_window', {});`, ['mark_capture_window: key `id` is missing']],
    ['gives no arguments where keys are needed', `invoke('open_external');`, ['open_external: key `url` is missing']],
    [
      'passes an extra key through a spread',
      `const a = { url: 'u', extra: 1 }; invoke('open_external', { ...a });`,
      ["open_external: key `extra` is not the table's"],
    ],
    [
      'passes a key of another type through a variable',
      `const height = '720'; invoke('set_native_screen_height', { height });`,
      ['set_native_screen_height.height: string, the table gives u32'],
    ],
    [
      'misses a nested key',
      `invoke('plugin:notification|notify', { options: { body: 'b' } });`,
      ['plugin:notification|notify.options: key `title` is missing'],
    ],
    [
      'may leave out a key that the table requires',
      `const o: { url?: string } = {}; invoke('open_external', o);`,
      ['open_external: key `url` may be left out, the table requires it'],
    ],
    [
      'calls through the dynamic import',
      `void import('./core').then(({ invoke: call }) => call('unmark_capture_window', { id: true }));`,
      ['unmark_capture_window.id: boolean, the table gives u32'],
    ],
    ['calls a command the table lacks', `invoke('open_externals', { url: 'u' });`, ['not in the command table']],
    [
      'picks one of two names',
      `const n = Math.random() ? 'plugin:window|show' : 'plugin:window|close'; invoke(n);`,
      ['the command is not one literal name'],
    ],
    [
      "calls the shell's global",
      `void window.__ZORVANT_SHELL__?.invoke('open_external', { url: 'u' });`,
      ["calls the shell's untyped global; use invoke of framework/core"],
    ],
  ];
  let found;

  beforeAll(() => {
    const files = Object.fromEntries(
      CASES.map(([, body], i) => [fixture(i), `import { invoke } from './core';\n${body}\nexport {};\n`]),
    );
    const program = clientProgram(files, { only: true });
    found = bridgeCalls(program, commands, Object.keys(files));
  }, 60000);

  it.each(CASES.map((c, i) => [...c, i]))('finds it when a call %s', (_, __, faults, i) => {
    const calls = found.filter((c) => c.at.startsWith(`client/framework/call-fixture-${i}.ts:`));
    expect(calls.length).toBeGreaterThan(0);
    expect(calls.flatMap((c) => c.faults)).toEqual(faults.map((f) => expect.stringContaining(f)));
  });

  it('agree with the table, each a literal command name with its keys and their types', () => {
    const calls = bridgeCalls(clientProgram(), commands);
    expect(calls.filter((c) => c.faults.length)).toEqual([]);
    // The check sees the page's three ways to call: at once, after a dynamic import, in its then().
    const at = (command) => calls.filter((c) => c.command === command).map((c) => c.at.replace(/:\d+$/, ''));
    expect(at('start_native_screen_share')).toEqual(['client/voice/screen/nativeShare.ts']);
    expect(at('list_running_processes')).toEqual(['client/core/presence/games.ts']);
    expect(at('stop_native_screen_share')).toContain('client/shell/shellEvents.ts');
  }, 60000);
});
