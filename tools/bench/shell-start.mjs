// Shell start benchmark: cold starts of the real `zorvant` under Xvfb, each with a fresh data
// folder, timed from process spawn to the page's first paint, to its module scripts having run
// (DOMContentLoaded ends after them; #root must have children by first contentful paint), to the
// main view, and the memory of the whole process tree (shell plus web engine processes, renderers
// counted) and the page's JS heap once the page is idle (signed in: with a text channel open, 5 s
// after its last load). Signed out, twice: a first start, which opens the what's-new window beside
// the sign-in screen, and a start whose data folder has seen this version's notes. The window is shown by the page itself once it is ready. Beside it, in the same run, the
// floor: a bare Qt WebEngine view showing a one-line page, shown at once; and the same view shown
// only once its page has loaded, which is what a window that its page shows costs the engine.
//
// After the memory, the CPU time of the whole process tree over an idle window (--cpu-idle, 60 s by
// default, 0 to leave it out), per second of the window.
//
//   node tools/bench/shell-start.mjs [--runs N] [--idle SECONDS] [--cpu-idle SECONDS] [--signed-out] [--peer DIR]
//   (--signed-out: the signed-out starts and the floors only; --peer: the same starts of the program in
//   DIR, another build, interleaved in the same rounds)
// The signed-in starts need the stand-in service on the port the build talks to; it is started here.
import { spawn } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { freePort, pageOnPort, startXvfb } from '../harness/shell.mjs';
import { binDir, servicePort, version } from '../harness/settings.mjs';
import { loginTokens } from '../harness/signin.mjs';
import { startService } from '../service/main.mjs';

const argValue = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? Number(process.argv[i + 1]) : fallback;
};
const runs = argValue('--runs', 5);
const idleSeconds = argValue('--idle', 5);
const cpuIdleSeconds = argValue('--cpu-idle', 60);
const signedOutOnly = process.argv.includes('--signed-out');
const peerDir = process.argv.includes('--peer') ? process.argv[process.argv.indexOf('--peer') + 1] : null;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const nowEpoch = () => performance.timeOrigin + performance.now();

const dataHomes = [];

// Goals as ratios to the floors' medians in the same run: first contentful paint against the floor
// shown after its load (signed in and signed out alike), idle PSS against the first floor's (a first
// start, with the what's-new window's second page, against a goal of its own).
const GOAL_FIRST_CONTENTFUL_PAINT = 1.15;
const GOAL_IDLE_PSS = 1.15;
const GOAL_FIRST_START_PSS = 1.3;
// The signed-in page from its scripts having run to ready: an absolute goal in ms.
const GOAL_SCRIPTS_TO_READY_MS = 120;
// An idle window's CPU time, in CPU seconds per second of the whole process tree (the floor's is printed beside it).
const GOAL_IDLE_CPU = 0.15;
const CLOCK_TICKS = 100;
// The service requests of a signed-in start whose times are printed, by the end of their address (the
// engine keeps no resource timing for the app's own scheme).
const START_REQUESTS = [
  ['bootstrap', /\/client\/bootstrap$/],
  ['refresh', /\/auth\/refresh$/],
  ['me', /\/users\/@me$/],
  ['listServers', /\/servers$/],
  ['mentionCounts', /\/users\/@me\/mentions$/],
];

/** The pid and every descendant, from the parent ids in /proc/<pid>/stat. */
function processTree(rootPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // the process ended while the list was read
    }
  }
  const tree = [];
  const queue = [rootPid];
  while (queue.length) {
    const pid = queue.shift();
    tree.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return tree;
}

/**
 * Sum of RSS and PSS in MiB over the tree; PSS counts shared pages once across the tree. Renderers
 * are the children of the engine's zygote (forked from it, they keep its command line).
 */
