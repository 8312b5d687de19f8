// Message list benchmark in headless Chromium. Channels of 50, 500 and 5,000 messages are written
// into the stand-in service, then, each in a fresh page and over several runs (medians):
//
//   app    the built client: sign in, select the channel, time until its rows are in the DOM and
//          laid out. The client loads the newest page only (50 messages), whatever the channel holds.
//   list   the client's real MessageList (and so MessageRow and the markdown renderer) alone in a
//          page, fed all N messages of the channel through the stores: N rows truly rendered.
//   floor  the same N messages as plain text nodes ("author: text") appended to a blank page.
//
// Time is the synchronous work plus a forced style and layout of the whole list. Memory is
// performance.memory.usedJSHeapSize after the list's settle timers have run and a forced GC,
// with every DOM node of the document counted.
//
//   node tools/bench/messages.mjs [--runs 5] [--sizes 50,500,5000] [--no-app]
//   ZORVANT_WEB_DIR=<dir> picks another build of the client (default build/web; make bench builds it).
import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS } from '../../e2e/lib/browser.mjs';
import { startTestService } from '../../e2e/lib/service.mjs';
import { startStaticServer } from '../../e2e/lib/static-server.mjs';
import { loginTokens } from '../../e2e/lib/auth.mjs';
import { webDir } from '../../e2e/lib/settings.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const runs = Number(arg('runs', 5));
const sizes = arg('sizes', '50,500,5000').split(',').map(Number);
const withApp = !process.argv.includes('--no-app'); // the direct list and the floor only
const DEMO = { email: 'demo@zorvant.test', password: 'demo-password' };
const SERVER = 'Зорвант Лаунж';
const WAIT = { timeout: 30_000 };
const SETTLE_MS = 1_700; // the list keeps scrolling to the bottom for 1.5 s after a channel switch

if (!existsSync(join(webDir, 'index.html'))) {
  console.error(`no client build in ${webDir}: run npx vite build first`);
  process.exit(1);
}

async function buildListPage() {
  const { build } = await import('vite');
  const react = (await import('@vitejs/plugin-react')).default;
  const { buildDefines, readBuildSettings } = await import('../build-settings.mjs');
  const settings = readBuildSettings();
  const pageRoot = join(root, 'tools/bench/messages-page');
  const outDir = join(root, 'tools/bench/.out-messages');
  await build({
    configFile: false,
    logLevel: 'error',
    root: pageRoot,
    base: '/',
    publicDir: false,
    plugins: [react()],
    define: buildDefines(settings),
    build: {
      target: 'chrome102',
      outDir,
      emptyOutDir: true,
      reportCompressedSize: false,
      rolldownOptions: { input: { index: join(pageRoot, 'index.html'), floor: join(pageRoot, 'floor.html') } },
    },
  });
  return outDir;
}

/** The built client talks to the fixed port; other runs may hold it for a while. */
async function startServiceWhenFree() {
  for (let attempt = 0; ; attempt++) {
    try {
      return await startTestService();
    } catch (error) {
      if (error?.code !== 'EADDRINUSE' || attempt > 300) throw error;
      if (attempt === 0) console.error('port of the service is busy, waiting…');
      await sleep(2_000);
    }
  }
}

async function api(service, token, path) {
  const res = await fetch(`${service.url}/api/v1${path}`, { headers: { Authorization: `Bearer ${token}` } });
  if (!res.ok) throw new Error(`GET ${path}: HTTP ${res.status}`);
  return res.json();
}

