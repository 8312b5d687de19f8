// @vitest-environment node
// The page shim in a page of its own (jsdom), with a stand-in of Qt's channel in place of
// qwebchannel.js: what it installs where, what it sends the endpoint, and how answers and events
// come back.
import { readFileSync } from 'node:fs';
import { JSDOM, VirtualConsole } from 'jsdom';
import { describe, expect, it } from 'vitest';
import { readCommandTable } from '../../tools/commands/table.mjs';

const SHIM = readFileSync(new URL('./bridge_shim.js', import.meta.url), 'utf8');
const ORIGIN = 'https://app.test';
const GLOBAL = '__ZORVANT_SHELL__';

/** The shim as the bridge fills it in, the stand-in channel on the line of qwebchannel.js. */
const filled = SHIM.replaceAll('%ORIGIN%', ORIGIN)
  .replaceAll('%GLOBAL%', GLOBAL)
  .replace('// %QWEBCHANNEL%', 'var QWebChannel = window.TestChannel;');

function signal() {
  const handlers = [];
  return { connect: (handler) => handlers.push(handler), emit: (...args) => handlers.forEach((h) => h(...args)) };
}

/** Qt's side as the shim sees it: the transport, the channel and the endpoint object, recording. */
function installQt(window) {
  const qt = { log: [], channels: [], errors: [] };
  qt.endpoint = {
    settled: signal(),
    event: signal(),
    invoke: (id, command, body, binary) => qt.log.push({ id, command, body, binary }),
    documentStarted: () => qt.log.push('started'),
  };
  window.qt = { webChannelTransport: {} };
  window.TestChannel = function (transport, ready) {
    this.transport = transport;
    this.execCallbacks = {};
    this.handled = [];
    this.handleResponse = (message) => this.handled.push(message.id);
    this.ready = () => ready({ objects: { zorvantBridge: qt.endpoint } });
    qt.channels.push(this);
  };
  return qt;
}

/** A page at `url` with the shim run in it; `ready` has the channel come up at once. */
function page({ url = `${ORIGIN}/index.html`, ready = true, before } = {}) {
  const virtualConsole = new VirtualConsole();
  const dom = new JSDOM('<!doctype html><body></body>', { url, runScripts: 'outside-only', virtualConsole });
  const qt = installQt(dom.window);
  virtualConsole.on('error', (e) => qt.errors.push(String(e)));
  before?.(dom.window);
  dom.window.eval(filled);
  if (ready) qt.channels[0]?.ready();
  return { window: dom.window, qt, shell: dom.window[GLOBAL], calls: () => qt.log.filter((e) => e !== 'started') };
}

describe('where the shim installs', () => {
  it('defines one frozen global that the page can neither replace nor list, and nothing else', () => {
    const virtualConsole = new VirtualConsole();
    const dom = new JSDOM('', { url: `${ORIGIN}/`, runScripts: 'outside-only', virtualConsole });
    installQt(dom.window);
    const before = new Set(Object.getOwnPropertyNames(dom.window));
    dom.window.eval(filled);
    const added = Object.getOwnPropertyNames(dom.window).filter((name) => !before.has(name));
    expect(added).toEqual([GLOBAL]);
    const descriptor = Object.getOwnPropertyDescriptor(dom.window, GLOBAL);
    expect(descriptor).toMatchObject({ writable: false, configurable: false, enumerable: false });
    expect(Object.isFrozen(descriptor.value)).toBe(true);
    expect(Object.keys(descriptor.value).sort()).toEqual(['invoke', 'listen']);
    dom.window.eval(`window.${GLOBAL} = null;`);
    expect(dom.window[GLOBAL]).toBe(descriptor.value);
  });

  it.each([
    ['a page of another origin', { url: 'https://evil.test/' }],
    ['an origin that merely starts like the app', { url: `${ORIGIN}.evil.test/` }],
    ['a page that has the global already', { before: (w) => (w[GLOBAL] = 'theirs') }],
    ['a page without Qt', { before: (w) => delete w.qt }],
    ['a page without the transport', { before: (w) => (w.qt = {}) }],
  ])('leaves %s alone', (_, options) => {
    const { window, qt } = page(options);
    expect(qt.channels).toHaveLength(0);
    expect(window[GLOBAL] === undefined || window[GLOBAL] === 'theirs').toBe(true);
  });

  it('leaves a frame inside the page alone, even one at the origin it is filled in for', () => {
    const { window } = page();
    const frame = window.document.createElement('iframe');
    window.document.body.appendChild(frame);
    const inner = frame.contentWindow;
    const qt = installQt(inner);
    inner.eval(filled.replaceAll(`'${ORIGIN}'`, `'${inner.location.origin}'`));
    expect(qt.channels).toHaveLength(0);
    expect(inner[GLOBAL]).toBeUndefined();
  });
});

