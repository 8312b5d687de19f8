// The page's side of the shell and the signed updater, in the real `zorvant` under Xvfb against the
// stand-in service: what's new on a first start, a probe that finds a newer signed package, its
// install and the restart into it, a tampered package refused, and an invite handed over by a second start.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { loginTokens } from '../tools/harness/signin.mjs';
import { startTestService } from '../tools/harness/service.mjs';
import { pageOnPort, startShell } from '../tools/harness/shell.mjs';
import { makeInstall, makePackage, NEXT_VERSION, processesIn, sign, stopProcessesIn } from './lib/update-fixtures.mjs';
import { poll, sleep } from '../tools/harness/wait.mjs';

const MAIN = 'app://localhost/index.html';

const invoke = (command, args = {}) =>
  `window.__ZORVANT_SHELL__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}).then(
    (value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }))`;

let service;
let root;

before(async () => {
  service = await startTestService();
  root = mkdtempSync(join(tmpdir(), 'zorvant-updater-e2e-'));
});

after(async () => {
  await service?.close();
  rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

async function mainPage(shell) {
  const page = await shell.page(MAIN);
  await page.waitFor(`!!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
  return page;
}

/**
 * Signs the page in with a stored session (this version's what's new counted as seen) and waits for
 * the main layout, then opens the first server's zone.
 */
async function signInStored(page, account) {
  const pair = await loginTokens(service.url, account);
  const session = JSON.stringify({ accessToken: pair.access_token, refreshToken: pair.refresh_token });
  await page.evaluate(`localStorage.setItem('zorvant_whats_new_seen', '0.2.56');
    localStorage.setItem('zorvant_session', ${JSON.stringify(session)}); location.reload(); 1`);
  await sleep(500);
  await page.waitFor(`!!document.querySelector('.app-shell .server-pill[data-server-id]')`, { timeout: 30000 });
  await page.evaluate(`document.querySelector('.server-pill[data-server-id]').click(), 1`);
}

const demo = { email: 'demo@zorvant.test', password: 'demo-password' };
const lev = { email: 'lev@zorvant.test', password: 'lev-password' };

describe("what's new", () => {
  test("a first start opens the what's-new window once; the next start does not", async () => {
    await service.admin('reset', {});
    const dataHome = mkdtempSync(join(root, 'data-'));
    let shell = await startShell({ dataHome });
    try {
      const page = await shell.page('app://localhost/whatsnew.html', 20000);
      const query = new URLSearchParams(new URL(await page.evaluate('location.href')).search);
      assert.equal(query.get('version'), '0.2.56');
      assert.equal(query.get('notes'), 'Текущая версия');
      assert.ok(['dark', 'light'].includes(query.get('theme')));
      await page.waitFor(
        `document.querySelector('.whats-new-standalone .whats-new-text')?.textContent === 'Текущая версия'`,
      );
      assert.equal(await page.evaluate(`document.title`), 'Что нового · Зорвант');
      // "Понятно" closes the window through the shell.
      await page.evaluate(`document.querySelector('.whats-new .primary-button').click(), 1`);
      await poll(
        async () => !(await shell.listPages()).some((t) => t.url.startsWith('app://localhost/whatsnew.html')),
        {
          timeout: 30000,
          interval: 200,
          what: 'the what’s-new window to close',
        },
      );
      assert.equal(
        (await shell.listPages()).filter((t) => t.url.startsWith('app://localhost/whatsnew.html')).length,
        0,
      );
      const main = await mainPage(shell);
      assert.equal(await main.evaluate(`localStorage.getItem('zorvant_whats_new_seen')`), '0.2.56');
      // Ended the way the program ends, so that the profile has written local storage out.
      // Not awaited: the process may end before it answers.
      main.evaluate(`${invoke('plugin:process|exit', { code: 0 })}, 1`).catch(() => {});
      assert.deepEqual(await shell.exited, { code: 0, signal: null });
      main.close();
      page.close();
    } finally {
      await shell.stop();
    }
    shell = await startShell({ dataHome });
    try {
      await mainPage(shell);
      await sleep(4000);
      assert.equal((await shell.listPages()).filter((t) => t.url.includes('whatsnew.html')).length, 0);
    } finally {
      await shell.stop();
      rmSync(dataHome, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    }
  });
});

/**
 * An install folder of the running version, with what a killed install left beside it, the next
 * version's package published (signed, or signed and then altered by one byte, or a hostile one
 * signed) and the shell started from that folder, signed in, once the probe has shown the pill.
 */
async function startOutdatedInstall({ notes, tamper = false, hostile = false }) {
  await service.admin('reset', {});
  const dir = mkdtempSync(join(root, 'install-'));
  const install = makeInstall(dir, { interrupted: true });
  const bytes = makePackage(dir, { hostile });
  const signature = sign(dir, bytes);
  const served = Buffer.from(bytes);
  if (tamper) served[Math.floor(served.length / 2)] ^= 0x01;
  await service.publishUpdate({ version: NEXT_VERSION, notes, bytes: served, signature });
  const dataHome = mkdtempSync(join(root, 'data-'));
  const shell = await startShell({ dataHome, binary: join(install, 'zorvant') });
  const close = async () => {
    await stopProcessesIn(install);
    await shell.stop();
    rmSync(dataHome, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  };
  try {
    const page = await mainPage(shell);
    await signInStored(page, demo);
    // The probe runs 2.2 s after the page starts.
    await page.waitFor(
      `document.querySelector('.update-pill')?.title === 'Доступно обновление ${NEXT_VERSION} — нажмите, чтобы установить'`,
      { timeout: 20000 },
    );
    assert.deepEqual(
      readdirSync(dir).filter((n) => n.startsWith('.')),
      [],
      'the start removed what an interrupted install left',
    );
    return { dir, install, shell, page, close };
  } catch (error) {
    const output = shell.output();
    await close();
    throw new Error(`${error.message}\n${output}`, { cause: error });
  }
}

describe('the updater', () => {
  test('finds a newer signed package, installs it on a click and restarts into it; the old files are gone', async () => {
    const { dir, install, shell, page, close } = await startOutdatedInstall({
      notes: 'Подписанные обновления; Что нового',
    });
    try {
      assert.deepEqual(await page.evaluate(invoke('plugin:app|version')), { ok: true, value: '0.2.56' });
      await page.evaluate(`document.querySelector('.update-pill').click(), 1`);
      const exit = await Promise.race([shell.exited, sleep(90000).then(() => 'timeout')]);
      assert.deepEqual(exit, { code: 0, signal: null }, shell.output());

      // The new process is the next version, started from the same install folder.
      const next = await pageOnPort(shell.port, MAIN, { timeout: 60000 }).catch((error) => {
        throw new Error(`${error.message}\n${shell.output()}`);
      });
      await next.waitFor(`!!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
      assert.deepEqual(await next.evaluate(invoke('plugin:app|version')), { ok: true, value: NEXT_VERSION });
      assert.ok(processesIn(install).length > 0);
      assert.deepEqual(readdirSync(install).sort(), ['zorvant', 'zorvant-screenshare']);
      assert.deepEqual(
        readdirSync(dir).filter((n) => n.startsWith('.')),
        [],
        'no unpack folder or old install is left beside it',
      );
      assert.ok(readFileSync(join(install, 'zorvant')).equals(readFileSync(join(dir, 'package-content', 'zorvant'))));
      // It starts afresh and shows its own what's new, with the manifest's notes.
      const whatsNew = await pageOnPort(shell.port, 'app://localhost/whatsnew.html', { timeout: 20000 });
      await whatsNew.waitFor(`document.querySelectorAll('.whats-new-list li').length === 2`);
      whatsNew.close();
      next.close();
      page.close();
    } finally {
      await close();
    }
  });

  test('refuses a tampered package with a clear notice and runs on the old version, untouched', async () => {
    const { dir, install, shell, page, close } = await startOutdatedInstall({ notes: 'Подмена', tamper: true });
    try {
      const before = readFileSync(join(install, 'zorvant'));
      await page.evaluate(`document.querySelector('.update-pill').click(), 1`);
      const text = await page.waitFor(
        `(document.querySelector('.notice')?.textContent || '').startsWith('Не удалось обновиться') && document.querySelector('.notice').textContent`,
        { timeout: 60000 },
      );
      assert.equal(
        text,
        'Не удалось обновиться автоматически (подпись пакета не сходится: пакет изменён или повреждён). Скачайте новую версию вручную: zorvantchat.ru/download.html',
      );
      assert.equal(await page.evaluate(`document.querySelector('.update-pill').disabled`), false);
      assert.deepEqual(await page.evaluate(invoke('plugin:app|version')), { ok: true, value: '0.2.56' });
      assert.equal(shell.proc.exitCode, null);
      assert.deepEqual(readdirSync(install).sort(), ['old-only.txt', 'zorvant', 'zorvant-screenshare']);
      assert.ok(readFileSync(join(install, 'zorvant')).equals(before));
      assert.deepEqual(
        readdirSync(dir).filter((n) => n.startsWith('.')),
        [],
      );
      page.close();
    } finally {
      await close();
    }
  });

  test('a quit during the install of a hostile signed package ends the program within seconds', async () => {
    // A pax record of length -6 once sent the unpacker round in circles, and the quit waited for it.
    const { dir, install, shell, page, close } = await startOutdatedInstall({
      notes: 'Враждебный',
      hostile: true,
    });
    try {
      const before = readFileSync(join(install, 'zorvant'));
      await page.evaluate(`document.querySelector('.update-pill').click(), 1`);
      await sleep(1500);
      page.close();
      shell.proc.kill('SIGTERM');
      const exit = await Promise.race([shell.exited, sleep(10000).then(() => 'still running 10 s after SIGTERM')]);
      assert.deepEqual(exit, { code: 0, signal: null }, shell.output());
      assert.match(shell.output(), /refused: пакет обновления не распаковывается: запись pax в архиве повреждена/);
      assert.deepEqual(readdirSync(install).sort(), ['old-only.txt', 'zorvant', 'zorvant-screenshare']);
      assert.ok(readFileSync(join(install, 'zorvant')).equals(before));
      assert.deepEqual(
        readdirSync(dir).filter((n) => n.startsWith('.')),
        [],
      );
    } finally {
      await close();
    }
  });
});

