// The shell's life against the real binary under Xvfb: what a quit writes, the signals that quit it,
// exit and restart, the what's-new window, the 8 s fallback, the per-user folders and the window's
// identity for the desktop.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, readlinkSync, statSync } from 'node:fs';
import { basename, join } from 'node:path';
import {
  appPage,
  invokeExpression,
  secondStart,
  shellSession,
  startShell,
  subscribeExpression,
  testShellBinary,
  withAppPage,
} from '../tools/harness/shell.mjs';
import { TestWindows } from '../tools/harness/test-windows.mjs';
import { poll, sleep } from '../tools/harness/wait.mjs';

const IDENTIFIER = 'ru.zorvantchat.client';

async function ended(shell, timeout = 30000) {
  const timer = setTimeout(() => shell.proc.kill('SIGKILL'), timeout);
  const result = await shell.exited;
  clearTimeout(timer);
  return result;
}

/** Processes of `program` whose environment names this data folder: how a restarted shell is found. */
function shellProcesses(program, dataHome) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (basename(readlinkSync(`/proc/${pid}/exe`)) !== program) continue;
      const env = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      if (!env.includes(`XDG_DATA_HOME=${dataHome}`)) continue;
      found.push({ pid: Number(pid), args: readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean) });
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

test('what a page writes a second before the program is told to quit is there at the next start', async () => {
  const s = await shellSession();
  const ways = [
    { name: 'SIGTERM', quit: (shell) => shell.proc.kill('SIGTERM'), exit: { code: 0, signal: null } },
    { name: 'SIGINT', quit: (shell) => shell.proc.kill('SIGINT'), exit: { code: 0, signal: null } },
    { name: 'SIGHUP', quit: (shell) => shell.proc.kill('SIGHUP'), exit: { code: 0, signal: null } },
    { name: 'the tray', quit: () => secondStart(s, ['--test-tray-menu=quit']), exit: { code: 0, signal: null } },
    {
      name: 'plugin:process|exit',
      // The page's socket goes with the process: the call is sent, not awaited.
      quit: (shell, page) => void page.evaluate(invokeExpression('plugin:process|exit', { code: 7 })).catch(() => {}),
      exit: { code: 7, signal: null },
    },
  ];
  try {
    let previous = null;
    for (const way of [...ways, null]) {
      const shell = await startShell({ display: s.display, dataHome: s.dataHome, binary: testShellBinary() });
      const page = await appPage(shell);
      try {
        assert.equal(await page.evaluate(`localStorage.getItem('zorvant_e2e_written')`), previous, way?.name ?? 'last');
        if (!way) break;
        previous = `before ${way.name}`;
        await page.evaluate(`localStorage.setItem('zorvant_e2e_written', ${JSON.stringify(previous)}), true`);
        await sleep(1000);
        await way.quit(shell, page);
        assert.deepEqual(await ended(shell), way.exit, `${way.name}\n${shell.output()}`);
      } finally {
        page.close();
        await shell.stop();
      }
    }
  } finally {
    await s.close();
  }
});

test('a restart ends the old process with 0 and the new one, started without the launch link, is the instance', async () => {
  const s = await shellSession();
  let restarted = [];
  try {
    const shell = await startShell({ display: s.display, dataHome: s.dataHome, args: ['zorvant://invite/launch'] });
    const page = await appPage(shell);
    try {
      assert.deepEqual(await page.evaluate(invokeExpression('plugin:deep-link|get_current')), {
        ok: true,
        value: ['zorvant://invite/launch'],
      });
      void page.evaluate(invokeExpression('plugin:process|restart')).catch(() => {});
      assert.deepEqual(await ended(shell), { code: 0, signal: null }, shell.output());
    } finally {
      page.close();
    }
    // The detached start forks before it runs the program: until the fork has become the new process or
    // ended, it shows as one more `zorvant` of this data folder.
    // It counts once the same single process shows in two looks in a row.
    let previous = [];
    await poll(
      () => {
        const looked = previous;
        previous = restarted = shellProcesses('zorvant', s.dataHome).filter((p) => p.pid !== shell.proc.pid);
        return restarted.length === 1 && looked.length === 1 && looked[0].pid === restarted[0].pid;
      },
      { interval: 200, what: 'one new process in two looks in a row' },
    );
    assert.equal(restarted.length, 1, 'one new process');
    assert.ok(!restarted[0].args.some((arg) => arg.startsWith('zorvant:')), restarted[0].args.join(' '));
    // The new process holds the instance: a later start is handed to it and ends.
    const later = await secondStart(s, ['zorvant://invite/later']);
    assert.deepEqual({ code: later.code, signal: later.signal }, { code: 0, signal: null }, later.output);
    assert.equal(shellProcesses('zorvant', s.dataHome).length, 1);
    await shell.stop();
  } finally {
    for (const { pid } of restarted) {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        // already gone
      }
    }
    await poll(() => !shellProcesses('zorvant', s.dataHome).length, { interval: 200, what: 'no process left' }).catch(
      () => {},
    );
    await s.close();
  }
});

