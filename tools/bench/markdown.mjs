// Markdown benchmark: the client's renderer beside marked and markdown-it on one corpus of chat
// messages, then the renderer alone on hostile texts of 1, 10 and 100 KB (linear time means the
// 100 KB text takes about ten times as long as the 10 KB one).
//
//   node tools/bench/markdown.mjs [--quick]
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

process.env.NODE_ENV = 'production'; // the production build of React, as the client ships it

const root = fileURLToPath(new URL('../..', import.meta.url));
const quick = process.argv.includes('--quick');

async function loadRenderer() {
  const { build } = await import('vite');
  // Inside the repository, so that the bundle's imports of React resolve to node_modules.
  const outDir = join(root, 'tools/bench/.out');
  try {
    await build({
      configFile: false,
      logLevel: 'error',
      root,
      build: {
        lib: { entry: join(root, 'client/core/markdown/index.ts'), formats: ['es'], fileName: 'markdown' },
        outDir,
        emptyOutDir: true,
        minify: false,
        rolldownOptions: { external: [/^react($|\/)/, /^react-dom($|\/)/] },
      },
    });
    return await import(pathToFileURL(join(outDir, 'markdown.js')).href);
  } finally {
    // The module is loaded; the file is no longer needed.
    rmSync(outDir, { recursive: true, force: true });
  }
}

const { renderMarkdownBlocks } = await loadRenderer();
const { renderToStaticMarkup } = await import('react-dom/server');
const { createElement, Fragment } = await import('react');
const { marked } = await import('marked');
const MarkdownIt = (await import('markdown-it')).default;
const { corpus, resolvers, adversarial } = await import('./corpus.mjs');

const md = new MarkdownIt({ linkify: true });
marked.setOptions({ async: false, gfm: true });

let sink = 0; // keeps results alive so nothing is optimised away
const keep = (x) => {
  sink = (sink + (typeof x === 'string' ? x.length : Array.isArray(x) ? x.length : 1)) | 0;
};

/** Best time in ms of one call of `fn`, repeating it until `budget` ms have been spent per round. */
function time(fn, { rounds = quick ? 3 : 5, budget = quick ? 100 : 300 } = {}) {
  fn(); // warm-up
  let best = Infinity;
  for (let r = 0; r < rounds; r++) {
    let n = 0;
    const start = performance.now();
    let elapsed;
    do {
      fn();
      n++;
      elapsed = performance.now() - start;
    } while (elapsed < budget);
    best = Math.min(best, elapsed / n);
  }
  return best;
}

const bytes = corpus.reduce((sum, m) => sum + Buffer.byteLength(m), 0);
const contenders = [
  ['zorvant MarkdownRenderer (React elements)', (m) => renderMarkdownBlocks(m, resolvers)],
  [
    'zorvant MarkdownRenderer + renderToStaticMarkup',
    (m) => renderToStaticMarkup(createElement(Fragment, null, renderMarkdownBlocks(m, resolvers))),
  ],
  ['marked.parse (HTML string)', (m) => marked.parse(m)],
  ['markdown-it render (HTML string, linkify)', (m) => md.render(m)],
];

console.log(`Corpus: ${corpus.length} messages, ${(bytes / 1024).toFixed(0)} KB (UTF-8), node ${process.version}\n`);
console.log('renderer'.padEnd(50) + 'msgs/s'.padStart(12) + 'MB/s'.padStart(10));
const throughput = {};
for (const [name, fn] of contenders) {
  const ms = time(() => {
    for (const m of corpus) keep(fn(m));
  });
  throughput[name] = corpus.length / (ms / 1000);
  console.log(
    name.padEnd(50) +
      Math.round(throughput[name]).toLocaleString('en-US').padStart(12) +
      (bytes / 1048576 / (ms / 1000)).toFixed(1).padStart(10),
  );
}
const ours = throughput[contenders[0][0]];
const fastest = Math.max(throughput[contenders[2][0]], throughput[contenders[3][0]]);
console.log(
  `\nRenderer vs the faster of marked and markdown-it: ${(ours / fastest).toFixed(2)}x ${ours >= fastest ? '(goal met)' : '(goal NOT met)'}\n`,
);

const sizes = [1_000, 10_000, 100_000];
const header = sizes.map((s) => `${s / 1000} KB ms`.padStart(11)).join('');
console.log('hostile shape'.padEnd(30) + header + '100K/10K'.padStart(10) + 'MB/s@100K'.padStart(11));
let worst = 0;
function row(name, fn) {
  const times = [];
  for (const size of sizes) times.push(time(fn(size), { rounds: 3, budget: quick ? 60 : 150 }));
  const ratio = times[2] / times[1];
  const rate = 100_000 / 1048576 / (times[2] / 1000);
  console.log(
    name.padEnd(30) +
      times.map((t) => t.toFixed(3).padStart(11)).join('') +
      ratio.toFixed(1).padStart(10) +
      rate.toFixed(1).padStart(11),
  );
  return ratio;
}
for (const [name, make] of Object.entries(adversarial)) {
  const ratio = row(name, (size) => {
    const text = make(size);
    return () => keep(renderMarkdownBlocks(text, resolvers));
  });
  worst = Math.max(worst, ratio);
}
// The floor of anything that returns elements: one per four characters, no parsing at all. V8 gets
// slower per object once this many fresh objects stay alive, so element-dense shapes grow faster
// than their input even though the renderer's own work is linear.
const { jsx } = await import('react/jsx-runtime');
row('floor: 1 element per 4 chars', (size) => () => {
  const out = [];
  for (let i = 0; i < size / 4; i++) out.push('x', jsx('span', { className: 'x', children: 'x' }, i));
  keep(out);
});
console.log(`\nWorst 100K/10K ratio of a hostile shape: ${worst.toFixed(1)} (linear is about 10)`);
if (sink === 42) console.log(''); // use the sink