/** Every message of the channel, oldest first, paged through the ordinary listing. */
async function allMessages(service, token, channelId) {
  const newestFirst = [];
  for (;;) {
    const before = newestFirst.length ? `&before=${newestFirst.at(-1).id}` : '';
    const page = await api(service, token, `/channels/${channelId}/messages?limit=100${before}`);
    newestFirst.push(...page);
    if (page.length < 100) return newestFirst.reverse();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

// In the page: forced GC, then the JS heap and every node of the document.
function pageMemory() {
  globalThis.gc();
  globalThis.gc();
  const walker = document.createTreeWalker(document, NodeFilter.SHOW_ALL);
  let nodes = 1;
  while (walker.nextNode()) nodes++;
  return { heap: performance.memory.usedJSHeapSize, nodes };
}

async function fresh(browser) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ru-RU' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  return { context, page, errors };
}

async function measureList(browser, listUrl, data) {
  const { context, page, errors } = await fresh(browser);
  try {
    await page.goto(`${listUrl}/index.html`);
    await page.waitForFunction(() => typeof window.renderList === 'function', null, WAIT);
    const before = await page.evaluate(pageMemory);
    const { ms, scriptMs } = await page.evaluate((d) => window.renderList(d), data);
    const rows = await page.evaluate(
      () => document.querySelectorAll('.message-list .message-row, .message-list .message-system').length,
    );
    await sleep(SETTLE_MS);
    const after = await page.evaluate(pageMemory);
    if (errors.length) throw new Error(`list page: ${errors.join('; ')}`);
    return { ms, scriptMs, rows, heap: after.heap, heapDelta: after.heap - before.heap, nodes: after.nodes };
  } finally {
    await context.close();
  }
}

async function measureFloor(browser, listUrl, texts) {
  const { context, page } = await fresh(browser);
  try {
    await page.goto(`${listUrl}/floor.html`);
    await page.evaluate((t) => {
      window.texts = t;
    }, texts);
    const before = await page.evaluate(pageMemory);
    const ms = await page.evaluate(() => {
      const box = document.getElementById('root');
      const start = performance.now();
      for (const text of window.texts) box.appendChild(document.createTextNode(`${text}\n`));
      void box.scrollHeight;
      return performance.now() - start;
    });
    await sleep(SETTLE_MS);
    const after = await page.evaluate(pageMemory);
    return { ms, rows: texts.length, heap: after.heap, heapDelta: after.heap - before.heap, nodes: after.nodes };
  } finally {
    await context.close();
  }
}

async function measureApp(browser, appUrl, channel) {
  const { context, page, errors } = await fresh(browser);
  try {
    await page.goto(`${appUrl}/index.html`);
    await page.fill('input[type=email]', DEMO.email);
    await page.fill('input[type=password]', DEMO.password);
    await page.click('button[type=submit]');
    await page.click(`.server-rail [title="${SERVER}"]`, WAIT);
    // Warm: another channel open and drawn first, so the measured switch is an ordinary one.
    await page.click('.channel-select[title="общий"]', WAIT);
    await page.waitForSelector('.message-list .message-row', WAIT);
    await page.waitForSelector(`.channel-select[title="${channel.name}"]`, WAIT);
    await sleep(SETTLE_MS);
    const before = await page.evaluate(pageMemory);
    const ms = await page.evaluate(
      ({ name, newestId, expected }) =>
        new Promise((resolve, reject) => {
          const rows = () => document.querySelectorAll('.message-list .message-row, .message-list .message-system');
          const done = () => {
            const list = rows();
            return list.length === expected && list[list.length - 1].getAttribute('data-message-id') === newestId;
          };
          let start = 0;
          const observer = new MutationObserver(() => {
            if (!done()) return;
            void document.querySelector('.message-list').scrollHeight;
            observer.disconnect();
            clearTimeout(timer);
            resolve(performance.now() - start);
          });
          const timer = setTimeout(() => {
            observer.disconnect();
            reject(new Error(`#${name}: ${rows().length} rows after 30 s`));
          }, 30_000);
          observer.observe(document.body, { childList: true, subtree: true });
          start = performance.now();
          document.querySelector(`.channel-select[title="${name}"]`).click();
        }),
      { name: channel.name, newestId: channel.messages.at(-1).id, expected: Math.min(channel.messages.length, 50) },
    );
    const rows = await page.evaluate(
      () => document.querySelectorAll('.message-list .message-row, .message-list .message-system').length,
    );
    await sleep(SETTLE_MS);
    const after = await page.evaluate(pageMemory);
    if (errors.length) throw new Error(`client: ${errors.join('; ')}`);
    return { ms, rows, heap: after.heap, heapDelta: after.heap - before.heap, nodes: after.nodes };
  } finally {
    await context.close();
  }
}

const listDir = await buildListPage();
const service = await startServiceWhenFree();
const listWeb = await startStaticServer(listDir);
const appWeb = await startStaticServer(webDir);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  headless: true,
  args: [...CHROMIUM_ARGS, '--js-flags=--expose-gc', '--enable-precise-memory-info'],
});

