// Message list benchmark in headless Chromium. Channels of 50, 500 and 5,000 messages are written
// into the stand-in service, then, each in a fresh page and over several runs (medians):
//
//   open   the client's real MessageList (and so MessageRow and the markdown renderer) alone in a
//          page: a warm channel of 50 is drawn first, then the switch to a channel holding all N
//          messages is timed until its rows are committed and laid out.
//   append then live `message.create` frames through the feed's handler, each timed to its laid-out row.
//   floor  the rows the list drew (the newest 50), rendered with markdown-it into innerHTML in a blank
//          page, after the same warm-up.
//   warm   the opening and the floor again, ten times each in the same page (median): the cost once
//          the code and the engine's caches are warm, as in a long session.
//   app    the built client: sign in, select the channel, time until its rows are in the DOM. The
//          client loads the newest page only (50 messages), whatever the channel holds.
//   reactions  the built client: the switch to a channel of 50 messages that all carry reactions (the
//          client asks for each message's reactions, one request each), beside the same 50 messages
//          without any: from the click to the rows and to their reactions drawn, the requests, the
//          renders (React's commits) and where they fall against the answers, and the long tasks.
//   feed   at the largest size: bursts of frames over a real WebSocket into the real feed with the
//          list drawn; frames a second until the last row is drawn, beside a bare socket that only
//          parses the same burst, and the longest task of a burst.
//
// Memory is performance.memory.usedJSHeapSize after the list's settle timers have run and a forced
// GC, with every DOM node of the document counted.
//
//   node tools/bench/messages.mjs [--runs 5] [--sizes 50,500,5000] [--burst 5000] [--no-app]
//   (--no-app leaves out the built client: the app and reactions figures)
//   BENCH_PROFILE=feed builds the list page unminified and prints where the feed burst's time goes;
//   BENCH_PROFILE=open, where the opening of each channel's time goes; BENCH_PROFILE=trace, the
//   opening's main-thread time by kind (script, style, layout, paint) from the engine's timeline.
//   ZORVANT_WEB_DIR=<dir> picks another build of the client (default build/web; make bench builds it).
import { existsSync, rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { WebSocketServer } from 'ws';
import { launchBrowser } from '../harness/browser.mjs';
import { startTestService } from '../harness/service.mjs';
import { startStaticServer } from '../harness/static-server.mjs';
import { loginTokens } from '../harness/signin.mjs';
import { webDir } from '../harness/settings.mjs';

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
// BENCH_PROFILE=feed (or 1) profiles the feed's burst, BENCH_PROFILE=open the opening of each channel.
const PROFILE = process.env.BENCH_PROFILE === '1' ? 'feed' : process.env.BENCH_PROFILE;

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
      minify: !PROFILE,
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
  page.on('crash', () => errors.push('the page crashed'));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  return { context, page, errors };
}

// The goals: growth from 50 to the largest size, 50 rows against the markdown-it floor of the same
// run (first opening and warm), the feed's throughput with the largest channel drawn, long tasks.
const GOALS = { openGrowth: 1.2, liveGrowth: 1.2, rowsToFloor: 1.5, feedPerSecond: 6_000, longestTaskMs: 50 };

const LIVE = 20; // live messages appended per sample
const STEADY = 10; // further openings in the same page, for the cost once the page is warm
const BURST = Number(arg('burst', 5_000)); // frames of the throughput burst
const SHORT_BURST = 200; // frames of the responsiveness burst

