// Shell start benchmark: cold starts of the real `zorvant` under Xvfb, each with a fresh data
// folder, timed from process spawn to the page's first paint, to its module scripts having run
// (DOMContentLoaded ends after them; #root must have children by first contentful paint), and
// the memory of the whole process tree (shell plus web engine processes) once the page is idle.
//
//   node tools/bench/shell-start.mjs [--runs N] [--idle SECONDS]
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { DevToolsPage, freePort, startXvfb } from '../../e2e/lib/shell.mjs';
import { binDir } from '../../e2e/lib/settings.mjs';

const argValue = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? Number(process.argv[i + 1]) : fallback;
};
const runs = argValue('--runs', 5);
const idleSeconds = argValue('--idle', 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const nowEpoch = () => performance.timeOrigin + performance.now();

const dataHomes = [];

const GOAL_FIRST_RENDER_MS = 1000;
const GOAL_MEMORY_MB = 200;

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

/** Sum of RSS and PSS in MiB over the tree; PSS counts shared pages once across the tree. */
function treeMemory(rootPid) {
  let rssKb = 0;
  let pssKb = 0;
  const pids = processTree(rootPid);
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rssKb += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pssKb += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      rssKb += Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0);
    }
  }
  return { processes: pids.length, rss: rssKb / 1024, pss: pssKb / 1024 };
}

async function findAppPage(port, proc, timeoutMs = 30000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (proc.exitCode !== null) throw new Error(`zorvant exited with ${proc.exitCode}`);
    try {
      const targets = await (await fetch(`http://127.0.0.1:${port}/json`)).json();
      const target = targets.find((t) => t.type === 'page' && t.url.startsWith('app://localhost/'));
      if (target) return DevToolsPage.connect(target.webSocketDebuggerUrl);
    } catch {
      // the endpoint is not up yet
    }
    await sleep(20);
  }
  throw new Error('no app page');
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
const PAGE_TIMES = `(async () => {
  const paint = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;
  for (let i = 0; i < 500 && !(paint('first-contentful-paint') !== null && document.querySelector('#root > *')); i++) {
    await new Promise((r) => setTimeout(r, 20));
  }
  const nav = performance.getEntriesByType('navigation')[0];
  return {
    timeOrigin: performance.timeOrigin,
    firstPaint: paint('first-paint'),
    firstContentfulPaint: paint('first-contentful-paint'),
    scriptsRun: nav ? nav.domContentLoadedEventEnd : null,
    rootFilled: !!document.querySelector('#root > *'),
  };
})()`;

// The page does not yet ask for its window when it is ready, so the hidden window paints only at
// the shell's 8 s fallback. The second mode asks over DevTools as soon as the page is reachable,
// standing in for that call; its figures bound what the page will get once it makes the call.
const MODES = [
  { label: 'as built', show: false },
  { label: 'window shown on connect', show: true },
];

async function coldStart(display, mode) {
  const dataHome = mkdtempSync(join(tmpdir(), 'zorvant-bench-'));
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
  const proc = spawn(join(binDir, 'zorvant'), [], { env, stdio: 'ignore' });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  try {
    const page = await findAppPage(port, proc);
    let shownAt = null;
    if (mode.show) {
      await page.waitFor('!!window.__ZORVANT_SHELL__', { interval: 10 });
      await evaluateSettled(page, `window.__ZORVANT_SHELL__.invoke('plugin:window|show', {})`);
      shownAt = nowEpoch() - spawnedAt;
    }
    const t = await evaluateSettled(page, PAGE_TIMES);
    if (!t.rootFilled || t.firstContentfulPaint === null)
      throw new Error(`the page did not render: ${JSON.stringify(t)}`);
    await sleep(idleSeconds * 1000);
    const memory = treeMemory(proc.pid);
    page.close();
    const fromSpawn = (ms) => (ms === null ? null : t.timeOrigin + ms - spawnedAt);
    return {
      firstPaint: fromSpawn(t.firstPaint ?? t.firstContentfulPaint),
      firstContentfulPaint: fromSpawn(t.firstContentfulPaint),
      scriptsRun: fromSpawn(t.scriptsRun),
      shownAt,
      ...memory,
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

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  return { median, min: sorted[0], max: sorted[sorted.length - 1] };
}

async function main() {
  const binary = join(binDir, 'zorvant');
  if (!existsSync(binary)) throw new Error(`${binary} is missing; run make build first`);
  const x = await startXvfb();
  const results = new Map(MODES.map((m) => [m, []]));
  try {
    // Interleaved, so that a slow spell of the machine weighs on both modes alike.
    for (let i = 0; i < runs; i++) {
      for (const mode of MODES) results.get(mode).push(await coldStart(x.display, mode));
    }
  } finally {
    await x.stop();
    await sleep(500);
    for (const dir of dataHomes) {
      try {
        rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      } catch (error) {
        console.error(`left ${dir}: ${error.message}`);
      }
    }
  }

  const rows = [
    ['first paint', 'firstPaint', 'ms', GOAL_FIRST_RENDER_MS],
    ['first contentful paint (#root filled)', 'firstContentfulPaint', 'ms', GOAL_FIRST_RENDER_MS],
    ['index.html scripts run (DOMContentLoaded end)', 'scriptsRun', 'ms', null],
    ['window shown (show call answered)', 'shownAt', 'ms', null],
    [`process tree RSS, idle ${idleSeconds} s`, 'rss', 'MB', GOAL_MEMORY_MB],
    [`process tree PSS, idle ${idleSeconds} s`, 'pss', 'MB', GOAL_MEMORY_MB],
  ];
  const fmt = (v) => (v >= 100 ? v.toFixed(0) : v.toFixed(1));
  const lines = [];
  for (const mode of MODES) {
    const list = results.get(mode);
    for (const [label, key, unit, goal] of rows) {
      const values = list.map((r) => r[key]).filter((v) => v !== null);
      if (!values.length) continue;
      const s = stats(values);
      const verdict = goal === null ? '' : s.max < goal ? 'met' : s.median < goal ? 'median only' : 'missed';
      lines.push([
        mode.label,
        label,
        `${fmt(s.median)} ${unit}`,
        `${fmt(s.min)} ${unit}`,
        `${fmt(s.max)} ${unit}`,
        goal === null ? '' : `< ${goal} ${unit}`,
        verdict,
      ]);
    }
  }
  const header = ['mode', 'measure', 'median', 'min', 'max', 'goal', ''];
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
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
