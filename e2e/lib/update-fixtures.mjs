// Update packages for the shell's updater tests: an install folder copied from the build, a package
// of the next version signed at test time by minisign with the build's development key, and the
// processes that run from an install folder (a restart starts them detached).
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { binDir } from '../../tools/harness/settings.mjs';
import { poll } from '../../tools/harness/wait.mjs';

const cmakeDir = join(binDir, '..', 'cmake');
export const devKey = join(cmakeDir, 'update-key', 'zorvant-dev.key');
export const nextVersionProgram = join(cmakeDir, 'next-version', 'zorvant');
export const NEXT_VERSION = '0.2.57';

const PROGRAMS = ['zorvant', 'zorvant-screenshare'];

/** A copy of the built install folder, with a file that only this old version has. */
export function makeInstall(root) {
  const dir = join(root, 'zorvant');
  mkdirSync(dir, { recursive: true });
  for (const name of PROGRAMS) copyFileSync(join(binDir, name), join(dir, name));
  execFileSync('chmod', ['755', ...PROGRAMS.map((n) => join(dir, n))]);
  writeFileSync(join(dir, 'old-only.txt'), 'только в старой версии\n');
  return dir;
}

/** The next version's install folder as a gzip-compressed tar, made by the tar program. */
export function makePackage(root) {
  const content = join(root, 'package-content');
  mkdirSync(content, { recursive: true });
  copyFileSync(nextVersionProgram, join(content, 'zorvant'));
  copyFileSync(join(binDir, 'zorvant-screenshare'), join(content, 'zorvant-screenshare'));
  execFileSync('chmod', ['755', join(content, 'zorvant'), join(content, 'zorvant-screenshare')]);
  const file = join(root, `zorvant-${NEXT_VERSION}-linux-x86_64.tar.gz`);
  execFileSync('tar', ['czf', file, '-C', content, '.']);
  return readFileSync(file);
}

/** The base64 of the minisign signature file over `bytes`, as the manifest carries it. */
export function sign(root, bytes, { key = devKey, legacy = false } = {}) {
  const file = join(root, `signed-${Date.now()}-${Math.random().toString(36).slice(2)}`);
  writeFileSync(file, bytes);
  execFileSync('minisign', ['-S', ...(legacy ? ['-l'] : []), '-s', key, '-m', file, '-x', `${file}.minisig`], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  return readFileSync(`${file}.minisig`).toString('base64');
}

/** Ids of the processes whose program file lies in `dir` (the shell and nothing else started from there). */
export function processesIn(dir) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`).startsWith(`${dir}/`)) pids.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

/** Ends the processes started from `dir`, by their ids. */
export async function stopProcessesIn(dir) {
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    const pids = processesIn(dir);
    if (pids.length === 0) return;
    for (const pid of pids) {
      try {
        process.kill(pid, signal);
      } catch {
        // already ended
      }
    }
    await poll(() => !processesIn(dir).length, { timeout: 5000, what: 'no process left' }).catch(() => {});
  }
}