async function measureList(browser, listUrl, data, live) {
  const { context, page, errors } = await fresh(browser);
  try {
    await page.goto(`${listUrl}/index.html`);
    await page.waitForFunction(() => typeof window.openList === 'function', null, WAIT);
    const before = await page.evaluate(pageMemory);
    let opened;
    if (PROFILE === 'open') {
      // The same switch, with the CPU profile taken over it alone.
      await page.evaluate((d) => window.prepareList(d), data);
      const cdp = await page.context().newCDPSession(page);
      await startProfile(cdp);
      opened = await page.evaluate((d) => window.switchList(d), data);
      console.error(`opening ${data.messages.length} messages: ${opened.ms.toFixed(1)} ms`);
      printProfile((await cdp.send('Profiler.stop')).profile);
    } else if (PROFILE === 'trace') {
      await page.evaluate((d) => window.prepareList(d), data);
      const cdp = await page.context().newCDPSession(page);
      const events = await traceOf(cdp, () =>
        page.evaluate((d) => window.switchList(d), data).then((r) => (opened = r)),
      );
      console.error(`opening ${data.messages.length} messages: ${opened.ms.toFixed(1)} ms`);
      printTrace(events);
    } else opened = await page.evaluate((d) => window.openList(d), data);
    const { ms, rows } = opened;
    await sleep(SETTLE_MS);
    const after = await page.evaluate(pageMemory);
    const appends = await page.evaluate((m) => window.appendLive(m), live);
    // Then the same switch again and again in this page: warm code and caches, as in a long session.
    const again = [];
    for (let k = 0; k < STEADY; k++) {
      await page.evaluate((d) => window.prepareList(d), data);
      again.push((await page.evaluate((d) => window.switchList(d), data)).ms);
    }
    if (errors.length) throw new Error(`list page: ${errors.join('; ')}`);
    return {
      ms,
      steady: median(again),
      rows,
      append: median(appends),
      heap: after.heap,
      heapDelta: after.heap - before.heap,
      nodes: after.nodes,
    };
  } finally {
    await context.close();
  }
}

async function measureFloor(browser, listUrl, warm, rows) {
  const { context, page } = await fresh(browser);
  try {
    await page.goto(`${listUrl}/floor.html`);
    await page.waitForFunction(() => typeof window.renderFloor === 'function', null, WAIT);
    const ms = await page.evaluate(([w, r]) => window.renderFloor(w, r), [warm, rows]);
    const again = [];
    for (let k = 0; k < STEADY; k++)
      again.push(await page.evaluate(([w, r]) => window.renderFloor(w, r), [warm, rows]));
    return { ms, steady: median(again), rows: rows.length };
  } finally {
    await context.close();
  }
}

/** A socket server that answers each connection with a burst of `message.create` frames. */
async function startBurstServer() {
  const wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((resolve) => wss.once('listening', resolve));
  const plans = new Map();
  wss.on('connection', (socket, req) => {
    const name = new URL(req.url, 'http://x').pathname.slice(1);
    const plan = plans.get(name);
    if (!plan) return socket.close();
    plans.delete(name);
    plan.frames.forEach((frame) => socket.send(frame));
  });
  let serial = 0;
  return {
    /** The address of a burst of `count` frames into the channel; its last message's id. */
    plan(channel, authors, count) {
      const name = `b${(serial += 1)}`;
      const now = Date.now();
      const frames = Array.from({ length: count }, (_, i) =>
        JSON.stringify({
          op: 'message.create',
          d: {
            message: {
              id: `${name}-${i}`,
              channel_id: channel,
              author_id: authors[i % authors.length],
              content: `поток ${i}: **проверка** ленты с <@${authors[0]}> и ссылкой https://example.com/${i}`,
              attachments: [],
              created_at: new Date(now + i).toISOString(),
            },
          },
        }),
      );
      plans.set(name, { frames });
      return { url: `ws://127.0.0.1:${wss.address().port}/${name}`, lastId: `${name}-${count - 1}` };
    },
    close: () => new Promise((resolve) => wss.close(resolve)),
  };
}

/** The engine's timeline events (devtools.timeline) while `run` runs. */
async function traceOf(cdp, run) {
  const events = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', { categories: 'devtools.timeline,v8.execute,blink', transferMode: 'ReportEvents' });
  await run();
  await cdp.send('Tracing.end');
  await done;
  return events;
}

/**
 * Where the main thread's time went by kind: the durations of the timeline events that run script,
 * recalculate style, lay out, paint and garbage-collect, each counted once (nested events of the same
 * kind are not added again).
 */
