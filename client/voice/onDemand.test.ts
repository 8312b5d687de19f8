// The room library is large; the page's first load must not reach it through a static import.
// This walks the static imports from the page's entry as the bundler does (type-only imports and
// dynamic import() calls do not count) and fails when one of them pulls the library in.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const CLIENT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const STATIC_IMPORT = /^\s*(?:import|export)\s+(?!type\b)(?:[^'";]*?\sfrom\s+)?['"]([^'"]+)['"]/gm;

function resolveLocal(from: string, spec: string): string | null {
  const base = resolve(dirname(from), spec);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts')]) {
    if (/\.(ts|tsx)$/.test(candidate) && existsSync(candidate)) return candidate;
  }
  return null;
}

/** Every package that the entry reaches by static imports, with the first file that imports it. */
function staticPackages(entry: string): Map<string, string> {
  const packages = new Map<string, string>();
  const seen = new Set<string>();
  const queue = [entry];
  while (queue.length > 0) {
    const file = queue.pop()!;
    if (seen.has(file)) continue;
    seen.add(file);
    const source = readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
    for (const [, spec] of source.matchAll(STATIC_IMPORT)) {
      if (spec.startsWith('.')) {
        const next = resolveLocal(file, spec);
        if (next) queue.push(next);
      } else if (!packages.has(spec)) {
        packages.set(spec, file.slice(CLIENT.length + 1));
      }
    }
  }
  return packages;
}

describe('the page entry', () => {
  const packages = staticPackages(join(CLIENT, 'main.tsx'));

  it('reaches the app but not the room library, which loads with the first join', () => {
    expect(packages.has('react')).toBe(true);
    expect(packages.has('zustand')).toBe(true);
    expect(packages.get('livekit-client')).toBeUndefined();
  });
});