function treeMemory(rootPid) {
  let rssKb = 0;
  let pssKb = 0;
  const pids = processTree(rootPid);
  const zygotes = new Set();
  const parents = new Map();
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      parents.set(pid, Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').includes('--type=zygote')) zygotes.add(pid);
    } catch {
      // it ended meanwhile
    }
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rssKb += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pssKb += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      rssKb += Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0);
    }
  }
  const renderers = pids.filter((pid) => zygotes.has(parents.get(pid))).length;
  return { processes: pids.length, renderers, rss: rssKb / 1024, pss: pssKb / 1024 };
}

/** CPU seconds (user and system) used so far by each process of the tree, by pid. */
function treeCpu(rootPid) {
  const used = new Map();
  for (const pid of processTree(rootPid)) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      used.set(pid, (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS);
    } catch {
      // it ended meanwhile
    }
  }
  return used;
}

/** CPU seconds per second of the tree over `seconds` of idle time; a process started meanwhile counts from 0. */
async function idleCpu(rootPid, seconds) {
  const before = treeCpu(rootPid);
  const start = performance.now();
  await sleep(seconds * 1000);
  const after = treeCpu(rootPid);
  const wall = (performance.now() - start) / 1000;
  let spent = 0;
  for (const [pid, cpu] of after) spent += cpu - (before.get(pid) ?? 0);
  return spent / wall;
}

function findAppPage(port, proc, prefix = 'app://localhost/') {
  // Generous: on a machine shared with other builds the engine can take long to come up.
  return pageOnPort(port, prefix, {
    timeout: 90000,
    interval: 20,
    check: () => {
      if (proc.exitCode !== null) throw new Error(`the program exited with ${proc.exitCode}`);
    },
  });
}

// The first document can still be replaced while it is being reached; ask the new one again.
async function evaluateSettled(page, expression) {
  for (let attempt = 0; ; attempt++) {
    try {
      return await page.evaluate(expression);
    } catch (error) {
      if (attempt >= 100 || !/context|destroyed/i.test(error.message)) throw error;
      await sleep(20);
    }
  }
}

// Times in the page are relative to its time origin, an epoch time in milliseconds.
const pageTimes = (ready) => `(async () => {
  const paint = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;
  let readyAt = null;
  const loaded = () => (performance.getEntriesByType('navigation')[0]?.loadEventEnd ?? 0) > 0;
  for (let i = 0; i < 1500 && !(paint('first-contentful-paint') !== null && readyAt !== null && loaded()); i++) {
    if (readyAt === null && document.querySelector(${JSON.stringify(ready)})) readyAt = performance.now();
    await new Promise((r) => setTimeout(r, 10));
  }
  const nav = performance.getEntriesByType('navigation')[0];
  // The page's own mark of the moment it was ready and asked for its window, when it sets one.
  const readyMark = performance.getEntriesByName('zorvant:ready')[0]?.startTime ?? null;
  const requests = performance.getEntriesByType('resource').map((e) => ({
    name: e.name,
    start: e.startTime,
    end: e.responseEnd,
  }));
  return {
    timeOrigin: performance.timeOrigin,
    firstPaint: paint('first-paint'),
    firstContentfulPaint: paint('first-contentful-paint'),
    scriptsRun: nav ? nav.domContentLoadedEventEnd : null,
    pageLoad: nav && nav.loadEventEnd > 0 ? nav.loadEventEnd : null,
    readyAt,
    readyMark,
    requests,
    marks: performance.getEntriesByType('mark').map((e) => ({ name: e.name, at: e.startTime })),
  };
})()`;

const bareView = join(binDir, '..', 'cmake', 'bench', 'bare-view');

