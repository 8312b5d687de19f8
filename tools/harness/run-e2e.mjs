#!/usr/bin/env node
// Runs the end-to-end files in parallel, each in a network namespace of its own: every file starts
// the stand-in service on the port compiled into the client, and so does any other run on the machine.
//
//   node tools/harness/run-e2e.mjs [--jobs N] [e2e/some.test.mjs ...]
//
// Without files it runs every e2e/*.test.mjs. The job count comes from the cores and the free memory
// (E2E_JOBS or --jobs sets it); a machine that can make no namespace runs the files one by one.
import { spawn, spawnSync } from 'node:child_process';
import { createWriteStream, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { availableParallelism, freemem } from 'node:os';
import { basename, join, relative } from 'node:path';
import { outputDir, repoRoot } from './settings.mjs';
import { testShellBinary } from './shell.mjs';
import { buildTestWindows } from './test-windows.mjs';

// A shell file runs Qt WebEngine and Chromium at once, with Xvfb and the service beside them.
const MEMORY_PER_JOB = 1.5 * 2 ** 30;
// Each file runs for minutes, and half of it waits on its browsers: more files than cores run well,
// but the timing of the voice files suffers past about this on a machine that others load too.
const CORES_PER_JOB = 1.5;
const FILE_TIMEOUT_MS = Number(process.env.E2E_FILE_TIMEOUT_S || 1200) * 1000;
const logDir = join(outputDir, 'logs');
const timingsFile = join(outputDir, 'timings.json');

/**
 * The namespace's network: loopback up, and a veth pair holding 127.0.0.2 and no IPv6 address.
 * Qt WebEngine's Chromium counts a machine whose only link is the loopback one as offline and then
 * gathers no ICE candidate before a page has media permission, so the shell's voice never connects;
 * with the pair up it is online, and every address it can use is still in 127.0.0.0/8.
 */
export const NAMESPACE_NETWORK = [
  'ip link set lo up',
  'ip link add zv0 type veth peer name zv1',
  'ip link set zv0 addrgenmode none',
  'ip link set zv1 addrgenmode none',
  'ip link set zv1 up',
  'ip link set zv0 up',
  'ip addr add 127.0.0.2/32 dev zv0',
].join(' && ');

/** How the files can be kept apart here: as root `unshare -n`, else `unshare -rn`, else not at all. */
export function isolation() {
  const tryIt = (flags) =>
    spawnSync('unshare', [flags, 'sh', '-c', NAMESPACE_NETWORK], { stdio: 'ignore' }).status === 0;
  if (process.getuid?.() === 0 && tryIt('-n')) return ['-n'];
  if (tryIt('-rn')) return ['-rn'];
  return null;
}

/** The job count: `requested` when given, else what the cores and the free memory carry. */
export function jobCount({ requested, cores = availableParallelism(), memory = freemem(), files }) {
  const wanted =
    requested > 0 ? requested : Math.min(Math.floor(cores / CORES_PER_JOB), Math.floor(memory / MEMORY_PER_JOB));
  return Math.max(1, Math.min(wanted, files));
}

function readTimings() {
  try {
    return JSON.parse(readFileSync(timingsFile, 'utf8'));
  } catch {
    return {};
  }
}

const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

/** Runs one file; resolves to `{ file, ok, ms, log, reason }`. */
function runFile(file, unshareFlags) {
  const log = join(logDir, `${basename(file, '.test.mjs')}.log`);
  const out = createWriteStream(log);
  const node = ['node', '--test', '--test-reporter=spec', '--test-force-exit', file];
  const [command, args] = unshareFlags
    ? ['unshare', [...unshareFlags, 'sh', '-c', `${NAMESPACE_NETWORK} && exec "$@"`, 'sh', ...node]]
    : [node[0], node.slice(1)];
  const started = Date.now();
  return new Promise((resolve) => {
    // Its own process group, so that what the file leaves running (Xvfb, a browser) goes with it.
    const child = spawn(command, args, { cwd: repoRoot, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
    const killGroup = () => {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // the group is gone
      }
    };
    running.add(killGroup);
    child.stdout.pipe(out, { end: false });
    child.stderr.pipe(out, { end: false });
    let reason = null;
    const timer = setTimeout(() => {
      reason = `no end after ${seconds(FILE_TIMEOUT_MS)}`;
      killGroup();
    }, FILE_TIMEOUT_MS);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      killGroup();
      running.delete(killGroup);
      if (!reason && code !== 0) reason = signal ? `ended by ${signal}` : `exit code ${code}`;
      const ms = Date.now() - started;
      // Read once the log is written out: its last lines hold the counts.
      out.end(() => {
        const text = readFileSync(log, 'utf8');
        const count = (what) => Number(text.match(new RegExp(`^ℹ ${what} (\\d+)$`, 'm'))?.[1] ?? 0);
        const tests = { pass: count('pass'), fail: count('fail') + count('cancelled') };
        resolve({ file, ok: !reason, ms, log, reason, tests });
      });
    });
  });
}

