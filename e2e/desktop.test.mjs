// The desktop side of the shell against the real `zorvant` under Xvfb: second starts and deep
// links, closing the window, the tray, the permission handler and refused framework commands.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startShell, startXvfb } from './lib/shell.mjs';
import { binDir, version } from './lib/settings.mjs';

// Xvfb has no audio device; a fake one still goes through the permission decision.
const MEDIA_ENV = { QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream' };

/** A display and data folders that several starts share, as one user's session would. */
async function session() {
  const x = await startXvfb();
  const dataHome = mkdtempSync(join(tmpdir(), 'zorvant-desktop-e2e-'));
  return {
    display: x.display,
    dataHome,
    close: async () => {
      await x.stop();
      rmSync(dataHome, { recursive: true, force: true, maxRetries: 5 });
    },
  };
}

/** Runs `zorvant args` as a second start in the session; resolves with its exit and output. */
function secondStart({ display, dataHome }, args, timeout = 60000) {
  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_DATA_HOME: dataHome,
    XDG_RUNTIME_DIR: dataHome,
    QT_QPA_PLATFORM: 'xcb',
  };
  delete env.QTWEBENGINE_REMOTE_DEBUGGING;
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  const child = spawn(join(binDir, 'zorvant'), args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const timer = setTimeout(() => child.kill('SIGKILL'), timeout);
  return new Promise((resolve) =>
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, output });
    }),
  );
}

