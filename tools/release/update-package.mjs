#!/usr/bin/env node
// Makes an update package: the install folder as a gzip-compressed tar, and its minisign signature
// whose trusted comment names the version and the platform ("zorvant <version> <platform>"), the
// only form the updater installs. Prints the manifest's entry for the platform.
//
//   node tools/release/update-package.mjs <install-folder> <version> <secret-key> [out-folder]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

export const PLATFORM = 'linux-x86_64';

/** The trusted comment a package of `version` is signed with. */
export const trustedComment = (version, platform = PLATFORM) => `zorvant ${version} ${platform}`;

/**
 * The base64 of the minisign signature file over `bytes`, as the manifest carries it. `version: null`
 * leaves minisign's own trusted comment, which the updater refuses; `legacy` signs the file itself
 * rather than its hash. The files signed are written in a new folder under `scratch`, then removed.
 */
export function signUpdatePackage(bytes, { key, version, platform = PLATFORM, legacy = false, scratch = tmpdir() }) {
  const dir = mkdtempSync(join(scratch, 'zorvant-sign-'));
  try {
    const file = join(dir, 'package');
    writeFileSync(file, bytes);
    const comment = version === null ? [] : ['-t', trustedComment(version, platform)];
    execFileSync(
      'minisign',
      ['-S', ...(legacy ? ['-l'] : []), '-s', key, '-m', file, '-x', `${file}.minisig`, ...comment],
      {
        stdio: ['ignore', 'ignore', 'pipe'],
      },
    );
    return readFileSync(`${file}.minisig`).toString('base64');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The folder's content as a gzip-compressed tar, made by the tar program. */
export function packInstallFolder(folder, out) {
  execFileSync('tar', ['czf', out, '-C', folder, '.']);
  return readFileSync(out);
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const [folder, version, key, outDir = '.'] = process.argv.slice(2);
  if (!folder || !version || !key) {
    console.error('usage: update-package.mjs <install-folder> <version> <secret-key> [out-folder]');
    process.exit(2);
  }
  const name = `zorvant-${version}-${PLATFORM}.tar.gz`;
  const bytes = packInstallFolder(resolve(folder), join(resolve(outDir), name));
  const signature = signUpdatePackage(bytes, { key, version });
  writeFileSync(join(resolve(outDir), `${name}.minisig`), Buffer.from(signature, 'base64'));
  console.log(JSON.stringify({ [PLATFORM]: { url: name, signature } }, null, 2));
}