describe("the what's-new window", () => {
  let s;
  let shell;
  let main;

  before(async () => {
    s = await shellSession();
    shell = await startShell({
      display: s.display,
      dataHome: s.dataHome,
      env: { QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream' },
    });
    main = await appPage(shell);
    await main.evaluate(subscribeExpression(['zorvant://window-closing']));
  });

  after(async () => {
    main?.close();
    await shell?.stop();
    await s?.close();
  });

  const open = () =>
    main.evaluate(
      invokeExpression('plugin:webview|create_webview_window', {
        options: {
          label: 'whatsnew',
          url: 'whatsnew.html?version=9.9.9&notes=x',
          title: 'Что нового',
          width: 480,
          height: 640,
        },
      }),
    );

  test('is created from main, has its grants and no media, closes itself and can be opened again', async () => {
    for (const round of [1, 2]) {
      assert.deepEqual(await open(), { ok: true, value: null }, `round ${round}`);
      const whatsnew = await appPage(shell, 'app://localhost/whatsnew.html');
      try {
        assert.deepEqual(
          await whatsnew.evaluate(`Promise.all([
          ${invokeExpression('plugin:event|listen', { event: 'deep-link' })},
          ${invokeExpression('plugin:window|hide')},
          ${invokeExpression('plugin:window|is_visible')},
          ${invokeExpression('list_running_processes')}.then((r) => ({ ok: r.ok })),
        ])`),
          [
            { ok: true, value: null },
            { ok: false, error: 'command plugin:window|hide not allowed' },
            { ok: true, value: true },
            { ok: true },
          ],
        );
        // Its permission handler grants nothing: a request is answered at once, with a refusal.
        assert.equal(
          await whatsnew.evaluate(`Promise.race([
            navigator.mediaDevices.getUserMedia({ audio: true }).then(() => 'granted', (e) => 'denied ' + e.name),
            new Promise((r) => setTimeout(() => r('no answer'), 20000)),
          ])`),
          'denied NotAllowedError',
        );
        // A second window under the same label is refused while it is open.
        assert.equal((await open()).ok, false);
        // Awaited: a DevTools session closed at once can drop an evaluation the page has not begun.
        // The window may go before its answer, which ends the session instead.
        await whatsnew.evaluate(invokeExpression('plugin:window|close')).catch(() => {});
      } finally {
        whatsnew.close();
      }
      // A loaded machine may take many seconds to tear a window down.
      await poll(async () => !(await shell.listPages()).some((p) => p.url.includes('whatsnew.html')), {
        timeout: 30_000,
        what: 'the what’s-new window to close',
      });
      assert.deepEqual(
        (await shell.listPages()).map((p) => p.url.replace(/\?.*/, '')),
        ['app://localhost/index.html'],
      );
    }
    // Only main's close is the program's business: the what's-new window closed without a word to the pages.
    assert.deepEqual(await main.evaluate(`window.__seen`), []);
    assert.equal(shell.proc.exitCode, null);
  });
});

describe('the 8 s fallback', () => {
  test('shows a window that no page showed, 8 s after the start at the earliest', async () => {
    const s = await shellSession();
    // A page shows its window once it is ready. With a stored session and no service to load it
    // from, it never is, and only the fallback can show the window.
    const first = await startShell({ display: s.display, dataHome: s.dataHome });
    const setup = await appPage(first);
    await setup.evaluate(
      `localStorage.setItem('zorvant_session', JSON.stringify({ accessToken: 'a', refreshToken: 'r' })), 1`,
    );
    setup.close();
    await first.stop();
    const started = Date.now();
    const shell = await startShell({ display: s.display, dataHome: s.dataHome });
    try {
      const page = await appPage(shell);
      try {
        const shownAfter = await poll(
          async () =>
            (await page.evaluate(invokeExpression('plugin:window|is_visible'))).value === true && Date.now() - started,
          { timeout: 40000 - (Date.now() - started), what: 'the window to be shown' },
        );
        assert.ok(shownAfter !== null, 'the window was shown');
        assert.ok(shownAfter >= 8000, `shown ${shownAfter} ms after the start`);
      } finally {
        page.close();
      }
    } finally {
      await shell.stop();
      await s.close();
    }
  });

  test('leaves a window hidden that the user closed before it fired', async (t) => {
    const s = await shellSession();
    // A tray host, so that closing hides the window rather than minimising it.
    const tray = TestWindows.start(s.display);
    await tray.trayHost();
    const started = Date.now();
    const shell = await startShell({ display: s.display, dataHome: s.dataHome, binary: testShellBinary() });
    try {
      const page = await shell.page('app://localhost/');
      try {
        await page.waitFor(`!!window.__ZORVANT_SHELL__`);
        await page.evaluate(subscribeExpression(['zorvant://window-closing']));
        await page.evaluate(invokeExpression('plugin:window|show'));
        await page.waitFor(`window.__ZORVANT_SHELL__.invoke('plugin:window|is_visible', {})`);
        const close = await secondStart(s, ['--test-close-main'], { binary: testShellBinary() });
        assert.equal(close.code, 0, close.output);
        await page.waitFor(`window.__seen.length > 0`);
        const closedAfter = Date.now() - started;
        if (closedAfter >= 8000) return t.skip(`the close came ${closedAfter} ms after the start, too late to tell`);
        assert.deepEqual(await page.evaluate(invokeExpression('plugin:window|is_visible')), { ok: true, value: false });
        await sleep(Math.max(0, 11000 - (Date.now() - started)));
        assert.deepEqual(await page.evaluate(invokeExpression('plugin:window|is_visible')), { ok: true, value: false });
      } finally {
        page.close();
      }
    } finally {
      await shell.stop();
      await tray.stop();
      await s.close();
    }
  });
});

test('the data and log folders are the user’s alone, and the window carries the default icon', () =>
  withAppPage(async ({ s, page }) => {
    // A share start writes the helper's log, which creates the log folder.
    await page.evaluate(
      invokeExpression('start_native_screen_share', {
        url: 'wss://media.invalid',
        token: 't',
        kind: 'screen',
        id: 0,
        height: 720,
        maxHeight: 1080,
        fps: 30,
        audio: false,
      }),
    );
    await page.evaluate(invokeExpression('stop_native_screen_share'));
    // The X window exists once the window is shown.
    await page.evaluate(invokeExpression('plugin:window|show'));
    const data = join(s.dataHome, IDENTIFIER);
    for (const folder of [data, join(data, 'logs')]) {
      await poll(() => statSync(folder), { what: folder });
      assert.equal((statSync(folder).mode & 0o777).toString(8), '700', folder);
    }
    const env = { ...process.env, DISPLAY: s.display };
    // xdotool exits 1 while nothing matches.
    const id = await poll(
      () =>
        execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Зорвант'], { env })
          .toString()
          .trim()
          .split('\n')[0],
      { interval: 200, what: 'the main window on the display' },
    );
    assert.ok(id, 'the main window is on the display');
    const props = execFileSync('xprop', ['-id', id], {
      env,
    }).toString();
    assert.match(props, /_NET_WM_ICON\(CARDINAL\) = \s*Icon \(16 x 16\)/, props);
    // The desktop entry is named after the identifier, and so is the window's class.
    assert.match(props, new RegExp(`WM_CLASS\\(STRING\\) = "zorvant", "${IDENTIFIER.replace(/\./g, '\\.')}"`), props);
  }));
