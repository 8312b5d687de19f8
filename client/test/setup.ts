// Shared set-up of the unit tests: a clean local storage for each test.
import { afterEach } from 'vitest';

afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});
