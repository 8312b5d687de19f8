// What can replace the app page of the real shell's windows, under Xvfb: about:blank from the page
// itself (Qt lets it past the navigation check), a data: page and a page of another origin loaded as
// a typed address over DevTools, and a renderer killed. Each window shows its own page again, with
// its bridge; the session holds, a typed draft too, and the main page says what happened, in
// Russian. Screenshots go to build/e2e/faults-window/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { appPage, invokeExpression, pageOnPort, signInShellPage, startShell } from '../tools/harness/shell.mjs';
import { startTestService } from '../tools/harness/service.mjs';
import { outputDir, version } from '../tools/harness/settings.mjs';
import { DEMO } from '../tools/harness/signin.mjs';
import { poll } from '../tools/harness/wait.mjs';

const LOUNGE = 'Зорвант Лаунж';
const CRASHED = 'Страница приложения аварийно завершилась — приложение загружено заново.';
const REPLACED = 'Вместо приложения в окне открылась другая страница — приложение загружено заново.';
const MAIN = 'app://localhost/';
const WHATS_NEW = 'app://localhost/whatsnew.html';
const shots = join(outputDir, 'faults-window');

let service;
let shell;
let other;

before(async () => {
  mkdirSync(shots, { recursive: true });
  other = createServer((req, res) => res.writeHead(200, { 'content-type': 'text/html' }).end('<title>other</title>'));
  await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
  service = await startTestService();
  shell = await startShell();
  const page = await appPage(shell);
  try {
    await signInShellPage(page, service, DEMO);
  } finally {
    page.close();
  }
});

const COMPOSER = `document.querySelector('.composer input[type=text]')`;
const NOTICE = `(document.querySelector('.chat-panel .notice')?.textContent ?? null)`;

/** Signed in, a start shows the home zone: the user opens the lounge, at its general channel. */
async function openLounge(page) {
  const pill = `document.querySelector('.server-rail .server-pill[title="${LOUNGE}"]')`;
  await page.waitFor(`!!${pill}`);
  await page.evaluate(`${pill}.click(), 1`);
  await page.waitFor(`document.querySelector('.panel-header strong')?.textContent === ${JSON.stringify(LOUNGE)}`);
  await page.waitFor(`!!document.querySelector('.account-bar')?.textContent.includes('demo')`);
  await page.waitFor(`${COMPOSER}?.placeholder === 'Сообщение в #общий'`);
}

after(async () => {
  await shell?.stop();
  await service?.close();
  other?.close();
});

/**
 * Every renderer of the shell's pages: the web engine forks them from its zygote, so each is a
 * child of a zygote process below the shell (they keep the zygote's command line).
 */
function renderers(root) {
  const processes = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const command = readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      processes.set(Number(entry), { parent, command });
    } catch {
      // it ended meanwhile
    }
  }
  const below = (pid) => {
    for (let p = processes.get(pid)?.parent; p; p = processes.get(p)?.parent) if (p === root) return true;
    return false;
  };
  const zygote = (pid) => processes.get(pid)?.command.includes('--type=zygote');
  return [...processes].filter(([pid, { parent }]) => below(pid) && zygote(parent)).map(([pid]) => pid);
}

function killRenderers() {
  const pids = renderers(shell.proc.pid);
  assert.ok(pids.length > 0, 'the shell has renderers');
  for (const pid of pids) process.kill(pid, 'SIGKILL');
}

/**
 * The window's own page again: a new document at `prefix` (begun after `since`) with the bridge,
 * loaded. Returns its DevTools session and how long after `since` its document began.
 */
async function backAt(prefix, since) {
  let last;
  try {
    return await poll(
      async () => {
        let page;
        try {
          page = await pageOnPort(shell.port, prefix, { timeout: 2000 });
          const began = await page.evaluate(
            `performance.timeOrigin > ${since} && !!window.__ZORVANT_SHELL__ && document.readyState === 'complete' ? performance.timeOrigin : 0`,
          );
          if (began) return { page, after: Math.round(began - since) };
          last = await page.evaluate(
            `JSON.stringify({ url: location.href, began: performance.timeOrigin, bridge: typeof window.__ZORVANT_SHELL__, state: document.readyState })`,
          );
        } catch (error) {
          last = error.message;
        }
        page?.close();
        return null;
      },
      { timeout: 30_000, what: `a new page at ${prefix}` },
    );
  } catch {
    throw new Error(`no new page at ${prefix} (last: ${last})`);
  }
}

async function screenshot(page, name) {
  const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
  writeFileSync(join(shots, `${name}.png`), Buffer.from(data, 'base64'));
}

/** The page calls the program's own and the framework's commands through its bridge. */
async function assertBridge(page) {
  assert.deepEqual(await page.evaluate(invokeExpression('plugin:app|version')), { ok: true, value: version });
  const listed = await page.evaluate(invokeExpression('list_running_processes'));
  assert.ok(listed.ok && Array.isArray(listed.value), JSON.stringify(listed));
}