describe('deep-link invites', () => {
  test('a second start with an invite brings the window forward and, once confirmed, lands in «Игровая»', async () => {
    await service.admin('reset', {});
    const dataHome = mkdtempSync(join(root, 'data-'));
    const shell = await startShell({ dataHome });
    try {
      const page = await mainPage(shell);
      await signInStored(page, lev);
      await page.waitFor(`document.querySelector('.channel-panel')?.textContent.includes('Зорвант Лаунж')`);
      const servers = await page.evaluate(`document.querySelectorAll('.server-pill[data-server-id]').length`);

      const env = {
        ...process.env,
        DISPLAY: shell.display,
        XDG_DATA_HOME: dataHome,
        XDG_RUNTIME_DIR: dataHome,
        QT_QPA_PLATFORM: 'xcb',
      };
      delete env.QTWEBENGINE_REMOTE_DEBUGGING;
      if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
      const second = spawn(shell.proc.spawnfile, ['zorvant://invite/igrovaya-go'], { env, stdio: 'ignore' });
      const code = await new Promise((resolve) => second.on('exit', resolve));
      assert.equal(code, 0);

      await page.waitFor(`document.querySelector('[role=alertdialog]')?.textContent.includes('«igrovaya-go»')`);
      assert.deepEqual(await page.evaluate(invoke('plugin:window|is_visible')), { ok: true, value: true });
      // Both deliveries of the one link asked once.
      assert.equal(await page.evaluate(`document.querySelectorAll('[role=alertdialog]').length`), 1);
      await page.evaluate(
        `[...document.querySelectorAll('[role=alertdialog] button')].find((b) => b.textContent === 'Присоединиться').click(), 1`,
      );
      await page.waitFor(`document.querySelector('.channel-panel')?.textContent.includes('Игровая')`);
      assert.equal(await page.evaluate(`document.querySelectorAll('[role=alertdialog]').length`), 0);
      assert.equal(
        await page.evaluate(`document.querySelectorAll('.server-pill[data-server-id]').length`),
        servers + 1,
      );
      page.close();
    } finally {
      await shell.stop();
      rmSync(dataHome, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    }
  });
});