function printTrace(events) {
  const kinds = {
    script: ['FunctionCall', 'EvaluateScript', 'v8.run', 'RunMicrotasks'],
    style: ['UpdateLayoutTree', 'RecalculateStyles'],
    layout: ['Layout'],
    paint: ['Paint', 'PrePaint', 'Layerize', 'UpdateLayer'],
    gc: ['MinorGC', 'MajorGC', 'V8.GCScavenger', 'V8.GCFinalizeMC'],
  };
  const main = events.find((e) => e.name === 'FunctionCall' || e.name === 'UpdateLayoutTree');
  const sums = {};
  for (const [kind, names] of Object.entries(kinds)) {
    const spans = events
      .filter((e) => names.includes(e.name) && e.ph === 'X' && e.tid === main?.tid)
      .map((e) => [e.ts, e.ts + e.dur])
      .sort((a, b) => a[0] - b[0]);
    let total = 0;
    let end = -Infinity;
    for (const [from, to] of spans) {
      if (to <= end) continue;
      total += to - Math.max(from, end);
      end = to;
    }
    sums[kind] = (total / 1000).toFixed(1);
  }
  // Style and layout forced from script run inside its spans; they are shown beside it.
  console.error(`main thread (ms, style and layout forced by script also count under script): ${JSON.stringify(sums)}`);
}

async function startProfile(cdp) {
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  await cdp.send('Profiler.start');
}

/** Where a CPU profile's time went: the total, idle and engine time, and the 25 costliest functions. */
function printProfile(profile) {
  const self = new Map();
  const dt = profile.timeDeltas;
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  profile.samples.forEach((id, i) => {
    const n = byId.get(id);
    const key = `${n.callFrame.functionName || '(anon)'} ${n.callFrame.url.split('/').pop()}:${n.callFrame.lineNumber}`;
    self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0));
  });
  console.error(
    'total',
    (dt.reduce((a, b) => a + b, 0) / 1000).toFixed(0),
    'ms; idle',
    ((self.get('(idle) :-1') ?? 0) / 1000).toFixed(0),
    'program',
    ((self.get('(program) :-1') ?? 0) / 1000).toFixed(0),
  );
  console.error(
    [...self]
      .sort((a, b) => b[1] - a[1])
      .slice(0, 25)
      .map(([k, v]) => `${(v / 1000).toFixed(1)} ms ${k}`)
      .join('\n'),
  );
}

async function measureFeed(browser, listUrl, data, burst, authors) {
  const { context, page, errors } = await fresh(browser);
  try {
    await page.goto(`${listUrl}/index.html`);
    await page.waitForFunction(() => typeof window.openList === 'function', null, WAIT);
    await page.evaluate((d) => window.openList(d), data);
    await sleep(SETTLE_MS);
    const channel = data.messages[0].channel_id;
    const long = burst.plan(channel, authors, BURST);
    const cdp = PROFILE === 'feed' ? await page.context().newCDPSession(page) : null;
    if (cdp) await startProfile(cdp);
    const throughput = await page
      .evaluate(([u, l]) => window.feedBurst(u, l), [long.url, long.lastId])
      .catch((error) => {
        throw new Error(`feed page: ${[error.message, ...errors].join('; ')}`);
      });
    if (cdp) printProfile((await cdp.send('Profiler.stop')).profile);
    await sleep(500);
    const bare = burst.plan(channel, authors, BURST);
    const floorMs = await page.evaluate(([u, n]) => window.socketFloor(u, n), [bare.url, BURST]);
    await sleep(500);
    const short = burst.plan(channel, authors, SHORT_BURST);
    const responsive = await page.evaluate(([u, l]) => window.feedBurst(u, l), [short.url, short.lastId]);
    if (errors.length) throw new Error(`feed page: ${errors.join('; ')}`);
    if (throughput.received !== BURST || responsive.received !== SHORT_BURST)
      throw new Error('the feed dropped frames');
    const rows = await page.evaluate(() => document.querySelectorAll('.message-list [data-message-id]').length);
    return {
      perSecond: (BURST / throughput.ms) * 1000,
      floorPerSecond: (BURST / floorMs) * 1000,
      longest: responsive.longest,
      longTasks: responsive.longTasks,
      rows,
    };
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

// Before the client's scripts: React's commits counted through the hook its DevTools use (the
// production build calls it too), and the page's long tasks from its first moment.
function recordRendersAndLongTasks() {
  window.__commits = [];
  window.__longTasks = [];
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject: () => 1,
    onCommitFiberRoot: () => window.__commits.push(performance.now()),
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    checkDCE() {},
  };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: 'longtask', buffered: true });
}

