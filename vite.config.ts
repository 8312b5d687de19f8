import { type Plugin } from 'vite';
import { configDefaults, defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
// @ts-expect-error plain ES module shared with the native build
import { buildDefines, readBuildSettings, contentSecurityPolicy } from './tools/build-settings.mjs';
// @ts-expect-error plain ES module, tested with the tools
import { splitStylesPlugin } from './tools/split-styles.mjs';

const settings = readBuildSettings();
const clientRoot = fileURLToPath(new URL('./client', import.meta.url));

/** Puts the Content-Security-Policy <meta> right after the charset in both pages. */
function cspMeta(): Plugin {
  return {
    name: 'zorvant-csp',
    apply: 'build',
    transformIndexHtml(html) {
      const meta = `<meta http-equiv="Content-Security-Policy" content="${contentSecurityPolicy(settings)}" />`;
      return html.replace(/(<meta charset="UTF-8" \/>)/, `$1\n    ${meta}`);
    },
  };
}

const mainEntry = fileURLToPath(new URL('./client/main.tsx', import.meta.url));
const whatsNewEntry = fileURLToPath(new URL('./client/whatsnew.tsx', import.meta.url));

/** The modules that each page reaches through static imports, taken once the module graph is built. */
const staticallyReached = { main: new Set<string>(), whatsNew: new Set<string>() };

function staticGraph(): Plugin {
  return {
    name: 'zorvant-static-graph',
    apply: 'build',
    buildEnd() {
      const closure = (entry: string, into: Set<string>) => {
        into.clear();
        const queue = [entry];
        while (queue.length) {
          const id = queue.pop()!;
          if (into.has(id)) continue;
          into.add(id);
          queue.push(...(this.getModuleInfo(id)?.importedIds ?? []));
        }
      };
      closure(mainEntry, staticallyReached.main);
      closure(whatsNewEntry, staticallyReached.whatsNew);
    },
  };
}

/**
 * The chunks: React with what else both pages use, the shell bridge core, and the main page's own
 * code in one chunk, so that the modules its lazy chunks share with it stay there instead of
 * becoming small chunks that the page preloads one by one. The lazy chunks are the bundler's.
 */
const ICON = /lucide-react[\\/]dist[\\/]esm[\\/]icons[\\/]/;
const REACT = /node_modules[\\/](react|react-dom|scheduler)[\\/]/;
/**
 * Besides React, what both pages reach: Vite's loader of a lazy chunk's dependencies, the icons' base,
 * the what's-new card's icons and the style sheet's module.
 */
const usedByBothPages = (id: string) => staticallyReached.main.has(id) && staticallyReached.whatsNew.has(id);

const chunkGroups = [
  // Left to the bundler, what both pages use went into the main page's chunk, and the what's-new
  // page, importing it from there, ran the main page's entry too: a second root over its own.
  { name: 'react', test: (id: string) => REACT.test(id) || usedByBothPages(id), priority: 30 },
  { name: 'event', test: /client[\\/]framework[\\/](core|event)\.ts$/, priority: 20 },
  {
    name: 'main',
    // The icon set's index reaches every icon; the bundler places the icons by who uses them.
    test: (id: string) =>
      id.startsWith('/') && staticallyReached.main.has(id) && !staticallyReached.whatsNew.has(id) && !ICON.test(id),
    priority: 10,
  },
];

export default defineConfig({
  root: clientRoot,
  base: '/',
  publicDir: fileURLToPath(new URL('./client/public', import.meta.url)),
  plugins: [react(), cspMeta(), staticGraph(), splitStylesPlugin({ mainChunk: 'main' })],
  define: buildDefines(settings),
  build: {
    target: 'chrome102',
    outDir: fileURLToPath(new URL('./build/web', import.meta.url)),
    emptyOutDir: true,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rolldownOptions: {
      input: {
        index: fileURLToPath(new URL('./client/index.html', import.meta.url)),
        whatsnew: fileURLToPath(new URL('./client/whatsnew.html', import.meta.url)),
      },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith('.css')) ? 'assets/styles-[hash][extname]' : 'assets/[name][extname]',
        codeSplitting: { groups: chunkGroups },
      },
    },
  },
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['client/**/*.test.{ts,tsx}', 'tools/**/*.test.{ts,mjs}', 'framework/**/*.test.mjs'],
    // The service's and the media server's own suites run under node --test (make test-service).
    exclude: [...configDefaults.exclude, 'tools/service/*.test.mjs', 'tools/media/*.test.mjs'],
    environment: 'jsdom',
    setupFiles: ['client/test/setup.ts'],
    // Generous: heavy table tests must not flake on a loaded two-core machine.
    testTimeout: 30000,
    // The service suites seed a world in their before hooks; as slow on a loaded machine.
    hookTimeout: 30000,
  },
});