const running = new Set();

async function main(argv) {
  let requested = Number(process.env.E2E_JOBS || 0);
  const named = [];
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--jobs' || argv[i] === '-j') requested = Number(argv[++i]);
    else named.push(relative(repoRoot, join(process.cwd(), argv[i])));
  }
  const e2eDir = join(repoRoot, 'e2e');
  const files = named.length
    ? named
    : readdirSync(e2eDir)
        .filter((name) => name.endsWith('.test.mjs'))
        .map((name) => `e2e/${name}`);
  if (!files.length) throw new Error('no e2e files to run');

  // Built once here rather than by several files at a time.
  buildTestWindows();
  try {
    testShellBinary();
  } catch {
    // the files that need it report why
  }
  const unshareFlags = isolation();
  const jobs = unshareFlags ? jobCount({ requested, files: files.length }) : 1;
  const timings = readTimings();
  // The longest first, so that no long file starts last; a file not timed yet counts as long.
  const queue = [...files].sort((a, b) => (timings[b] ?? Infinity) - (timings[a] ?? Infinity) || a.localeCompare(b));
  mkdirSync(logDir, { recursive: true });
  console.log(
    unshareFlags
      ? `e2e: ${files.length} files, ${jobs} at a time, each in its own network namespace (unshare ${unshareFlags.join(' ')})`
      : 'e2e: no network namespace can be made here; the files run one by one on the machine’s own network',
  );

  const started = Date.now();
  const results = [];
  const worker = async () => {
    for (let file = queue.shift(); file; file = queue.shift()) {
      const result = await runFile(file, unshareFlags);
      results.push(result);
      timings[file] = result.ms;
      const load = readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
      console.log(`${result.ok ? 'ok  ' : 'FAIL'} ${seconds(result.ms).padStart(8)}  ${file}  (load ${load})`);
    }
  };
  await Promise.all(Array.from({ length: jobs }, worker));
  writeFileSync(timingsFile, `${JSON.stringify(timings, null, 2)}\n`);

  const failed = results.filter((r) => !r.ok);
  for (const r of failed) {
    console.log(`\n──── ${r.file}: ${r.reason} (its whole output, also in ${relative(repoRoot, r.log)}) ────`);
    console.log(readFileSync(r.log, 'utf8'));
  }
  console.log(`\ne2e: ${seconds(Date.now() - started)} in all`);
  if (failed.length) console.log(`failed: ${failed.map((r) => r.file).join(' ')}`);
  const sum = (key) => results.reduce((n, r) => n + r.tests[key], 0);
  console.log(`files: ${results.length - failed.length} passed, ${failed.length} failed`);
  console.log(`tests: ${sum('pass')} passed, ${sum('fail')} failed`);
  return failed.length ? 1 : 0;
}

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    for (const kill of running) kill();
    process.exit(130);
  });
}

if (process.argv[1] && import.meta.url.endsWith(basename(process.argv[1]))) {
  process.exitCode = await main(process.argv.slice(2));
}