// Interleaved in each round, so that a slow spell of the machine weighs on every mode alike.
const OWN_MODES = [
  {
    label: 'signed in: main view',
    program: join(binDir, 'zorvant'),
    signedIn: true,
    seen: true,
    ready: '.app-shell',
    openChannel: { server: 'Зорвант Лаунж', channel: 'общий' },
  },
  {
    label: "first start, signed out: sign-in screen and what's-new",
    program: join(binDir, 'zorvant'),
    ready: '#root > *',
    whatsNew: true,
  },
  {
    label: 'signed out, notes seen: sign-in screen',
    program: join(binDir, 'zorvant'),
    seen: true,
    ready: '#root > *',
  },
  { label: 'floor: bare web view, one-line page', program: bareView, floor: true, prefix: 'data:', ready: '#root > *' },
  {
    label: 'floor shown after its load',
    program: bareView,
    args: ['--show-after-load'],
    prefix: 'data:',
    ready: '#root > *',
  },
].filter((mode) => !(signedOutOnly && mode.signedIn));
const MODES = [
  ...OWN_MODES,
  ...(peerDir
    ? OWN_MODES.filter((mode) => !mode.prefix).map((mode) => ({
        ...mode,
        label: `${mode.label} (peer: ${peerDir})`,
        program: join(peerDir, 'zorvant'),
      }))
    : []),
];

// Opens a text channel the way a user does and answers once its messages are drawn.
const openChannel = ({ server, channel }) => `(async () => {
  const until = Date.now() + 20000;
  const wait = async (test) => {
    while (!test()) {
      if (Date.now() > until) throw new Error('the channel did not open');
      await new Promise((r) => setTimeout(r, 20));
    }
  };
  const pill = () => document.querySelector('.server-rail .server-pill[title=${JSON.stringify(server)}]');
  await wait(pill);
  pill().click();
  const row = () => document.querySelector('.channel-select[title=${JSON.stringify(channel)}]');
  await wait(row);
  row().click();
  await wait(() => document.querySelector('.message-row'));
  return true;
})()`;

// Answers once no request has started or ended for half a second.
const loadsSettled = `(async () => {
  const last = () => Math.max(0, ...performance.getEntriesByType('resource').map((e) => e.responseEnd));
  let seen = -1;
  while (seen !== performance.getEntriesByType('resource').length || performance.now() - last() < 500) {
    seen = performance.getEntriesByType('resource').length;
    await new Promise((r) => setTimeout(r, 100));
  }
  return true;
})()`;

/** Starts `program` on the display with its own data folder and a DevTools port of its own. */
async function startProgram(program, display, dataHome, args = []) {
  const port = await freePort();
  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_DATA_HOME: dataHome,
    XDG_RUNTIME_DIR: dataHome,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    QT_QPA_PLATFORM: 'xcb',
  };
  // Chromium's sandbox does not start as root; only the benchmark turns it off, never the product.
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  const spawnedAt = nowEpoch();
  const proc = spawn(program, args, { env, stdio: 'ignore' });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  return { proc, exited, port, spawnedAt };
}

