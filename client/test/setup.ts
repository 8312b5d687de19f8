// Shared set-up of the unit tests: a clean web storage for each test (absent in node-environment tests).
import { afterEach } from 'vitest';

afterEach(() => {
  globalThis.localStorage?.clear();
  globalThis.sessionStorage?.clear();
});
