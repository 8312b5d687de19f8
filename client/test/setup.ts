// Shared set-up of the unit tests: a clean web storage for each test (absent in node-environment tests),
// and the chunks of the lazy views that the test file's modules made already fetched.
import { afterEach, beforeEach } from 'vitest';
import { loadAllLazyViews } from '../core/ui/lazyView';

afterEach(() => {
  globalThis.localStorage?.clear();
  globalThis.sessionStorage?.clear();
});

beforeEach(() => loadAllLazyViews());
