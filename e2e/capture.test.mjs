// Capture lists, the capture-window marker and the screen-share helper, driven through the bridge
// of the real `zorvant` under Xvfb, with windows of the test's own on the same display.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DevToolsPage, freePort, startShell, startXvfb } from '../tools/harness/shell.mjs';
import { binDir } from '../tools/harness/settings.mjs';
import { TestWindows, buildTestWindows } from '../tools/harness/test-windows.mjs';
import { poll } from '../tools/harness/wait.mjs';

const APP_ID = 'ru.zorvantchat.client';
const MARKER = ' qlmw7f-share';

const invoke = (command, args = {}) =>
  `window.__ZORVANT_SHELL__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}).then(
    (value) => ({ ok: true, value: value === undefined ? '<undefined>' : value }),
    (error) => ({ ok: false, error: String(error) }))`;

async function appPage(shell) {
  const page = await shell.page('app://localhost/');
  await page.waitFor(`!!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
  return page;
}

const until = (check, what, timeout = 30000) => poll(check, { timeout, what });

/** Width and height from a JPEG's frame header; throws on anything that is no JPEG. */
function jpegSize(bytes) {
  assert.equal(bytes.readUInt16BE(0), 0xffd8, 'JPEG start marker');
  assert.equal(bytes.readUInt16BE(bytes.length - 2), 0xffd9, 'JPEG end marker');
  for (let at = 2; at + 9 < bytes.length;) {
    assert.equal(bytes[at], 0xff, `marker at ${at}`);
    const marker = bytes[at + 1];
    const length = bytes.readUInt16BE(at + 2);
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker))
      return { width: bytes.readUInt16BE(at + 7), height: bytes.readUInt16BE(at + 5) };
    at += 2 + length;
  }
  throw new Error('no frame header');
}

function thumbnailSize(dataUrl) {
  const prefix = 'data:image/jpeg;base64,';
  assert.ok(dataUrl.startsWith(prefix), dataUrl.slice(0, 40));
  return jpegSize(Buffer.from(dataUrl.slice(prefix.length), 'base64'));
}

/** Helper processes that `pid` started and that still run. */
function helpersOf(pid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const [state, ppid] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(ppid) === pid && comm === 'zorvant-screens' && state !== 'Z') found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

function environOf(pid) {
  const env = {};
  for (const item of readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0')) {
    const at = item.indexOf('=');
    if (at > 0) env[item.slice(0, at)] = item.slice(at + 1);
  }
  return env;
}

const HELPER_KEYS = [
  'LK_URL',
  'LK_TOKEN',
  'QLMW_KIND',
  'QLMW_ID',
  'QLMW_HEIGHT',
  'QLMW_MAX_HEIGHT',
  'QLMW_FPS',
  'QLMW_AUDIO',
  'QLMW_DUMP_FRAME',
];
const pick = (env, keys) => Object.fromEntries(keys.map((k) => [k, env[k]]));

/** A shell on its own display and data folder, which the test can read. */
async function shellSession(env = {}) {
  const x = await startXvfb();
  const dataHome = mkdtempSync(join(tmpdir(), 'zorvant-capture-e2e-'));
  let shell;
  try {
    shell = await startShell({ display: x.display, dataHome, env });
  } catch (error) {
    await x.stop();
    rmSync(dataHome, { recursive: true, force: true, maxRetries: 5 });
    throw error;
  }
  const logFile = join(dataHome, APP_ID, 'logs', 'screenshare.log');
  return {
    x,
    shell,
    dataHome,
    log: () => (existsSync(logFile) ? readFileSync(logFile, 'utf8') : ''),
    close: async () => {
      await shell.stop();
      await x.stop();
      rmSync(dataHome, { recursive: true, force: true, maxRetries: 5 });
    },
  };
}

describe('capture sources and the marker', () => {
  let s;
  let windows;
  let page;
  const ids = {};
  const titles = {
    first: 'Окно проверки — первое',
    minimised: 'Свёрнутое окно',
    tiny: 'Крошка',
    second: 'Второе окно «проверки»',
  };

  before(async () => {
    buildTestWindows();
    s = await shellSession();
    page = await appPage(s.shell);
    // The shell's own window is on the display too, and must be left out.
    await page.evaluate(invoke('plugin:window|show'));
    await page.waitFor(`window.__ZORVANT_SHELL__.invoke('plugin:window|is_visible', {})`);
    windows = TestWindows.start(s.x.display);
    ids.first = await windows.create(titles.first, 400, 300);
    ids.minimised = await windows.create(titles.minimised, 400, 300, { iconic: true });
    ids.tiny = await windows.create(titles.tiny, 50, 40);
    ids.second = await windows.create(titles.second, 500, 250);
  });

  after(async () => {
    page?.close();
    await windows?.stop();
    await s?.close();
  });

  const list = async () => {
    const reply = await page.evaluate(invoke('list_capture_sources'));
    assert.equal(reply.ok, true, JSON.stringify(reply));
    return reply.value;
  };

  test('screens come first, then the offered windows in stacking order, with JPEG thumbnails', async () => {
    const own = execFileSync('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(s.shell.proc.pid)], {
      env: { ...process.env, DISPLAY: s.x.display },
      encoding: 'utf8',
    })
      .split('\n')
      .filter(Boolean)
      .map(Number);
    assert.ok(own.length >= 1, 'the shell shows a window of its own');

    const sources = await list();
    const appName = 'zorvant-e2e-windows';
    assert.deepEqual(
      sources.map(({ thumbnail, ...rest }) => rest),
      [
        { id: sources[0].id, kind: 'screen', title: 'Весь экран', app_name: '', is_primary: true },
        { id: ids.first, kind: 'window', title: titles.first, app_name: appName, is_primary: false },
        { id: ids.second, kind: 'window', title: titles.second, app_name: appName, is_primary: false },
      ],
    );
    for (const id of own) assert.ok(!sources.some((source) => source.id === id), `own window ${id} is left out`);

    // 1920x1080, 400x300 and 500x250 scaled to 320 pixels wide.
    assert.deepEqual(
      sources.map((source) => thumbnailSize(source.thumbnail)),
      [
        { width: 320, height: 180 },
        { width: 320, height: 240 },
        { width: 320, height: 160 },
      ],
    );
    // And the web view itself decodes them.
    const decoded =
      await page.evaluate(`Promise.all(${JSON.stringify(sources.map((x) => x.thumbnail))}.map(async (src) => {
      const image = new Image();
      image.src = src;
      await image.decode();
      return [image.naturalWidth, image.naturalHeight];
    }))`);
    assert.deepEqual(decoded, [
      [320, 180],
      [320, 240],
      [320, 160],
    ]);
  });

  test('windows closing while the list is built leave the shell running; at most 44 windows are listed', async () => {
    for (let round = 0; round < 5; round++) {
      const doomed = await windows.createMany(30, 200, 150, `Мимолётное ${round}`);
      const listing = page.evaluate(invoke('list_capture_sources'));
      await windows.destroy(...doomed);
      const reply = await listing;
      assert.equal(reply.ok, true, JSON.stringify(reply));
      assert.ok(Array.isArray(reply.value));
    }
    assert.equal(s.shell.proc.exitCode, null, s.shell.output());

    const crowd = await windows.createMany(50, 120, 90, 'Толпа');
    try {
      const sources = await list();
      const listed = sources.filter((source) => source.kind === 'window').map((source) => source.id);
      assert.deepEqual(listed, [ids.first, ids.second, ...crowd.slice(0, 42)]);
    } finally {
      await windows.destroy(...crowd);
    }
    assert.deepEqual(
      (await list()).filter((x) => x.kind === 'window').map((x) => x.id),
      [ids.first, ids.second],
    );
  });

  test('the marker is set once, answers true again at once, and goes away after 10 s', async () => {
    const marked = Date.now();
    assert.deepEqual(await page.evaluate(invoke('mark_capture_window', { id: ids.first })), { ok: true, value: true });
    assert.equal(await windows.title(ids.first), titles.first + MARKER);
    assert.deepEqual(await page.evaluate(invoke('mark_capture_window', { id: ids.first })), { ok: true, value: true });
    assert.equal(await windows.title(ids.first), titles.first + MARKER, 'no second marker');
    const listed = (await list()).find((x) => x.id === ids.first);
    assert.equal(listed.title, titles.first + MARKER);

    await until(async () => (await windows.title(ids.first)) === titles.first, 'the marker to go', 40000);
    assert.ok(Date.now() - marked >= 9500, `removed after ${Date.now() - marked} ms`);
  });

  test('unmarking a window without the marker answers true; a handle that is no window answers false', async () => {
    assert.deepEqual(await page.evaluate(invoke('unmark_capture_window', { id: ids.second })), {
      ok: true,
      value: true,
    });
    assert.equal(await windows.title(ids.second), titles.second);

    const gone = await windows.create('Исчезнет', 300, 200);
    await windows.destroy(gone);
    for (const id of [0, gone, 0x3fffff0]) {
      assert.deepEqual(
        await page.evaluate(invoke('mark_capture_window', { id })),
        { ok: true, value: false },
        `mark ${id}`,
      );
      assert.deepEqual(
        await page.evaluate(invoke('unmark_capture_window', { id })),
        { ok: true, value: false },
        `unmark ${id}`,
      );
    }
    assert.equal(s.shell.proc.exitCode, null);
  });

  test('two monitors are listed as two screens, the first one primary', async () => {
    await windows.splitScreen();
    const screens = (await list()).filter((x) => x.kind === 'screen');
    assert.deepEqual(
      screens.map(({ title, is_primary, thumbnail }) => ({ title, is_primary, size: thumbnailSize(thumbnail) })),
      [
        { title: 'Экран 1', is_primary: true, size: { width: 320, height: 360 } },
        { title: 'Экран 2', is_primary: false, size: { width: 320, height: 360 } },
      ],
    );
    assert.notEqual(screens[0].id, screens[1].id);
  });
});

const START = {
  url: 'wss://one.invalid',
  token: 'e2e-secret-token-7f3a',
  kind: 'window',
  id: 4242,
  height: 720,
  maxHeight: 1080,
  fps: 30,
  audio: true,
};

describe('helper control', () => {
  let s;
  let page;
  const pid = () => s.shell.proc.pid;

  before(async () => {
    s = await shellSession();
    page = await appPage(s.shell);
  });

  after(async () => {
    page?.close();
    await s?.close();
  });

  test('a start hands the helper its nine variables and answers null', async () => {
    assert.deepEqual(await page.evaluate(invoke('start_native_screen_share', START)), { ok: true, value: null });
    const [helper] = await until(() => (helpersOf(pid()).length === 1 ? helpersOf(pid()) : null), 'the helper');
    const frameFolder = join(s.dataHome, APP_ID);
    assert.deepEqual(pick(environOf(helper), HELPER_KEYS), {
      LK_URL: 'wss://one.invalid',
      LK_TOKEN: 'e2e-secret-token-7f3a',
      QLMW_KIND: 'window',
      QLMW_ID: '4242',
      QLMW_HEIGHT: '720',
      QLMW_MAX_HEIGHT: '1080',
      QLMW_FPS: '30',
      QLMW_AUDIO: '1',
      QLMW_DUMP_FRAME: join(frameFolder, 'zorvant-wgc-frame.png'),
    });
    assert.equal(statSync(frameFolder).mode & 0o777, 0o700, 'the frame folder is private');
    await until(() => s.log().includes('env LK_TOKEN задан\n'), 'the start lines in the log');
    assert.match(
      s.log(),
      /env LK_URL=wss:\/\/one\.invalid\nenv QLMW_KIND=window\nenv QLMW_ID=4242\nenv QLMW_HEIGHT=720\nenv QLMW_MAX_HEIGHT=1080\nenv QLMW_FPS=30\nenv QLMW_AUDIO=1\nenv QLMW_DUMP_FRAME=.*zorvant-wgc-frame\.png\nenv LK_TOKEN задан\n/,
    );
  });

  test('a second start stops the first helper, heights reach the new one, and stop ends it', async () => {
    const [first] = await until(() => (helpersOf(pid()).length === 1 ? helpersOf(pid()) : null), 'the first helper');
    assert.deepEqual(
      await page.evaluate(invoke('start_native_screen_share', { ...START, url: 'wss://two.invalid', audio: false })),
      {
        ok: true,
        value: null,
      },
    );
    const [second] = await until(() => {
      const running = helpersOf(pid());
      return running.length === 1 && running[0] !== first ? running : null;
    }, 'only the second helper');
    assert.equal(environOf(second).LK_URL, 'wss://two.invalid');
    assert.equal(environOf(second).QLMW_AUDIO, '0');
    // Both helpers write into one log: the second one's start lines may fall between the first one's
    // stop line and its termination line.
    await until(() => {
      const lines = s.log().split('\n');
      const stopped = lines.indexOf('остановка по запросу');
      return stopped >= 0 && lines.indexOf('процесс завершился, код: Some(0)', stopped) > stopped;
    }, 'the first helper to stop');

    assert.deepEqual(await page.evaluate(invoke('set_native_screen_height', { height: 480 })), {
      ok: true,
      value: null,
    });
    await until(() => s.log().includes('высота: 480\n'), 'the height line');

    assert.deepEqual(await page.evaluate(invoke('stop_native_screen_share')), { ok: true, value: null });
    await until(() => helpersOf(pid()).length === 0, 'no helper');
    await until(() => s.log().split('процесс завершился, код: Some(0)\n').length === 3, 'both helpers ended with 0');
    assert.equal(s.log().split('остановка по запросу\n').length, 3, 'each helper was asked to stop once');

    // Nothing is stored any more: a height goes nowhere and a stop is harmless.
    assert.deepEqual(await page.evaluate(invoke('set_native_screen_height', { height: 360 })), {
      ok: true,
      value: null,
    });
    assert.deepEqual(await page.evaluate(invoke('stop_native_screen_share')), { ok: true, value: null });
    assert.equal(helpersOf(pid()).length, 0);
  });

  test('every output line is in screenshare.log and on standard error with the prefix, and the token in neither', async () => {
    const lines = s.log().split('\n').filter(Boolean);
    assert.ok(lines.length >= 20, s.log());
    const errorOutput = s.shell.output();
    for (const line of lines) assert.ok(errorOutput.includes(`[screenshare] ${line}\n`), line);
    assert.ok(!s.log().includes(START.token));
    assert.ok(!errorOutput.includes(START.token));
  });
});

describe('a helper that reports a failure and ignores stop', () => {
  let s;
  let page;

  before(async () => {
    s = await shellSession({
      ZORVANT_FAKE_HELPER_IGNORE_STOP: '1',
      ZORVANT_FAKE_HELPER_FAIL_LINE: '  захват остановлен: окно закрыто \r',
    });
    page = await appPage(s.shell);
    await page.evaluate(`(async () => {
      window.__failed = [];
      await window.__ZORVANT_SHELL__.listen('zorvant://screenshare-failed', (e) => window.__failed.push(e.payload));
    })()`);
  });

  after(async () => {
    page?.close();
    await s?.close();
  });

  test('the failure line reaches the page trimmed', async () => {
    assert.deepEqual(await page.evaluate(invoke('start_native_screen_share', START)), { ok: true, value: null });
    await page.waitFor(`window.__failed.length > 0`);
    assert.deepEqual(await page.evaluate(`window.__failed`), ['захват остановлен: окно закрыто']);
    assert.ok(s.shell.output().includes('[screenshare]   захват остановлен: окно закрыто \r\n'));
  });

  test('a helper that ignores stop is killed 1.5 s later', async () => {
    const pid = s.shell.proc.pid;
    const [helper] = await until(() => (helpersOf(pid).length === 1 ? helpersOf(pid) : null), 'the helper');
    const asked = Date.now();
    assert.deepEqual(await page.evaluate(invoke('stop_native_screen_share')), { ok: true, value: null });
    await until(() => s.log().includes('stop проигнорирован\n'), 'the helper to ignore stop');
    await until(() => !helpersOf(pid).includes(helper), 'the helper to be killed');
    assert.ok(Date.now() - asked >= 1400, `ended after ${Date.now() - asked} ms`);
    await until(() => s.log().includes('процесс завершился, код: None\n'), 'the kill in the log');
  });
});

test('a missing helper program rejects the start with its error and keeps no helper', async () => {
  // The helper is looked up beside the executable: a copy of zorvant alone has none.
  const folder = mkdtempSync(join(tmpdir(), 'zorvant-alone-'));
  const x = await startXvfb();
  let child;
  try {
    copyFileSync(join(binDir, 'zorvant'), join(folder, 'zorvant'));
    execFileSync('chmod', ['755', join(folder, 'zorvant')]);
    const port = await freePort();
    const env = {
      ...process.env,
      DISPLAY: x.display,
      XDG_DATA_HOME: folder,
      XDG_RUNTIME_DIR: folder,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QT_QPA_PLATFORM: 'xcb',
    };
    if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
    child = spawn(join(folder, 'zorvant'), [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let output = '';
    child.stderr.on('data', (d) => (output += d));
    const target = await until(async () => {
      if (child.exitCode !== null) throw new Error(`zorvant exited: ${output}`);
      try {
        const targets = await (await fetch(`http://127.0.0.1:${port}/json`)).json();
        return targets.find((t) => t.type === 'page' && t.url.startsWith('app://localhost/'));
      } catch {
        return null;
      }
    }, 'the page');
    const page = await DevToolsPage.connect(target.webSocketDebuggerUrl);
    try {
      await page.waitFor(`!!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
      const reply = await page.evaluate(invoke('start_native_screen_share', START));
      assert.equal(reply.ok, false);
      assert.match(reply.error, /zorvant-screenshare|No such file|execve/, reply.error);
      assert.doesNotMatch(reply.error, /not allowed|invalid args|missing required key/);
      assert.deepEqual(helpersOf(child.pid), []);
      assert.deepEqual(await page.evaluate(invoke('set_native_screen_height', { height: 480 })), {
        ok: true,
        value: null,
      });
      assert.deepEqual(await page.evaluate(invoke('stop_native_screen_share')), { ok: true, value: null });
      assert.equal(existsSync(join(folder, APP_ID, 'logs', 'screenshare.log')), false, 'no helper wrote anything');
      assert.equal(child.exitCode, null);
    } finally {
      page.close();
    }
  } finally {
    if (child && child.exitCode === null) {
      const exited = new Promise((r) => child.on('exit', r));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    await x.stop();
    rmSync(folder, { recursive: true, force: true, maxRetries: 5 });
  }
});