describe('calls', () => {
  it('say the document started before its first call, and go out in order once the channel is up', async () => {
    const { shell, qt } = page({ ready: false });
    void shell.invoke('first', { n: 1 });
    void shell.invoke('second');
    expect(qt.log).toEqual([]);
    qt.channels[0].ready();
    expect(qt.log.map((e) => e.command ?? e)).toEqual(['started', 'first', 'second']);
  });

  it.each([
    ['no arguments', () => undefined, '{}', false],
    ['an object', () => ({ a: [1, 'б'] }), '{"a":[1,"б"]}', false],
    ['null', () => null, 'null', false],
    ['a text', () => 'x', '"x"', false],
    ['what JSON writes as nothing', () => () => 1, 'null', false],
    ['bytes', (w) => w.eval('new Uint8Array([1, 2])'), 'null', true],
    ['a buffer', (w) => w.eval('new ArrayBuffer(2)'), 'null', true],
  ])('carry %s as the endpoint takes it', (_, args, body, binary) => {
    const { window, shell, calls } = page();
    void shell.invoke(7, args(window));
    expect(calls()).toEqual([{ id: expect.any(String), command: '7', body, binary }]);
  });

  it.each([
    ['a big integer', (w) => w.eval('({ n: 1n })'), /BigInt/],
    ['a circle', (w) => w.eval('(() => { const a = {}; a.a = a; return a; })()'), /circular/i],
  ])('reject %s that JSON cannot write, sending nothing', async (_, args, text) => {
    const { window, shell, calls } = page();
    await expect(shell.invoke('x', args(window))).rejects.toMatch(text);
    expect(calls()).toEqual([]);
  });

  it('settle once each, with the answer parsed where it is JSON', async () => {
    const { shell, qt, calls } = page();
    const answers = ['a', 'b', 'c'].map((c) => shell.invoke(c));
    const [a, b, c] = calls().map((e) => e.id);
    qt.endpoint.settled.emit('another:1', true, '1');
    qt.endpoint.settled.emit(a, true, '{"v":[1]}');
    qt.endpoint.settled.emit(a, false, '"late"');
    qt.endpoint.settled.emit(b, false, '"command b not allowed"');
    qt.endpoint.settled.emit(c, true, 'not json');
    await expect(answers[0]).resolves.toEqual({ v: [1] });
    await expect(answers[1]).rejects.toBe('command b not allowed');
    await expect(answers[2]).resolves.toBe('not json');
  });

  it("number each call apart, under the document's own prefix", () => {
    const one = page();
    const two = page();
    for (const p of [one, two]) for (let i = 0; i < 3; i++) void p.shell.invoke('x');
    const ids = [...one.calls(), ...two.calls()].map((e) => e.id);
    expect(new Set(ids).size).toBe(6);
    const prefixes = ids.map((id) => id.slice(0, id.lastIndexOf(':')));
    expect(new Set(prefixes.slice(0, 3)).size).toBe(1);
    expect(prefixes[0]).not.toBe(prefixes[3]);
  });

  it("pass on only the channel's answers to its own requests, numbered apart from an earlier document's", () => {
    const { qt } = page();
    const [channel] = qt.channels;
    expect(channel.execId).toBeGreaterThanOrEqual(1);
    expect(channel.execId).toBeLessThanOrEqual(0x40000000);
    channel.execCallbacks[5] = () => {};
    for (const message of [{ id: 4 }, { id: 5 }, null]) channel.handleResponse(message);
    expect(channel.handled).toEqual([5]);
  });
});