/**
 * The switch to a channel of the built client whose 50 messages may all carry reactions: from the
 * click to its rows in the DOM and to every row's reactions drawn (none expected without them), the
 * reaction requests it made, React's commits from the click to the end and those after the first
 * and after the last reaction answer, and the long tasks meanwhile (each over 50 ms).
 */
async function measureReactions(browser, appUrl, channel, withReactions) {
  const { context, page, errors } = await fresh(browser);
  try {
    await page.addInitScript(recordRendersAndLongTasks);
    await page.goto(`${appUrl}/index.html`);
    await page.fill('input[type=email]', DEMO.email);
    await page.fill('input[type=password]', DEMO.password);
    await page.click('button[type=submit]');
    await page.click(`.server-rail [title="${SERVER}"]`, WAIT);
    await page.click('.channel-select[title="общий"]', WAIT);
    await page.waitForSelector('.message-list .message-row', WAIT);
    await page.waitForSelector(`.channel-select[title="${channel.name}"]`, WAIT);
    await sleep(SETTLE_MS);
    const expected = Math.min(channel.messages.length, 50);
    const result = await page.evaluate(
      ({ name, newestId, rows, reactionRows }) =>
        new Promise((resolve, reject) => {
          const list = () => document.querySelector('.message-list');
          const drawnRows = () => list()?.querySelectorAll('.message-row, .message-system') ?? [];
          let start = 0;
          let rowsAt = null;
          const check = () => {
            const drawn = drawnRows();
            if (drawn.length !== rows || drawn[drawn.length - 1].getAttribute('data-message-id') !== newestId) return;
            void list().scrollHeight;
            rowsAt ??= performance.now();
            if (list().querySelectorAll('.reaction-row').length < reactionRows) return;
            const doneAt = performance.now();
            observer.disconnect();
            clearTimeout(timer);
            // Late work of the switch (a commit or a task after the last row) counts as well.
            setTimeout(() => resolve({ start, rowsAt, doneAt }), 500);
          };
          const observer = new MutationObserver(check);
          const timer = setTimeout(() => {
            observer.disconnect();
            reject(new Error(`#${name}: ${drawnRows().length} rows after 30 s`));
          }, 30_000);
          observer.observe(document.body, { childList: true, subtree: true });
          start = performance.now();
          document.querySelector(`.channel-select[title="${name}"]`).click();
        }),
      {
        name: channel.name,
        newestId: channel.messages.at(-1).id,
        rows: expected,
        reactionRows: withReactions ? expected : 0,
      },
    );
    const seen = await page.evaluate(
      ({ start }) => ({
        answers: performance
          .getEntriesByType('resource')
          .filter((e) => e.startTime >= start && /\/reactions\/_$/.test(new URL(e.name).pathname))
          .map((e) => e.responseEnd),
        commits: window.__commits.filter((t) => t >= start),
        longTasks: window.__longTasks.filter((t) => t.start + t.duration >= start),
      }),
      result,
    );
    if (errors.length) throw new Error(`client: ${errors.join('; ')}`);
    const firstAnswer = Math.min(...seen.answers);
    const lastAnswer = Math.max(...seen.answers);
    return {
      requests: seen.answers.length,
      rowsMs: result.rowsAt - result.start,
      drawnMs: result.doneAt - result.start,
      answersMs: lastAnswer - result.start,
      commits: seen.commits.length,
      commitsAfterFirstAnswer: seen.commits.filter((t) => t >= firstAnswer).length,
      commitsAfterAnswers: seen.commits.filter((t) => t >= lastAnswer).length,
      longest: Math.max(0, ...seen.longTasks.map((t) => t.duration)),
      longTasks: seen.longTasks.length,
    };
  } finally {
    await context.close();
  }
}

