// A long session under faults, bounded in time, against the stand-in service on loopback: the built
// client signed in as demo with #общий of the lounge open in headless Chromium, while
//
//   every second      another account (vera) posts a numbered message into that channel,
//   every 30 s        the service cuts demo's feed sockets without a closing handshake,
//   every 2 minutes   the service expires demo's access tokens (the next call, or the next feed
//                     connect, is refused until the page refreshes them).
//
// The page's message list is read four times a second: a number is shown once its row has been in
// the DOM, and duplicated when two rows carry it at the same time. At the end (after up to 20 s for
// the last posts to land) it reports messages posted, shown, duplicated and missing (goal: shown =
// posted, none duplicated or missing), the refreshes the page made, and the page's JS heap after a
// forced GC at the start and the end (goal: the end at most 1.5× the start, the same page measured
// in the same run).
//
//   node tools/bench/soak.mjs [--minutes 10] [--drop-every 30] [--expire-every 120] [--post-every 1]
//   ZORVANT_WEB_DIR=<dir> picks another build of the client (default build/web; make bench builds it).
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { loadavg } from 'node:os';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchBrowser } from '../harness/browser.mjs';
import { signInTo } from '../harness/signin.mjs';
import { startTestService } from '../harness/service.mjs';
import { startStaticServer } from '../harness/static-server.mjs';
import { webDir } from '../harness/settings.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const minutes = arg('minutes', 10);
const dropEverySec = arg('drop-every', 30);
const expireEverySec = arg('expire-every', 120);
const postEverySec = arg('post-every', 1);
const DEMO = { email: 'demo@zorvant.test', password: 'demo-password' };
const VERA = 'vera@zorvant.test';
const SETTLE_MS = 20_000;
const PREFIX = 'soak-';

if (!existsSync(join(webDir, 'index.html'))) {
  console.error(`no client build in ${webDir}: run npx vite build first`);
  process.exit(1);
}

/** In the page: every 250 ms, the numbers of the soak rows in the DOM; twice at once is a duplicate. */
function watchRows(prefix) {
  const seen = new Set();
  const duplicated = new Set();
  const pattern = new RegExp(`${prefix}(\\d+)`);
  const scan = () => {
    const now = new Map();
    for (const row of document.querySelectorAll('.message-row .message-content')) {
      const match = pattern.exec(row.textContent ?? '');
      if (!match) continue;
      const n = Number(match[1]);
      now.set(n, (now.get(n) ?? 0) + 1);
    }
    for (const [n, count] of now) {
      seen.add(n);
      if (count > 1) duplicated.add(n);
    }
  };
  setInterval(scan, 250);
  window.__soak = { seen, duplicated, scan };
}

async function heapMb(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  return usedSize / 1048576;
}

const service = await startTestService();
const web = await startStaticServer(webDir);
const browser = await launchBrowser();
const load = [loadavg()[0]];
let report;
try {
  const state = await service.admin('state');
  const general = state.servers.find((s) => s.name === 'Зорвант Лаунж').channels.find((c) => c.name === 'общий').id;
  const { page, context } = await signInTo(browser, web.url, DEMO, 'общий');
  let refreshes = 0;
  page.on('request', (req) => {
    if (req.method() === 'POST' && req.url().endsWith('/auth/refresh')) refreshes += 1;
  });
  await page.waitForLoadState('networkidle');
  await page.evaluate(watchRows, PREFIX);
  const cdp = await context.newCDPSession(page);
  const heapStart = await heapMb(cdp);
  const refreshesAtStart = refreshes;

  const started = Date.now();
  const end = started + minutes * 60_000;
  let posted = 0;
  let drops = 0;
  let expiries = 0;
  let nextDrop = started + dropEverySec * 1000;
  let nextExpire = started + expireEverySec * 1000;
  let nextPost = started;
  let lastReport = started;
  while (Date.now() < end) {
    const now = Date.now();
    if (now >= nextPost) {
      await service.admin('post-message', { email: VERA, channel_id: general, content: `${PREFIX}${posted + 1}` });
      posted += 1;
      nextPost += postEverySec * 1000;
    }
    if (now >= nextDrop) {
      drops += (await service.admin('drop-sockets', { email: DEMO.email })).dropped > 0 ? 1 : 0;
      nextDrop += dropEverySec * 1000;
    }
    if (now >= nextExpire) {
      await service.admin('expire-tokens', { email: DEMO.email });
      expiries += 1;
      nextExpire += expireEverySec * 1000;
    }
    if (now - lastReport >= 60_000) {
      lastReport = now;
      const shown = await page.evaluate(() => window.__soak.seen.size);
      load.push(loadavg()[0]);
      console.error(`[soak] ${Math.round((now - started) / 1000)} s: posted ${posted}, shown ${shown}`);
    }
    await sleep(Math.max(0, Math.min(nextPost, nextDrop, nextExpire, end) - Date.now()));
  }

  // The last posts may still be on their way, or waiting for the feed's next open.
  const settleEnd = Date.now() + SETTLE_MS;
  while (Date.now() < settleEnd && (await page.evaluate(() => window.__soak.seen.size)) < posted) await sleep(250);
  const { shown, duplicated, missing } = await page.evaluate((count) => {
    window.__soak.scan();
    const { seen, duplicated } = window.__soak;
    const missing = [];
    for (let n = 1; n <= count; n++) if (!seen.has(n)) missing.push(n);
    return { shown: seen.size, duplicated: [...duplicated], missing };
  }, posted);
  const heapEnd = await heapMb(cdp);
  load.push(loadavg()[0]);
  report = {
    minutes,
    posted,
    shown,
    duplicated: duplicated.length,
    missing: missing.length,
    missingNumbers: missing.slice(0, 20),
    feedDrops: drops,
    tokenExpiries: expiries,
    refreshes: refreshes - refreshesAtStart,
    heapStartMb: Number(heapStart.toFixed(1)),
    heapEndMb: Number(heapEnd.toFixed(1)),
    heapRatio: Number((heapEnd / heapStart).toFixed(2)),
    loadAverage: `${Math.min(...load).toFixed(1)}–${Math.max(...load).toFixed(1)}`,
  };
  await context.close();
} finally {
  await browser.close();
  await web.close();
  await service.close();
}

const goalMessages = report.shown === report.posted && report.duplicated === 0 && report.missing === 0;
const goalHeap = report.heapRatio <= 1.5;
console.log(`Soak of ${report.minutes} min (load average ${report.loadAverage}):`);
console.log(
  `  messages posted ${report.posted}, shown ${report.shown}, duplicated ${report.duplicated}, missing ${report.missing}` +
    (report.missing > 0 ? ` (first missing: ${report.missingNumbers.join(', ')})` : '') +
    ` — goal ${goalMessages ? 'met' : 'missed'}`,
);
console.log(
  `  feed drops ${report.feedDrops}, token expiries ${report.tokenExpiries}, refreshes made ${report.refreshes}`,
);
console.log(
  `  page JS heap ${report.heapStartMb} MB at the start, ${report.heapEndMb} MB at the end ` +
    `(${report.heapRatio}×, goal ≤ 1.5×: ${goalHeap ? 'met' : 'missed'})`,
);
console.log(JSON.stringify(report));
