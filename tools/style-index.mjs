#!/usr/bin/env node
// Writes client/styles/styles.css, the list of @imports that inlines every style partial, from the
// partials on disk. The partials go by layer, as the code imports (the tokens, the shared widgets,
// the core, the features in their order, then the shared rows that override them); inside a layer the
// order the file already has is kept, because later rules of equal weight win and partials of one
// feature lean on that. A new partial joins the end of its layer, a deleted one leaves the list.
//
//   node tools/style-index.mjs          rewrites the list when it is stale
//   node tools/style-index.mjs --check  fails when it is stale
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { FEATURE_ORDER } from '../client/core/boundaries.mjs';

export const STYLES_DIR = fileURLToPath(new URL('../client/styles/', import.meta.url));
export const INDEX_NAME = 'styles.css';

const HEADER =
  '/* Written by tools/style-index.mjs from the partials beside it (the build runs it): add a partial,\n' +
  '   not a line here. Inside a layer, move a line to change the order; the tool keeps it. */\n';

// Each layer's test, bottom first; a partial falls in the first layer it passes.
const LAYERS = [
  (p) => p === 'tokens.css',
  (p) => p.startsWith('core/ui/'),
  (p) => p.startsWith('core/'),
  (p) => p.startsWith('app/'),
  ...FEATURE_ORDER.map((f) => (p) => p.startsWith(`${f}/`)),
  (p) => p.startsWith('shared/'),
];

const IMPORT = /@import\s+"\.\/([^"]+)"\s*;/g;

/** The layer of a partial (its path below client/styles/), or -1 for a folder that no layer holds. */
export function layerOf(path) {
  return LAYERS.findIndex((inLayer) => inLayer(path));
}

/** The partials that an index text imports, in its order. */
export function importsOf(text) {
  return [...text.matchAll(IMPORT)].map((m) => m[1]);
}

/**
 * The index for `partials` (paths below client/styles/, with `/`), keeping the order of those that
 * `current` (the index as it stands) already lists. Throws on a partial outside every layer.
 */
export function styleIndex(partials, current = '') {
  const stray = partials.filter((p) => layerOf(p) < 0);
  if (stray.length > 0) throw new Error(`style-index: no layer holds ${stray.join(', ')}`);
  const present = new Set(partials);
  const kept = importsOf(current).filter((p) => present.has(p));
  const keptSet = new Set(kept);
  const added = partials.filter((p) => !keptSet.has(p)).sort();
  const ordered = LAYERS.flatMap((_, layer) => [...kept, ...added].filter((p) => layerOf(p) === layer));
  return HEADER + ordered.map((p) => `@import "./${p}";\n`).join('');
}

/** Every .css file under `dir` but the index, as paths below it. */
export function partialsIn(dir = STYLES_DIR) {
  const walk = (d) =>
    readdirSync(d, { withFileTypes: true }).flatMap((e) =>
      e.isDirectory() ? walk(join(d, e.name)) : e.name.endsWith('.css') ? [join(d, e.name)] : [],
    );
  return walk(dir)
    .map((f) => relative(dir, f).split(sep).join('/'))
    .filter((p) => p !== INDEX_NAME);
}

/** Rewrites the index under `dir` when it differs from what the partials give; true when it did. */
export function writeStyleIndex(dir = STYLES_DIR) {
  const file = join(dir, INDEX_NAME);
  const current = readFileSync(file, 'utf8');
  const next = styleIndex(partialsIn(dir), current);
  if (next === current) return false;
  writeFileSync(file, next);
  return true;
}

/** The build step: brings the index up to date before the first module is read (tests check it, never write it). */
export function styleIndexPlugin() {
  return {
    name: 'zorvant-style-index',
    apply: 'build',
    buildStart() {
      if (writeStyleIndex()) this.info?.(`style-index: rewrote ${INDEX_NAME}`);
    },
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (process.argv.includes('--check')) {
    const current = readFileSync(join(STYLES_DIR, INDEX_NAME), 'utf8');
    if (styleIndex(partialsIn(), current) !== current) {
      console.error(`style-index: client/styles/${INDEX_NAME} is stale; run node tools/style-index.mjs`);
      process.exit(1);
    }
  } else if (writeStyleIndex()) {
    console.log(`style-index: rewrote client/styles/${INDEX_NAME}`);
  }
}
