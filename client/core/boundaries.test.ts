// The seam between core and the features: core imports no feature module, except in the app root
// and the feature state module, and except type-only records of a feature's `types` module.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { CORE_FEATURE_ALLOWED, FEATURE_FOLDERS } from './boundaries.mjs';

const CLIENT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const CORE = join(CLIENT, 'core');

/** Module specifiers of static imports, re-exports and dynamic imports, with whether they are type-only. */
function importsOf(source: string): { specifier: string; typeOnly: boolean }[] {
  const code = source.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:\\])\/\/.*$/gm, '$1');
  const found: { specifier: string; typeOnly: boolean }[] = [];
  const statement = /\b(import|export)\s+(type\s+)?(?:[\w*{}\s,$]+?\s+from\s+)?['"]([^'"]+)['"]/g;
  for (const m of code.matchAll(statement)) found.push({ specifier: m[3], typeOnly: m[2] !== undefined });
  for (const m of code.matchAll(/\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g)) {
    found.push({ specifier: m[1], typeOnly: false });
  }
  return found;
}

/** The feature imports of one core file (path relative to client/core) that break the seam. */
export function seamBreaks(file: string, source: string): string[] {
  if (CORE_FEATURE_ALLOWED.includes(file)) return [];
  const from = dirname(join(CORE, file));
  return importsOf(source)
    .filter(({ specifier, typeOnly }) => {
      if (!specifier.startsWith('.')) return false;
      const [folder, ...rest] = relative(CLIENT, resolve(from, specifier)).split('/');
      if (!FEATURE_FOLDERS.includes(folder)) return false;
      return !(typeOnly && rest.join('/') === 'types');
    })
    .map(({ specifier }) => specifier);
}

function coreSources(dir = CORE): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === 'testing' ? [] : coreSources(path);
    if (!/\.(ts|tsx)$/.test(entry.name) || /\.(test|bench)\.tsx?$/.test(entry.name)) return [];
    return [relative(CORE, path)];
  });
}

describe('the import check', () => {
  it.each([
    ['a feature store', 'session.ts', "import { useFriendsStore } from '../home/friends';", ['../home/friends']],
    [
      'a feature view from a widget',
      'ui/Avatar.tsx',
      "import { X } from '../../messages/MessageRow';",
      ['../../messages/MessageRow'],
    ],
    [
      'a re-export',
      'store.ts',
      "export { selectChannel } from '../servers/activeServer';",
      ['../servers/activeServer'],
    ],
    ['a dynamic import', 'realtime.ts', "const room = await import('../voice/room');", ['../voice/room']],
    ['a multi-line import', 'api.ts', "import {\n  a,\n  b,\n} from '../shell/updater';", ['../shell/updater']],
    ['records of a feature, type-only', 'api.ts', "import type { Server } from '../servers/types';", []],
    ['records imported as values', 'api.ts', "import { Server } from '../servers/types';", ['../servers/types']],
    ['a core module', 'realtime.ts', "import { api } from './api';\nimport x from '../framework/core';", []],
    ['a package', 'store.ts', "import { create } from 'zustand';", []],
    [
      'an import inside a comment',
      'store.ts',
      "// import { x } from '../home/friends';\n/* import '../voice/a' */",
      [],
    ],
    ['the app root', 'app/App.tsx', "import { MainLayout } from '../messages/MainLayout';", []],
    ['the feature state module', 'featureState.ts', "import { useFriendsStore } from '../home/friends';", []],
  ])('%s', (_, file, source, breaks) => {
    expect(seamBreaks(file, source)).toEqual(breaks);
  });
});

describe('client/core', () => {
  const files = coreSources();

  it('is read whole, widgets included', () => {
    expect(files).toEqual(
      expect.arrayContaining(['session/session.ts', 'realtime/realtime.ts', 'ui/Avatar.tsx', 'markdown/inline.ts']),
    );
  });

  it('imports no feature outside the app root and the feature state module', () => {
    const breaks = files.flatMap((file) =>
      seamBreaks(file, readFileSync(join(CORE, file), 'utf8')).map((specifier) => `${file} -> ${specifier}`),
    );
    expect(breaks).toEqual([]);
  });
});