const replacements = [
  {
    what: 'the page itself goes to about:blank',
    slug: 'blank',
    replace: (page) => page.evaluate(`setTimeout(() => { location.href = 'about:blank'; }, 0), 1`),
    notice: REPLACED,
  },
  {
    what: 'a data: page is typed in',
    slug: 'data',
    replace: (page) => page.send('Page.navigate', { url: 'data:text/html,<title>other</title><p>x' }),
    notice: REPLACED,
  },
  {
    what: 'a page of another origin is typed in',
    slug: 'other-origin',
    replace: (page) => page.send('Page.navigate', { url: `http://127.0.0.1:${other.address().port}/` }),
    notice: REPLACED,
  },
  { what: 'its renderer is killed', slug: 'crashed', replace: () => killRenderers(), notice: CRASHED },
];

describe('the main window', () => {
  for (const [i, { what, slug, replace, notice }] of replacements.entries()) {
    test(`${what}: the app page again, with its bridge, still signed in, the draft kept, and told so`, async (t) => {
      const draft = `черновик ${i + 1}: не потеряется`;
      const page = await appPage(shell);
      let back;
      try {
        // Typed as a user does, over whatever the field held.
        await openLounge(page);
        await page.evaluate(`${COMPOSER}.focus(), ${COMPOSER}.select(), 1`);
        await page.send('Input.insertText', { text: draft });
        await page.waitFor(`${COMPOSER}.value === ${JSON.stringify(draft)}`);
        const since = Date.now();
        await replace(page);
        back = await backAt(MAIN, since);
      } finally {
        page.close();
      }
      t.diagnostic(`the app page began again ${back.after} ms after it was replaced`);
      try {
        const { page: restored } = back;
        await assertBridge(restored);
        await openLounge(restored);
        await restored.waitFor(`${NOTICE} === ${JSON.stringify(notice)}`, { timeout: 5000 }).catch(async (error) => {
          throw new Error(
            `${error.message}; it reads ${await restored.evaluate(NOTICE)}; ${await restored.evaluate('location.href')}`,
          );
        });
        assert.equal(await restored.evaluate(`${COMPOSER}.value`), draft);
        assert.equal(await restored.evaluate(`location.href`), 'app://localhost/index.html');
        await screenshot(restored, `main-${slug}`);
        // The notice said it once: a reload of the page is an ordinary one.
        await restored.evaluate(`window.__before = true, 1`);
        await restored.send('Page.reload');
        await restored.waitFor(`!window.__before && document.readyState === 'complete'`);
        await openLounge(restored);
        assert.notEqual(
          await restored.evaluate(`document.querySelector('.chat-panel .notice')?.textContent ?? null`),
          notice,
        );
      } finally {
        back.page.close();
      }
    });
  }
});

describe('the what’s-new window', () => {
  const query = new URLSearchParams({ version: '9.9.9', notes: 'Окно держит свою страницу', theme: 'dark' });
  const CARD = `(document.querySelector('.whats-new')?.textContent ?? '')`;

  before(async () => {
    // A first start opens the window with the running version's notes: it closes itself, as its button does.
    if ((await shell.listPages()).some((p) => p.url.startsWith(WHATS_NEW))) {
      const first = await appPage(shell, WHATS_NEW);
      await first.evaluate(`${invokeExpression('plugin:window|close')}.then(() => 1)`).catch(() => {});
      first.close();
      await poll(async () => !(await shell.listPages()).some((p) => p.url.startsWith(WHATS_NEW)), {
        timeout: 30_000,
        what: 'the what’s-new window to close',
      });
    }
    const main = await appPage(shell);
    try {
      const options = { label: 'whatsnew', url: `whatsnew.html?${query}`, width: 520, height: 620 };
      const made = await main.evaluate(invokeExpression('plugin:webview|create_webview_window', { options }));
      assert.deepEqual(made, { ok: true, value: null });
    } finally {
      main.close();
    }
    const page = await appPage(shell, WHATS_NEW);
    try {
      await page.waitFor(`${CARD}.includes('9.9.9')`);
    } finally {
      page.close();
    }
  });

  for (const { what, slug, replace } of replacements) {
    test(`${what}: its page again, with its bridge and its notes`, async (t) => {
      const page = await appPage(shell, WHATS_NEW);
      const since = Date.now();
      try {
        await replace(page);
      } finally {
        page.close();
      }
      const back = await backAt(WHATS_NEW, since);
      t.diagnostic(`the what's-new page began again ${back.after} ms after it was replaced`);
      try {
        await assertBridge(back.page);
        await back.page.waitFor(`${CARD}.includes('9.9.9') && ${CARD}.includes('Окно держит свою страницу')`);
        assert.equal(
          new URL(await back.page.evaluate(`location.href`)).searchParams.get('version'),
          '9.9.9',
          'the page keeps its query',
        );
        if (slug === 'crashed') await screenshot(back.page, 'whatsnew-crashed');
      } finally {
        back.page.close();
      }
      if (slug === 'crashed') {
        // One renderer may serve both windows: the main window is back as well.
        const main = await backAt(MAIN, 0);
        main.page.close();
      }
    });
  }
});
