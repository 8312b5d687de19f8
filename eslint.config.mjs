// Lint rules for the web client, the tools and the end-to-end tests. Formatting is Prettier's
// (eslint-config-prettier turns off every rule it owns); `make lint` runs both.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import prettier from 'eslint-config-prettier';
import globals from 'globals';
import { dirname, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { importBreak } from './client/core/boundaries.mjs';

const CLIENT = resolve(dirname(fileURLToPath(import.meta.url)), 'client');

const TESTS = ['**/*.test.{ts,tsx,mjs}', '**/*.bench.ts', 'client/**/testing/**', 'client/**/test/**'];

// The shell's page-side modules load with import(), so that a browser page never pulls them in.
const FRAMEWORK = {
  group: ['**/framework/*', '!**/framework/global', '!**/framework/shell'],
  allowTypeImports: true,
  message: 'Load the shell modules with import(); the shell test is isShell() from client/framework/global.',
};
const NO_TOOLS = { group: ['**/tools/*', '**/e2e/*'], message: 'The client imports no tool or test code.' };
const NO_NODE = { group: ['node:*'], message: 'The client runs in a page; read files only in tests and tools.' };

/**
 * The client's seams at each import: core knows no feature, the features import one way
 * (servers < messages < voice < shell < home), only the page entry imports client/app. The rule
 * is client/core/boundaries.mjs's, which the import test also runs over the whole tree.
 */
const seams = {
  meta: { type: 'problem', schema: [], messages: { seam: '{{reason}}' } },
  create(context) {
    const from = relative(CLIENT, context.filename);
    const check = (source) => {
      if (source?.type !== 'Literal' || typeof source.value !== 'string' || !source.value.startsWith('.')) return;
      const to = relative(CLIENT, resolve(dirname(context.filename), source.value));
      const reason = importBreak(from, to);
      if (reason) context.report({ node: source, messageId: 'seam', data: { reason } });
    };
    return {
      ImportDeclaration: (node) => check(node.source),
      ExportNamedDeclaration: (node) => check(node.source),
      ExportAllDeclaration: (node) => check(node.source),
      ImportExpression: (node) => check(node.source),
    };
  },
};

const PLAYWRIGHT = {
  name: 'playwright-core',
  message: "Start Debian's Chromium with launchBrowser / newPage from tools/harness/browser.mjs.",
};
const NO_E2E = {
  group: ['**/e2e/*', '**/e2e/**'],
  message: 'tools/ imports nothing of e2e/: what the tests and the benchmarks share is in tools/harness/.',
};
const NO_BENCH = { group: ['**/bench/*', '**/bench/**'], message: 'The harness imports no benchmark.' };
/** A dynamic import() of a path through the folder, which the import rule does not see. */
const dynamicImportOf = (folder, message) => ({
  selector: `ImportExpression[source.value=/(^|\\/)${folder}\\//]`,
  message,
});

/** The import rule of client code: the shared boundaries plus those of its folder. */
const clientImports = (...patterns) => ({
  '@typescript-eslint/no-restricted-imports': ['error', { patterns: [FRAMEWORK, NO_TOOLS, NO_NODE, ...patterns] }],
});

export default tseslint.config(
  { ignores: ['build/**', 'node_modules/**', 'e2e/output/**', 'tools/bench/.out*/**', 'client/public/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2022, sourceType: 'module' },
    rules: {
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none', ignoreRestSiblings: true },
      ],
      'no-empty': ['error', { allowEmptyCatch: true }],
    },
  },
  {
    files: ['client/**/*.{ts,tsx}', 'tools/bench/messages-page/**/*.tsx'],
    languageOptions: {
      globals: {
        ...globals.browser,
        __ZORVANT_API_URL__: 'readonly',
        __ZORVANT_UPDATE_URL__: 'readonly',
        __ZORVANT_SITE_HOST__: 'readonly',
        __ZORVANT_INVITE_HOST__: 'readonly',
      },
    },
    plugins: { 'react-hooks': reactHooks },
    rules: reactHooks.configs.flat.recommended.rules,
  },
  {
    files: ['client/**/*.{ts,tsx}'],
    ignores: TESTS,
    rules: {
      ...clientImports(),
      'no-restricted-globals': [
        'error',
        { name: 'fetch', message: 'Go through the REST client: api and apiRequest in client/core/api.ts.' },
        {
          name: 'localStorage',
          message: 'Use readStorage / writeStorage / removeStorage from client/core/storage.ts.',
        },
      ],
    },
  },
  {
    files: ['client/**/*.{ts,tsx}'],
    plugins: { zorvant: { rules: { seams } } },
    rules: { 'zorvant/seams': 'error' },
  },
  { files: ['client/core/api.ts', 'client/core/storage.ts'], rules: { 'no-restricted-globals': 'off' } },
  {
    files: ['tools/**/*.mjs', 'e2e/**/*.mjs', 'framework/**/*.mjs', '*.mjs', 'vite.config.ts'],
    languageOptions: { globals: { ...globals.node } },
  },
  // The bridge's page shim: a classic script that the shell runs in each of its pages.
  { files: ['framework/**/*.js'], languageOptions: { sourceType: 'script', globals: { ...globals.browser } } },
  {
    // Functions handed to page.evaluate, and the voice test page, run in a page.
    files: ['e2e/**/*.mjs', 'tools/bench/*.mjs', 'tools/harness/**/*.mjs'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
  // The tests and the benchmarks start what they drive through one harness, tools/harness/: e2e/
  // imports tools/, and nothing in tools/ imports e2e/; the harness imports no benchmark.
  {
    files: ['e2e/**/*.mjs'],
    rules: { 'no-restricted-imports': ['error', { paths: [PLAYWRIGHT] }] },
  },
  {
    files: ['tools/**/*.{mjs,ts}'],
    rules: {
      'no-restricted-imports': ['error', { paths: [PLAYWRIGHT], patterns: [NO_E2E] }],
      'no-restricted-syntax': ['error', dynamicImportOf('e2e', NO_E2E.message)],
    },
  },
  {
    files: ['tools/harness/**/*.mjs'],
    rules: {
      'no-restricted-imports': ['error', { paths: [PLAYWRIGHT], patterns: [NO_E2E, NO_BENCH] }],
      'no-restricted-syntax': [
        'error',
        dynamicImportOf('e2e', NO_E2E.message),
        dynamicImportOf('bench', NO_BENCH.message),
      ],
    },
  },
  {
    files: ['tools/harness/browser.mjs'],
    rules: { 'no-restricted-imports': ['error', { patterns: [NO_E2E, NO_BENCH] }] },
  },
  prettier,
);