async function appPage(shell) {
  const page = await shell.page('app://localhost/');
  await page.waitFor(`!!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
  return page;
}

/** Subscribes the page to `events`, collecting every delivery into window.__seen. */
const subscribe = (events) => `(async () => {
  window.__seen = window.__seen || [];
  for (const name of ${JSON.stringify(events)})
    await window.__ZORVANT_SHELL__.listen(name, (e) => window.__seen.push({ event: e.event, payload: e.payload }));
  return true;
})()`;

const invoke = (command, args = {}) =>
  `window.__ZORVANT_SHELL__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}).then(
    (value) => ({ ok: true, value: value === undefined ? '<undefined>' : value }),
    (error) => ({ ok: false, error: String(error) }))`;

describe('a running instance', () => {
  let s;
  let shell;
  let page;

  before(async () => {
    s = await session();
    shell = await startShell({ display: s.display, dataHome: s.dataHome, env: MEDIA_ENV });
    page = await appPage(shell);
    await page.evaluate(
      subscribe(['deep-link', 'deep-link://new-url', 'zorvant://window-closing', 'zorvant://presence-status']),
    );
  });

  after(async () => {
    page?.close();
    await shell?.stop();
    await s?.close();
  });

  test('a second start with a link hands it over, exits 0 and brings the window up', async () => {
    const second = await secondStart(s, ['zorvant://invite/abc']);
    assert.deepEqual({ code: second.code, signal: second.signal }, { code: 0, signal: null }, second.output);
    await page.waitFor(`window.__seen.filter((e) => e.event.startsWith('deep-link')).length >= 2`);
    const seen = await page.evaluate(`window.__seen.filter((e) => e.event.startsWith('deep-link'))`);
    assert.deepEqual(
      seen.sort((a, b) => a.event.localeCompare(b.event)),
      [
        { event: 'deep-link', payload: 'zorvant://invite/abc' },
        { event: 'deep-link://new-url', payload: ['zorvant://invite/abc'] },
      ],
    );
    assert.deepEqual(await page.evaluate(invoke('plugin:deep-link|get_current')), {
      ok: true,
      value: ['zorvant://invite/abc'],
    });
    // Shown by the second start, long before the 8 s fallback could have done it.
    await page.waitFor(`window.__ZORVANT_SHELL__.invoke('plugin:window|is_visible', {})`);
    assert.equal(shell.proc.exitCode, null);
  });

  test('a second start without a link changes the current link neither way', async () => {
    const second = await secondStart(s, ['--some-flag']);
    assert.equal(second.code, 0, second.output);
    assert.deepEqual(await page.evaluate(invoke('plugin:deep-link|get_current')), {
      ok: true,
      value: ['zorvant://invite/abc'],
    });
  });

  test('refused framework commands are rejected and do not run', async () => {
    await page.waitFor(`window.__ZORVANT_SHELL__.invoke('plugin:window|is_visible', {})`);
    const replies = await page.evaluate(`Promise.all([
      ${invoke('plugin:window|hide')},
      ${invoke('plugin:window|set_fullscreen', { value: true })},
      ${invoke('plugin:window|minimize')},
      ${invoke('plugin:nothing|at_all')},
    ])`);
    assert.deepEqual(replies, [
      { ok: false, error: 'command plugin:window|hide not allowed' },
      { ok: false, error: 'command plugin:window|set_fullscreen not allowed' },
      { ok: false, error: 'command plugin:window|minimize not allowed' },
      { ok: false, error: 'command plugin:nothing|at_all not allowed' },
    ]);
    // Had hide or full screen run, the window would be hidden or cover the whole screen.
    assert.deepEqual(await page.evaluate(invoke('plugin:window|is_visible')), { ok: true, value: true });
    assert.equal(await page.evaluate(`window.innerWidth < screen.width || window.innerHeight < screen.height`), true);
  });

  test('the app page gets the microphone without a prompt; a page of another origin is denied', async () => {
    const granted = await page.evaluate(`navigator.mediaDevices.getUserMedia({ audio: true }).then(
      (stream) => { const n = stream.getAudioTracks().length; stream.getTracks().forEach((t) => t.stop()); return 'granted ' + n; },
      (error) => 'denied ' + error.name)`);
    assert.equal(granted, 'granted 1');

    // Loopback http is a secure context, so the request reaches the permission handler.
    const server = createServer((req, res) => {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end('<!doctype html><title>foreign</title><p>foreign page');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const foreignUrl = `http://127.0.0.1:${server.address().port}/`;
    try {
      await page.evaluate(`setTimeout(() => { location.href = ${JSON.stringify(foreignUrl)}; }, 0), 1`);
      page.close();
      page = await shell.page(foreignUrl);
      await page.waitFor(`document.readyState === 'complete' && document.title === 'foreign'`);
      const foreign = await page.evaluate(`(async () => ({
        secure: window.isSecureContext,
        shim: typeof window.__ZORVANT_SHELL__,
        result: await Promise.race([
          navigator.mediaDevices.getUserMedia({ audio: true }).then(() => 'granted', (e) => 'denied ' + e.name),
          new Promise((r) => setTimeout(() => r('no answer'), 20000)),
        ]),
      }))()`);
      assert.deepEqual(foreign, { secure: true, shim: 'undefined', result: 'denied NotAllowedError' });
      await page.evaluate(`setTimeout(() => { location.href = 'app://localhost/'; }, 0), 1`);
    } finally {
      server.close();
    }
    page.close();
    page = await appPage(shell);
    await page.evaluate(
      subscribe(['deep-link', 'deep-link://new-url', 'zorvant://window-closing', 'zorvant://presence-status']),
    );
  });

  test('closing the window tells the pages and leaves the program running', async () => {
    await page.waitFor(`window.__ZORVANT_SHELL__.invoke('plugin:window|is_visible', {})`);
    const second = await secondStart(s, ['--test-close-main']);
    assert.equal(second.code, 0, second.output);
    await page.waitFor(`window.__seen.some((e) => e.event === 'zorvant://window-closing')`);
    assert.deepEqual(await page.evaluate(`window.__seen.find((e) => e.event === 'zorvant://window-closing')`), {
      event: 'zorvant://window-closing',
      payload: null,
    });
    // Still answering, from the same page, after the close.
    assert.deepEqual(await page.evaluate(invoke('plugin:app|version')), { ok: true, value: version });
    assert.equal(shell.proc.exitCode, null);
  });

  test('the tray sets a status, and its quit ends the program with 0', async () => {
    const status = await secondStart(s, ['--test-tray-menu=status_dnd']);
    assert.equal(status.code, 0, status.output);
    await page.waitFor(`window.__seen.some((e) => e.event === 'zorvant://presence-status')`);
    assert.deepEqual(await page.evaluate(`window.__seen.filter((e) => e.event === 'zorvant://presence-status')`), [
      { event: 'zorvant://presence-status', payload: 'dnd' },
    ]);

    const quit = await secondStart(s, ['--test-tray-menu=quit']);
    assert.equal(quit.code, 0, quit.output);
    const timer = setTimeout(() => shell.proc.kill('SIGKILL'), 30000);
    const ended = await shell.exited;
    clearTimeout(timer);
    assert.deepEqual(ended, { code: 0, signal: null }, shell.output());
  });
});

test('two first starts at once leave exactly one instance', async () => {
  const s = await session();
  const shells = [];
  try {
    const starts = await Promise.all([0, 1].map(() => startShell({ display: s.display, dataHome: s.dataHome })));
    shells.push(...starts);
    const gone = await Promise.race(starts.map((shell, i) => shell.exited.then((result) => ({ i, result }))));
    assert.deepEqual(gone.result, { code: 0, signal: null }, starts[gone.i].output());
    const survivor = starts[1 - gone.i];
    const page = await appPage(survivor);
    try {
      assert.equal(await page.evaluate(`location.origin`), 'app://localhost');
      // The survivor is the instance: a later start hands itself over to it.
      await page.evaluate(subscribe(['deep-link']));
      const third = await secondStart(s, ['zorvant://invite/one']);
      assert.equal(third.code, 0, third.output);
      await page.waitFor(`window.__seen.some((e) => e.payload === 'zorvant://invite/one')`);
    } finally {
      page.close();
    }
    assert.equal(survivor.proc.exitCode, null);
  } finally {
    for (const shell of shells) await shell.stop();
    await s.close();
  }
});