async function coldStart(display, mode, templates) {
  const dataHome = mkdtempSync(join(tmpdir(), 'zorvant-bench-'));
  // Each signed-in start has a session of its own: the service rotates the refresh token on use.
  if (mode.signedIn) cpSync(templates.signedIn.pop(), dataHome, { recursive: true });
  else if (mode.seen) cpSync(templates.seen, dataHome, { recursive: true });
  const { proc, exited, port, spawnedAt } = await startProgram(mode.program, display, dataHome, mode.args);
  try {
    const page = await findAppPage(port, proc, mode.prefix);
    const t = await evaluateSettled(page, pageTimes(mode.ready));
    if (t.readyAt === null || t.firstContentfulPaint === null)
      throw new Error(
        `${mode.label}: the page did not render: ${JSON.stringify(t)}; it reads ` +
          (await evaluateSettled(page, `document.body.innerText.slice(0, 200)`)),
      );
    if (mode.openChannel) await evaluateSettled(page, openChannel(mode.openChannel));
    await evaluateSettled(page, loadsSettled);
    // The first start's second window, drawn, before the idle time counts.
    if (mode.whatsNew) {
      const notes = await findAppPage(port, proc, 'app://localhost/whatsnew.html');
      await evaluateSettled(notes, loadsSettled);
      notes.close();
    }
    await sleep(idleSeconds * 1000);
    const memory = treeMemory(proc.pid);
    const heap = await page.send('Runtime.getHeapUsage');
    const cpu = cpuIdleSeconds > 0 ? await idleCpu(proc.pid, cpuIdleSeconds) : null;
    if (mode.signedIn && (await evaluateSettled(page, `!document.querySelector('.app-shell')`)))
      throw new Error(`${mode.label}: the page is signed out after its idle time`);
    page.close();
    const fromSpawn = (ms) => (ms === null ? null : t.timeOrigin + ms - spawnedAt);
    // Each start request's first occurrence, relative to the scripts having run.
    const requests = {};
    for (const [name, pattern] of START_REQUESTS) {
      const entry = t.requests.find((e) => pattern.test(new URL(e.name).pathname));
      if (entry) requests[name] = { start: entry.start - t.scriptsRun, end: entry.end - t.scriptsRun };
    }
    // Each mark's first occurrence.
    const marks = Object.fromEntries(t.marks.reverse().map((m) => [m.name, m.at - t.scriptsRun]));
    return {
      firstPaint: fromSpawn(t.firstPaint ?? t.firstContentfulPaint),
      firstContentfulPaint: fromSpawn(t.firstContentfulPaint),
      scriptsRun: mode.floor ? null : fromSpawn(t.scriptsRun),
      pageLoad: fromSpawn(t.pageLoad),
      readyAt: fromSpawn(t.readyAt),
      readyMark: fromSpawn(t.readyMark),
      scriptsToReady: mode.floor || t.readyMark === null ? null : t.readyMark - t.scriptsRun,
      scriptsToMainView: mode.floor ? null : t.readyAt - t.scriptsRun,
      // From the moment the page asked for its window (the floors: their load) to its first contentful paint.
      readyToPaint: t.firstContentfulPaint - (t.readyMark ?? t.pageLoad),
      requests,
      marks,
      ...memory,
      jsHeap: heap.usedSize / 2 ** 20,
      cpu,
    };
  } finally {
    if (proc.exitCode === null) {
      proc.kill('SIGTERM');
      const timer = setTimeout(() => proc.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    // Removed once Xvfb is gone: the session bus that Qt starts on demand lives until then.
    dataHomes.push(dataHome);
  }
}

/**
 * A data folder whose local storage says this version's notes were seen and, signed in, holds a
 * session, written by one start of the shell and ended the program's own way so that the profile is
 * on disk. Each run of such a mode starts from a copy.
 */
async function dataTemplate(display, serviceUrl, { signedIn }) {
  const dataHome = mkdtempSync(join(tmpdir(), 'zorvant-bench-session-'));
  dataHomes.push(dataHome);
  const { proc, exited, port } = await startProgram(join(binDir, 'zorvant'), display, dataHome);
  const page = await findAppPage(port, proc);
  await page.waitFor('!!window.__ZORVANT_SHELL__', { interval: 20, timeout: 90000 });
  let stored = `localStorage.setItem('zorvant_whats_new_seen', ${JSON.stringify(version)});`;
  if (signedIn) {
    const pair = await loginTokens(serviceUrl, { email: 'demo@zorvant.test', password: 'demo-password' });
    const session = JSON.stringify({ accessToken: pair.access_token, refreshToken: pair.refresh_token });
    stored += `localStorage.setItem('zorvant_session', ${JSON.stringify(session)});`;
  }
  await evaluateSettled(page, `${stored} 1`);
  // Not awaited: the process may end before it answers.
  page.evaluate(`window.__ZORVANT_SHELL__.invoke('plugin:process|exit', { code: 0 }), 1`).catch(() => {});
  await Promise.race([exited, sleep(15000)]);
  if (proc.exitCode === null) proc.kill('SIGKILL');
  page.close();
  // The single-instance files of that start are not part of a cold start.
  for (const name of readdirSync(dataHome))
    if (/\.(sock|lock)$/.test(name)) rmSync(join(dataHome, name), { force: true });
  return dataHome;
}

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  return { median, min: sorted[0], max: sorted[sorted.length - 1] };
}

async function main() {
  for (const mode of MODES)
    if (!existsSync(mode.program)) throw new Error(`${mode.program} is missing; run make build first`);
  const service = await startService({ port: servicePort, host: '127.0.0.1', quiet: true });
  const x = await startXvfb();
  const results = new Map(MODES.map((m) => [m, []]));
  const loadBefore = loadavg();
  try {
    const templates = { signedIn: [], seen: await dataTemplate(x.display, service.url, { signedIn: false }) };
    if (!signedOutOnly)
      for (let i = 0; i < runs * MODES.filter((mode) => mode.signedIn).length; i++)
        templates.signedIn.push(await dataTemplate(x.display, service.url, { signedIn: true }));
    for (let i = 0; i < runs; i++) {
      for (const mode of MODES) results.get(mode).push(await coldStart(x.display, mode, templates));
    }
  } finally {
    await x.stop();
    await service.close();
    await sleep(500);
    for (const dir of dataHomes) {
      try {
        rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      } catch (error) {
        console.error(`left ${dir}: ${error.message}`);
      }
    }
  }

  // [label, key, unit, goal, the floor's key, the floor: 'shown' for the one shown after its load]
  const rows = [
    ['first paint', 'firstPaint', 'ms', null],
    // Beside the floor that shows its window once its page has loaded, as the client's page does.
    [
      'first contentful paint (÷ the floor shown after its load, its first contentful paint)',
      'firstContentfulPaint',
      'ms',
      (mode) => (mode.floor || mode.args ? null : GOAL_FIRST_CONTENTFUL_PAINT),
      'firstContentfulPaint',
      'shown',
    ],
    ['page load (load event end)', 'pageLoad', 'ms', null],
    ['index.html scripts run (DOMContentLoaded end)', 'scriptsRun', 'ms', null],
    ['ready (main view or sign-in screen in the DOM, as polled)', 'readyAt', 'ms', null],
    ['ready (the page asks for its window)', 'readyMark', 'ms', null],
    ['scripts run → page ready', 'scriptsToReady', 'ms', null],
    ['scripts run → main view polled in the DOM', 'scriptsToMainView', 'ms', null],
    ['ready → first contentful paint (the floors: page load →)', 'readyToPaint', 'ms', null, 'readyToPaint', 'shown'],
    [`process tree RSS, idle ${idleSeconds} s`, 'rss', 'MB', null],
    [
      `process tree PSS, idle ${idleSeconds} s`,
      'pss',
      'MB',
      (mode) => (mode.whatsNew ? GOAL_FIRST_START_PSS : mode.floor || mode.args ? null : GOAL_IDLE_PSS),
    ],
    [`page JS heap used, idle ${idleSeconds} s`, 'jsHeap', 'MB', null],
    ['renderer processes, idle', 'renderers', '', null],
    // An absolute goal (CPU seconds per second), judged on the signed-out starts; the floor's own row is beside it.
    [
      `process tree CPU s per second, idle ${cpuIdleSeconds} s (goal absolute)`,
      'cpu',
      's/s',
      (mode) => (mode.floor || mode.args || mode.signedIn ? null : GOAL_IDLE_CPU),
      'cpu',
      null,
      true,
    ],
  ];
  const fmt = (v) =>
    v >= 100 || Number.isInteger(v) ? v.toFixed(0) : Math.abs(v) < 1 ? v.toPrecision(2) : v.toFixed(1);
  const withUnit = (v, unit) => (unit ? `${fmt(v)} ${unit}` : fmt(v));
  const floor = results.get(MODES.find((m) => m.floor));
  const shownFloor = results.get(MODES.find((m) => m.args?.includes('--show-after-load')));
  // The second floor is judged against the first, as the program is: what a page-shown window costs.
  const floorMedian = (key, which) => {
    const values = (which === 'shown' ? shownFloor : floor).map((r) => r[key]).filter((v) => v !== null);
    return values.length ? stats(values).median : null;
  };
  const lines = [];
  for (const mode of MODES) {
    const list = results.get(mode);
    for (const [label, key, unit, goalOf, floorKey = key, which, absolute = false] of rows) {
      const values = list.map((r) => r[key]).filter((v) => v !== null);
      if (!values.length) continue;
      const s = stats(values);
      const goal = typeof goalOf === 'function' ? goalOf(mode) : goalOf;
      const own = which === 'shown' && mode.args?.includes('--show-after-load');
      const base = mode.floor || own || absolute || key.startsWith('scripts') ? null : floorMedian(floorKey, which);
      const ratio = base ? s.median / base : null;
      const judged = goal !== null && (absolute || ratio !== null);
      const met = absolute ? s.median <= goal : ratio <= goal;
      lines.push([
        mode.label,
        label,
        withUnit(s.median, unit),
        withUnit(s.min, unit),
        withUnit(s.max, unit),
        ratio === null ? '' : `${ratio.toFixed(2)}×`,
        judged ? (absolute ? `≤ ${goal} ${unit}` : `≤ ${goal}×`) : '',
        judged ? (met ? 'met' : 'missed') : '',
      ]);
    }
  }
  const header = ['mode', 'measure', 'median', 'min', 'max', '÷ floor', 'goal', ''];
  const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
  const print = (cells) =>
    console.log(
      cells
        .map((c, i) => c.padEnd(widths[i]))
        .join('  ')
        .trimEnd(),
    );
  const processes = results.get(MODES[0])[0].processes;
  console.log(
    `\nzorvant: ${runs} cold starts per mode under Xvfb (fresh data folder each), times from process spawn; ${processes} processes in the tree`,
  );
  print(header);
  print(widths.map((w) => '-'.repeat(w)));
  lines.forEach(print);
  const signedIn = MODES.find((m) => m.signedIn);
  if (signedIn) {
    const list = results.get(signedIn);
    const toReady = list.map((r) => r.scriptsToReady).filter((v) => v !== null);
    if (toReady.length) {
      const median = stats(toReady).median;
      console.log(
        `\nSigned in, scripts run → page ready: ${fmt(median)} ms median (goal ≤ ${GOAL_SCRIPTS_TO_READY_MS} ms: ` +
          `${median <= GOAL_SCRIPTS_TO_READY_MS ? 'met' : 'missed'}).`,
      );
    }
    console.log(
      '\nSigned in, the start requests against the scripts having run (ms, median of the starts: start → answer end)',
    );
    for (const [name] of START_REQUESTS) {
      const seen = list.map((r) => r.requests[name]).filter(Boolean);
      if (!seen.length) continue;
      const start = stats(seen.map((q) => q.start)).median;
      const end = stats(seen.map((q) => q.end)).median;
      console.log(`  ${name.padEnd(20)} ${fmt(start).padStart(5)} → ${fmt(end).padStart(5)}`);
    }
    const markNames = [...new Set(list.flatMap((r) => Object.keys(r.marks)))];
    if (markNames.length) {
      console.log("The page's performance marks against the scripts having run (ms, median)");
      for (const name of markNames) {
        const at = stats(list.map((r) => r.marks[name]).filter((v) => v !== undefined)).median;
        console.log(`  ${name.padEnd(20)} ${fmt(at).padStart(5)}`);
      }
    }
  }
  const load = (l) => l.map((x) => x.toFixed(2)).join(' / ');
  console.log(`\nLoad average (1 / 5 / 15 min) at the start: ${load(loadBefore)}; at the end: ${load(loadavg())}.`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
