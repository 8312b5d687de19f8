// Update packages for the shell's updater tests: an install folder copied from the build, a package
// of the next version signed at test time by minisign with the build's development key (as the
// release tooling signs, its trusted comment naming the version), a hostile one, and the processes
// that run from an install folder (a restart starts them detached).
import { gzipSync } from 'node:zlib';
import { packInstallFolder, signUpdatePackage } from '../../tools/release/update-package.mjs';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { binDir } from '../../tools/harness/settings.mjs';
import { poll } from '../../tools/harness/wait.mjs';

const cmakeDir = join(binDir, '..', 'cmake');
export const devKey = join(cmakeDir, 'update-key', 'zorvant-dev.key');
export const nextVersionProgram = join(cmakeDir, 'next-version', 'zorvant');
export const NEXT_VERSION = '0.2.57';

const PROGRAMS = ['zorvant', 'zorvant-screenshare'];

/**
 * A copy of the built install folder, with a file that only this old version has; `interrupted`: with
 * the unpack folder that an install killed half-way leaves beside it.
 */
export function makeInstall(root, { interrupted = false } = {}) {
  const dir = join(root, 'zorvant');
  mkdirSync(dir, { recursive: true });
  for (const name of PROGRAMS) copyFileSync(join(binDir, name), join(dir, name));
  execFileSync('chmod', ['755', ...PROGRAMS.map((n) => join(dir, n))]);
  writeFileSync(join(dir, 'old-only.txt'), 'только в старой версии\n');
  if (interrupted) {
    mkdirSync(join(root, '.zorvant.update-Kil1ed', 'lib'), { recursive: true });
    writeFileSync(join(root, '.zorvant.update-Kil1ed', 'lib', 'part.bin'), 'unpacked in part');
  }
  return dir;
}

/** The next version's install folder as a gzip-compressed tar, made by the tar program; or a hostile one. */
export function makePackage(root, { hostile = false } = {}) {
  if (hostile) return hostilePaxPackage();
  const content = join(root, 'package-content');
  mkdirSync(content, { recursive: true });
  copyFileSync(nextVersionProgram, join(content, 'zorvant'));
  copyFileSync(join(binDir, 'zorvant-screenshare'), join(content, 'zorvant-screenshare'));
  execFileSync('chmod', ['755', join(content, 'zorvant'), join(content, 'zorvant-screenshare')]);
  return packInstallFolder(content, join(root, `zorvant-${NEXT_VERSION}-linux-x86_64.tar.gz`));
}

/** The base64 of the minisign signature over `bytes` for `version`, as the manifest carries it. */
export function sign(root, bytes, { key = devKey, version = NEXT_VERSION, legacy = false } = {}) {
  return signUpdatePackage(bytes, { key, version, legacy, scratch: root });
}

/** One ustar header block with its check sum. */
function tarHeader(name, type, size) {
  const h = Buffer.alloc(512);
  h.write(name, 0, 100, 'latin1');
  h.write('0000644\0', 100);
  h.write('0000000\0', 108);
  h.write('0000000\0', 116);
  h.write(`${size.toString(8).padStart(11, '0')}\0`, 124);
  h.write('00000000000\0', 136);
  h.write(type, 156);
  h.write('ustar\x0000', 257, 'latin1');
  h.fill(' ', 148, 156);
  let sum = 0;
  for (const b of h) sum += b;
  h.write(`${sum.toString(8).padStart(6, '0')}\0 `, 148);
  return h;
}

const padded = (data) => Buffer.concat([data, Buffer.alloc((512 - (data.length % 512)) % 512)]);

/** A package whose pax header holds a record of length -6 behind a good one, as tar would never write. */
function hostilePaxPackage() {
  const records = Buffer.from('6 a=1\n-6 path=zorvant\n');
  const program = Buffer.from('#!/bin/sh\n');
  return gzipSync(
    Buffer.concat([
      tarHeader('PaxHeaders/zorvant', 'x', records.length),
      padded(records),
      tarHeader('zorvant', '0', program.length),
      padded(program),
      Buffer.alloc(1024),
    ]),
  );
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
