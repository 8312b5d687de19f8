// Shared set-up of the unit tests: a clean web storage for each test (absent in node-environment tests),
// the chunks of the lazy views that the test file's modules made already fetched, and the record
// checks, which the page fetches with its first request, there before the first answer.
import { afterEach, beforeAll, beforeEach } from 'vitest';
import { loadAllLazyViews } from '../core/ui/lazyView';

afterEach(() => {
  globalThis.localStorage?.clear();
  globalThis.sessionStorage?.clear();
});

beforeEach(() => loadAllLazyViews());

// A test file that mocks the API has no checks to load.
beforeAll(async () => {
  const api: { loadRecordChecks?: () => Promise<unknown> } = await import('../core/api');
  await api.loadRecordChecks?.();
});