describe('events', () => {
  const answer = (qt, call, ok = true) => qt.endpoint.settled.emit(call.id, ok, 'null');

  it('subscribe once per name and end the subscription with the last handler', async () => {
    const { shell, qt, calls } = page();
    const heard = [];
    const first = shell.listen('zorvant://x', (e) => heard.push(['first', e]));
    answer(qt, calls()[0]);
    const stopFirst = await first;
    const stopSecond = await shell.listen('zorvant://x', (e) => heard.push(['second', e]));
    qt.endpoint.event.emit('zorvant://x', '{"a":1}');
    qt.endpoint.event.emit('zorvant://y', '{}');
    qt.endpoint.event.emit('zorvant://x', 'not json');
    expect(heard).toEqual([
      ['first', { event: 'zorvant://x', payload: { a: 1 } }],
      ['second', { event: 'zorvant://x', payload: { a: 1 } }],
      ['first', { event: 'zorvant://x', payload: null }],
      ['second', { event: 'zorvant://x', payload: null }],
    ]);
    await expect(stopFirst()).resolves.toBeNull();
    const last = stopSecond();
    answer(qt, calls()[1]);
    await last;
    await expect(stopSecond()).resolves.toBeNull();
    expect(calls().map((e) => [e.command, JSON.parse(e.body)])).toEqual([
      ['plugin:event|listen', { event: 'zorvant://x' }],
      ['plugin:event|unlisten', { event: 'zorvant://x' }],
    ]);
  });

  it('reach a handler only once its subscription is answered, and a refused one holds none', async () => {
    const { shell, qt, calls } = page();
    const heard = [];
    const refused = shell.listen('e', (e) => heard.push(e));
    qt.endpoint.event.emit('e', '1');
    answer(qt, calls()[0], false);
    await expect(refused).rejects.toBeNull();
    qt.endpoint.event.emit('e', '2');
    expect(heard).toEqual([]);
    void shell.listen('e', () => {});
    expect(calls().map((e) => e.command)).toEqual(['plugin:event|listen', 'plugin:event|listen']);
  });

  it('reach every handler that was there when the event came, even one that an earlier handler ends', async () => {
    const { shell, qt, calls } = page();
    const heard = [];
    let stopSecond;
    const first = shell.listen('e', () => {
      heard.push('first');
      void stopSecond();
    });
    answer(qt, calls()[0]);
    await first;
    stopSecond = await shell.listen('e', () => heard.push('second'));
    qt.endpoint.event.emit('e', '1');
    qt.endpoint.event.emit('e', '2');
    expect(heard).toEqual(['first', 'second', 'first']);
  });

  it('keep delivering past a handler that throws, and refuse a handler that is no function', async () => {
    const { shell, qt, calls } = page();
    const heard = [];
    const throwing = shell.listen('e', () => {
      throw new Error('boom');
    });
    answer(qt, calls()[0]);
    await throwing;
    await shell.listen('e', (e) => heard.push(e.payload));
    qt.endpoint.event.emit('e', '3');
    expect(heard).toEqual([3]);
    expect(qt.errors.join()).toMatch(/boom/);
    await expect(shell.listen('e', 'handler')).rejects.toBe('handler must be a function');
  });

  it("call the event commands of the command table with the table's keys", async () => {
    const table = new Map(readCommandTable().map((c) => [c.name, c.args.map((k) => k.key)]));
    const { shell, qt, calls } = page();
    const listening = shell.listen('e', () => {});
    answer(qt, calls()[0]);
    void (await listening)();
    const sent = calls().map((e) => [e.command, Object.keys(JSON.parse(e.body))]);
    expect(sent).toHaveLength(2);
    for (const [command, keys] of sent) expect(keys).toEqual(table.get(command));
  });
});
