import { type Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
// @ts-expect-error plain ES module shared with the native build
import { buildDefines, readBuildSettings, contentSecurityPolicy } from './tools/build-settings.mjs';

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

/** Chunk of a module: the component library and shared card, the shell bridge core, or the entry's own. */
function chunkOf(id: string): string | undefined {
  if (/node_modules\/(react|react-dom|scheduler)\//.test(id)) return 'styles';
  if (id.includes('/client/framework/loader') || /\/client\/shell\/WhatsNew\.tsx$/.test(id)) return 'styles';
  if (id.includes('/client/framework/core') || id.includes('/client/framework/event')) return 'event';
  return undefined;
}

export default defineConfig({
  root: clientRoot,
  base: '/',
  publicDir: fileURLToPath(new URL('./client/public', import.meta.url)),
  plugins: [react(), cspMeta()],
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
        manualChunks: chunkOf,
      },
    },
  },
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['client/**/*.test.{ts,tsx}', 'tools/**/*.test.{ts,mjs}'],
    environment: 'jsdom',
    setupFiles: ['client/test/setup.ts'],
    // Generous: heavy table tests must not flake on a loaded two-core machine.
    testTimeout: 30000,
    // The service suites seed a world in their before hooks; as slow on a loaded machine.
    hookTimeout: 30000,
  },
});
