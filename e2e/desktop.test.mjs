// The desktop side of the shell against the real `zorvant` under Xvfb: second starts and deep
// links, closing the window, the tray, the permission handler and refused framework commands.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import {
  appPage,
  invokeExpression,
  probeWindow,
  secondStart,
  shellSession,
  startShell,
  subscribeExpression,
  testShellBinary,
  withAppPage,
} from '../tools/harness/shell.mjs';
import { version } from '../tools/harness/settings.mjs';
import { sleep } from '../tools/harness/wait.mjs';

// Xvfb has no audio device; a fake one still goes through the permission decision.
const MEDIA_ENV = { QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream' };

describe('a running instance', () => {
  let s;
  let shell;
  let page;

  before(async () => {
    s = await shellSession();
    // The test shell: the tray and the window are driven through the switches of a second start.
    shell = await startShell({ display: s.display, dataHome: s.dataHome, env: MEDIA_ENV, binary: testShellBinary() });
    page = await appPage(shell);
    await page.evaluate(
      subscribeExpression([
        'deep-link',
        'deep-link://new-url',
        'zorvant://window-closing',
        'zorvant://presence-status',
      ]),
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
    assert.deepEqual(await page.evaluate(invokeExpression('plugin:deep-link|get_current')), {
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
    assert.deepEqual(await page.evaluate(invokeExpression('plugin:deep-link|get_current')), {
      ok: true,
      value: ['zorvant://invite/abc'],
    });
  });

  test('refused framework commands are rejected and do not run', async () => {
    await page.waitFor(`window.__ZORVANT_SHELL__.invoke('plugin:window|is_visible', {})`);
    const replies = await page.evaluate(`Promise.all([
      ${invokeExpression('plugin:window|hide')},
      ${invokeExpression('plugin:window|set_fullscreen', { value: true })},
      ${invokeExpression('plugin:window|minimize')},
      ${invokeExpression('plugin:nothing|at_all')},
    ])`);
    assert.deepEqual(replies, [
      { ok: false, error: 'command plugin:window|hide not allowed' },
      { ok: false, error: 'command plugin:window|set_fullscreen not allowed' },
      { ok: false, error: 'command plugin:window|minimize not allowed' },
      { ok: false, error: 'command plugin:nothing|at_all not allowed' },
    ]);
    // Had hide or full screen run, the window would be hidden or cover the whole screen.
    assert.deepEqual(await page.evaluate(invokeExpression('plugin:window|is_visible')), { ok: true, value: true });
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
    let foreignPage;
    try {
      // The main window shows no page of another origin at all (it shows its own page again at once);
      // a window of another label keeps one, and the shell grants that window nothing.
      const probe = await probeWindow(shell, page);
      await probe.send('Page.navigate', { url: foreignUrl });
      probe.close();
      foreignPage = await shell.page(foreignUrl);
      await foreignPage.waitFor(`document.readyState === 'complete' && document.title === 'foreign'`);
      const foreign = await foreignPage.evaluate(`(async () => ({
        secure: window.isSecureContext,
        shim: typeof window.__ZORVANT_SHELL__,
        result: await Promise.race([
          navigator.mediaDevices.getUserMedia({ audio: true }).then(() => 'granted', (e) => 'denied ' + e.name),
          new Promise((r) => setTimeout(() => r('no answer'), 20000)),
        ]),
      }))()`);
      assert.deepEqual(foreign, { secure: true, shim: 'undefined', result: 'denied NotAllowedError' });
    } finally {
      foreignPage?.close();
      server.close();
    }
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
    assert.deepEqual(await page.evaluate(invokeExpression('plugin:app|version')), { ok: true, value: version });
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

test('a reload: the new document hears only what it subscribed to, and answers meant for the old one pass it by', () =>
  withAppPage(async ({ s, page }) => {
    const thrown = [];
    page.on('Runtime.exceptionThrown', (e) => thrown.push(e.exceptionDetails.exception?.description ?? ''));
    await page.send('Runtime.enable');
    await page.evaluate(subscribeExpression(['deep-link://new-url']));
    // Calls still unanswered when the document goes: their answers reach the next one.
    await page.evaluate(`(() => {
    window.__old = true;
    for (let i = 0; i < 200; i++) window.__ZORVANT_SHELL__.invoke('plugin:deep-link|get_current', {});
    location.reload();
    return 1;
  })()`);
    await page.waitFor(`!window.__old && !!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
    // Every event signal that reaches the new document, whether it listens or not.
    await page.evaluate(`(() => {
    window.__signals = [];
    const transport = qt.webChannelTransport;
    const deliver = transport.onmessage;
    transport.onmessage = (m) => {
      const data = JSON.parse(m.data);
      if (data.type === 1) window.__signals.push(data.args[0]);
      deliver(m);
    };
    return 1;
  })()`);
    await page.evaluate(subscribeExpression(['deep-link']));
    const second = await secondStart(s, ['zorvant://invite/after-reload']);
    assert.equal(second.code, 0, second.output);
    // The native side sends the new-url event before the deep-link one.
    await page.waitFor(`window.__seen.some((e) => e.event === 'deep-link')`);
    assert.deepEqual(await page.evaluate(`window.__signals.filter((name) => name.startsWith('deep-link'))`), [
      'deep-link',
    ]);
    assert.deepEqual(await page.evaluate(`window.__seen`), [
      { event: 'deep-link', payload: 'zorvant://invite/after-reload' },
    ]);
    // An answer to a call this document never made is dropped, and the bridge goes on answering.
    await page.evaluate(
      `qt.webChannelTransport.onmessage({ data: JSON.stringify({ type: 10, id: -7, data: null }) }), 1`,
    );
    assert.deepEqual(await page.evaluate(invokeExpression('plugin:deep-link|get_current')), {
      ok: true,
      value: ['zorvant://invite/after-reload'],
    });
    assert.deepEqual(thrown, []);
  }));

test('the product binary ignores the test switches: a second start with them only brings the window up', () =>
  withAppPage(async ({ s, shell, page }) => {
    await page.evaluate(subscribeExpression(['zorvant://window-closing', 'zorvant://presence-status', 'deep-link']));
    for (const args of [['--test-tray-menu=status_dnd'], ['--test-close-main'], ['--test-tray-menu=quit']]) {
      const second = await secondStart(s, args);
      assert.deepEqual({ code: second.code, signal: second.signal }, { code: 0, signal: null }, second.output);
    }
    // Handed over like any start: the window is shown, and nothing else happens.
    await page.waitFor(`window.__ZORVANT_SHELL__.invoke('plugin:window|is_visible', {})`);
    await sleep(2000);
    assert.deepEqual(await page.evaluate(`window.__seen`), []);
    assert.equal(shell.proc.exitCode, null, shell.output());
  }));

test('two first starts at once leave exactly one instance', async () => {
  const s = await shellSession();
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
      await page.evaluate(subscribeExpression(['deep-link']));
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