try {
  const world = await service.admin('state');
  const lounge = world.servers.find((s) => s.name === SERVER);
  const login = await loginTokens(service.url, DEMO);
  const token = login.access_token;
  const user = await api(service, token, '/users/@me');
  const members = await api(service, token, `/servers/${lounge.id}/members`);
  const roles = await api(service, token, `/servers/${lounge.id}/roles`);
  const nameOf = new Map(members.map((m) => [m.user_id, m.nickname || m.username]));

  const channels = [];
  for (const n of sizes) {
    const name = `замер-${n}`;
    const created = await service.admin('act', {
      email: DEMO.email,
      method: 'POST',
      path: `/servers/${lounge.id}/channels`,
      body: { name, channel_type: 'text' },
    });
    await service.admin('bulk-messages', { email: DEMO.email, channel_id: created.id, count: n });
    const messages = await allMessages(service, token, created.id);
    const texts = messages.map((m) => `${nameOf.get(m.author_id) ?? 'Участник'}: ${m.content}`);
    channels.push({ n, name, id: created.id, messages, texts });
  }

  const samples = new Map(channels.map((c) => [c.n, { app: [], list: [], floor: [] }]));
  for (let run = 0; run < runs; run++) {
    for (const channel of channels) {
      const s = samples.get(channel.n);
      s.list.push(await measureList(browser, listWeb.url, { user, members, roles, messages: channel.messages }));
      s.floor.push(await measureFloor(browser, listWeb.url, channel.texts));
      if (withApp) s.app.push(await measureApp(browser, appWeb.url, channel));
    }
    process.stderr.write(`run ${run + 1}/${runs} done\n`);
  }

  const mb = (bytes) => (bytes / 1024 / 1024).toFixed(1);
  const sum = (list) => ({
    ms: median(list.map((x) => x.ms)),
    scriptMs: median(list.map((x) => x.scriptMs ?? 0)),
    rows: median(list.map((x) => x.rows)),
    heap: median(list.map((x) => x.heap)),
    heapDelta: median(list.map((x) => x.heapDelta)),
    nodes: median(list.map((x) => x.nodes)),
  });
  const results = channels.map((c) => {
    const s = samples.get(c.n);
    return { n: c.n, app: sum(s.app), list: sum(s.list), floor: sum(s.floor) };
  });

  console.log(`\nMessage list, headless Chromium, median of ${runs} runs (time: work plus forced layout)\n`);
  console.log(
    '| messages | list rows | list ms | floor ms | × floor | list heap MB (+list) | floor heap MB (+text) | × floor (+) | list DOM nodes | floor DOM nodes |',
  );
  console.log('|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
  for (const r of results) {
    const { list: l, floor: f } = r;
    console.log(
      `| ${r.n} | ${l.rows} | ${l.ms.toFixed(1)} | ${f.ms.toFixed(2)} | ${(l.ms / f.ms).toFixed(1)} | ${mb(l.heap)} (+${mb(l.heapDelta)}) | ` +
        `${mb(f.heap)} (+${mb(f.heapDelta)}) | ${(l.heap / f.heap).toFixed(1)} (${f.heapDelta > 256 * 1024 ? (l.heapDelta / f.heapDelta).toFixed(1) : '–'}) | ${l.nodes} | ${f.nodes} |`,
    );
  }
  console.log('\nThe built client, channel selection to its rows in the DOM (it loads the newest 50)\n');
  console.log('| channel holds | rows rendered | ms | heap MB (+switch) | DOM nodes |');
  console.log('|---:|---:|---:|---:|---:|');
  for (const r of results.filter(() => withApp)) {
    const a = r.app;
    console.log(
      `| ${r.n} | ${a.rows} | ${a.ms.toFixed(1)} | ${mb(a.heap)} (${a.heapDelta >= 0 ? '+' : ''}${mb(a.heapDelta)}) | ${a.nodes} |`,
    );
  }
  console.log('\nGrowth between sizes (time ratio, list vs floor):');
  for (let i = 1; i < results.length; i++) {
    const [p, q] = [results[i - 1], results[i]];
    const k = q.n / p.n;
    console.log(
      `  ${p.n} -> ${q.n} (×${k}): list time ×${(q.list.ms / p.list.ms).toFixed(1)}, floor time ×${(q.floor.ms / p.floor.ms).toFixed(1)}, ` +
        `list heap growth ×${(q.list.heapDelta / p.list.heapDelta).toFixed(1)}, list nodes ×${(q.list.nodes / p.list.nodes).toFixed(1)}, app time ×${withApp ? (q.app.ms / p.app.ms).toFixed(1) : '–'}`,
    );
  }
  const at500 = results.find((r) => r.n === 500);
  if (at500) {
    const ratio = at500.list.ms / at500.floor.ms;
    console.log(`\nAt 500 messages the list takes ${ratio.toFixed(1)}× the floor's time (goal: within 3×).`);
  }
} finally {
  await browser.close();
  await appWeb.close();
  await listWeb.close();
  await service.close();
  rmSync(listDir, { recursive: true, force: true });
}