const loadBefore = loadavg();
const listDir = await buildListPage();
const service = await startServiceWhenFree();
const listWeb = await startStaticServer(listDir);
const appWeb = await startStaticServer(webDir);
const burst = await startBurstServer();
const browser = await launchBrowser({ args: ['--js-flags=--expose-gc', '--enable-precise-memory-info'] });

try {
  const world = await service.admin('state');
  const lounge = world.servers.find((s) => s.name === SERVER);
  const login = await loginTokens(service.url, DEMO);
  const token = login.access_token;
  const user = await api(service, token, '/users/@me');
  const members = await api(service, token, `/servers/${lounge.id}/members`);
  const roles = await api(service, token, `/servers/${lounge.id}/roles`);
  const nameOf = new Map(members.map((m) => [m.user_id, m.nickname || m.username]));
  const floorRow = (m) => ({ author: nameOf.get(m.author_id) ?? 'Участник', time: m.created_at, content: m.content });
  const others = members.map((m) => m.user_id).filter((id) => id !== user.id);

  const channels = [];
  // The warm channel's history is written with another count, so its text differs from every
  // measured channel's: the engine's text caches then help neither the list nor the floor.
  const WARM = 57;
  for (const n of [WARM, ...sizes]) {
    const name = `замер-${channels.length}-${n}`;
    const created = await service.admin('act', {
      email: DEMO.email,
      method: 'POST',
      path: `/servers/${lounge.id}/channels`,
      body: { name, channel_type: 'text' },
    });
    await service.admin('bulk-messages', { email: DEMO.email, channel_id: created.id, count: n });
    const messages = await allMessages(service, token, created.id);
    channels.push({ n, name, id: created.id, messages });
  }
  // The same 50 messages (a history is the same for the same count) with reactions on every one.
  let reacted = null;
  if (withApp) {
    const name = 'замер-реакции-50';
    const created = await service.admin('act', {
      email: DEMO.email,
      method: 'POST',
      path: `/servers/${lounge.id}/channels`,
      body: { name, channel_type: 'text' },
    });
    await service.admin('bulk-messages', { email: DEMO.email, channel_id: created.id, count: 50, reactions: true });
    reacted = { n: 50, name, id: created.id, messages: await allMessages(service, token, created.id) };
  }
  // The first channel of 50 is the warm one every sample opens before the measured one.
  const warm = channels.shift().messages.slice(-50);
  const liveOf = (channel, run) =>
    Array.from({ length: LIVE }, (_, i) => ({
      ...channel.messages.at(-1 - (i % channel.messages.length)),
      id: `live-${run}-${i}`,
      author_id: others[i % others.length] ?? user.id,
      created_at: new Date(Date.now() + i * 1000).toISOString(),
    }));

  const samples = new Map(channels.map((c) => [c.n, { app: [], list: [], floor: [] }]));
  const feed = [];
  const reactionSamples = { plain: [], reacted: [] };
  const plain50 = channels.find((c) => c.n === 50);
  const largest = channels.at(-1);
  // One sample thrown away first: the browser's code cache is cold for the first page of a run.
  await measureList(browser, listWeb.url, { user, members, roles, warm, messages: warm }, liveOf(channels[0], -1));
  for (let run = 0; run < runs; run++) {
    // Every other run goes from the largest size down, so no size always comes first.
    for (const channel of run % 2 ? [...channels].reverse() : channels) {
      const s = samples.get(channel.n);
      const list = await measureList(
        browser,
        listWeb.url,
        { user, members, roles, warm, messages: channel.messages },
        liveOf(channel, run),
      );
      s.list.push(list);
      const drawn = channel.messages.slice(-list.rows);
      s.floor.push(await measureFloor(browser, listWeb.url, warm.map(floorRow), drawn.map(floorRow)));
      if (withApp) s.app.push(await measureApp(browser, appWeb.url, channel));
    }
    if (reacted) {
      // Alternately first, as the sizes are.
      const pair = [
        ['reacted', reacted, true],
        ['plain', plain50, false],
      ].filter(([, c]) => c);
      for (const [key, channel, withReactions] of run % 2 ? pair.reverse() : pair)
        reactionSamples[key].push(await measureReactions(browser, appWeb.url, channel, withReactions));
    }
    feed.push(
      await measureFeed(
        browser,
        listWeb.url,
        { user, members, roles, warm, messages: largest.messages },
        burst,
        others,
      ),
    );
    process.stderr.write(`run ${run + 1}/${runs} done\n`);
  }

  const mb = (bytes) => (bytes / 1024 / 1024).toFixed(1);
  const med = (list, key) => median(list.map((x) => x[key] ?? 0));
  const results = channels.map((c) => {
    const s = samples.get(c.n);
    const list = Object.fromEntries(
      ['ms', 'steady', 'append', 'rows', 'heap', 'heapDelta', 'nodes'].map((k) => [k, med(s.list, k)]),
    );
    const app = Object.fromEntries(['ms', 'rows', 'heap', 'heapDelta', 'nodes'].map((k) => [k, med(s.app, k)]));
    return {
      n: c.n,
      app,
      list,
      floor: { ms: med(s.floor, 'ms'), steady: med(s.floor, 'steady'), rows: med(s.floor, 'rows') },
    };
  });
  const base = results[0];

  console.log(`\nMessage list, headless Chromium, median of ${runs} runs (time: work plus forced layout)\n`);
  console.log(
    '| messages | rows drawn | open ms | ÷ open at ' +
      base.n +
      ' | live message ms | ÷ at ' +
      base.n +
      ' | markdown-it floor ms | open ÷ floor | warm open ms | warm floor ms | warm open ÷ floor | heap MB (+list) | DOM nodes |',
  );
  console.log('|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
  for (const r of results) {
    const { list: l, floor: f } = r;
    console.log(
      `| ${r.n} | ${l.rows} | ${l.ms.toFixed(1)} | ${(l.ms / base.list.ms).toFixed(2)} | ${l.append.toFixed(2)} | ` +
        `${(l.append / base.list.append).toFixed(2)} | ${f.ms.toFixed(1)} | ${(l.ms / f.ms).toFixed(2)} | ` +
        `${l.steady.toFixed(1)} | ${f.steady.toFixed(1)} | ${(l.steady / f.steady).toFixed(2)} | ` +
        `${mb(l.heap)} (+${mb(l.heapDelta)}) | ${l.nodes} |`,
    );
  }
  if (withApp) {
    console.log('\nThe built client, channel selection to its rows in the DOM (it loads the newest 50)\n');
    console.log('| channel holds | rows rendered | ms | heap MB (+switch) | DOM nodes |');
    console.log('|---:|---:|---:|---:|---:|');
    for (const r of results) {
      const a = r.app;
      console.log(
        `| ${r.n} | ${a.rows} | ${a.ms.toFixed(1)} | ${mb(a.heap)} (${a.heapDelta >= 0 ? '+' : ''}${mb(a.heapDelta)}) | ${a.nodes} |`,
      );
    }
  }
  const perSecond = median(feed.map((f) => f.perSecond));
  const floorPerSecond = median(feed.map((f) => f.floorPerSecond));
  const longest = median(feed.map((f) => f.longest));
  const worst = Math.max(...feed.map((f) => f.longest));
  console.log(
    `\nFeed with ${largest.n} messages open and drawn: ${Math.round(perSecond)} message.create frames/s over a ` +
      `WebSocket (${BURST} frames, to the last row drawn; goal ≥ ${GOALS.feedPerSecond}), ${(perSecond / floorPerSecond).toFixed(2)}× a bare ` +
      `socket that only parses them (${Math.round(floorPerSecond)}/s); a burst of ${SHORT_BURST}: longest task ` +
      `${longest.toFixed(0)} ms median, ${worst.toFixed(0)} ms worst (goal: none over ${GOALS.longestTaskMs} ms); ${median(feed.map((f) => f.rows))} rows drawn after.`,
  );
  if (reacted) {
    const keys = [
      'requests',
      'rowsMs',
      'answersMs',
      'drawnMs',
      'commits',
      'commitsAfterFirstAnswer',
      'commitsAfterAnswers',
      'longest',
      'longTasks',
    ];
    const of = (list) => Object.fromEntries(keys.map((k) => [k, med(list, k)]));
    const rowsOf = [['with reactions on all 50', of(reactionSamples.reacted), reactionSamples.reacted]];
    if (reactionSamples.plain.length)
      rowsOf.push(['the same 50, no reactions', of(reactionSamples.plain), reactionSamples.plain]);
    console.log('\nThe built client, switch to a channel of 50 messages (median; renders are React commits)\n');
    console.log(
      '| channel | reaction requests | click → rows ms | click → last answer ms | click → reactions drawn ms | ' +
        'renders click → drawn | after the first answer | after the last answer | longest task ms | tasks over 50 ms (worst run) |',
    );
    console.log('|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
    for (const [label, r, list] of rowsOf)
      console.log(
        `| ${label} | ${r.requests} | ${r.rowsMs.toFixed(0)} | ${r.answersMs.toFixed(0)} | ${r.drawnMs.toFixed(0)} | ` +
          `${r.commits} | ${r.commitsAfterFirstAnswer} | ${r.commitsAfterAnswers} | ${r.longest.toFixed(0)} | ` +
          `${r.longTasks} (${Math.max(...list.map((x) => x.longTasks))}) |`,
      );
    const r = rowsOf[0][1];
    const base = rowsOf[1]?.[1];
    console.log(
      `\nGoals of the switch with reactions: no task over ${GOALS.longestTaskMs} ms: ${r.longTasks} (${r.longTasks === 0 ? 'met' : 'missed'}); ` +
        `the reactions drawn within 2 renders after the answers: ${r.commitsAfterAnswers} ` +
        `(${r.commitsAfterAnswers <= 2 ? 'met' : 'missed'}); requests: ${r.requests}, one per message ` +
        `(${r.requests === 50 ? 'unchanged' : 'changed'})` +
        (base
          ? `; click → reactions drawn ÷ the same switch without reactions: ${(r.drawnMs / base.drawnMs).toFixed(2)}.`
          : '.'),
    );
  }
  const top = results.at(-1);
  // Each goal by name: [what, the figure, how it is written, the goal's bound, at most or at least].
  const goals = [
    [`opening at ${top.n} ÷ at ${base.n}`, top.list.ms / base.list.ms, 2, GOALS.openGrowth, 'max'],
    [`a live message at ${top.n} ÷ at ${base.n}`, top.list.append / base.list.append, 2, GOALS.liveGrowth, 'max'],
    [
      `${base.list.rows} rows ÷ the markdown-it floor, first opening of a page`,
      base.list.ms / base.floor.ms,
      2,
      GOALS.rowsToFloor,
      'max',
    ],
    [
      `${base.list.rows} rows ÷ the markdown-it floor, warm`,
      base.list.steady / base.floor.steady,
      2,
      GOALS.rowsToFloor,
      'max',
    ],
    [`feed frames/s with ${largest.n} messages drawn`, perSecond, 0, GOALS.feedPerSecond, 'min'],
    [`feed: the longest task of a burst of ${SHORT_BURST}, ms (worst run)`, worst, 0, GOALS.longestTaskMs, 'max'],
  ];
  console.log('\nGoals:');
  for (const [what, value, digits, bound, kind] of goals) {
    const met = kind === 'max' ? value <= bound : value >= bound;
    console.log(
      `- ${what}: ${value.toFixed(digits)} (${kind === 'max' ? '≤' : '≥'} ${bound}: ${met ? 'met' : 'missed'})`,
    );
  }
  const load = (l) => l.map((x) => x.toFixed(2)).join(' / ');
  console.log(`\nLoad average (1 / 5 / 15 min) at the start: ${load(loadBefore)}; at the end: ${load(loadavg())}.`);
} finally {
  await browser.close();
  await burst.close();
  await appWeb.close();
  await listWeb.close();
  await service.close();
  rmSync(listDir, { recursive: true, force: true });
}
