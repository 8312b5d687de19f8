/** Imported first by the entry: a stored session's requests go out before the rest of the page is evaluated. */
import { startStoredSession } from './session';

/**
 * Settles once a stored session's start load has (at most a second on): the first view then draws
 * the main view at once, not the loading panel first. At once without a stored session.
 */
export const startLoaded: Promise<unknown> = Promise.race([
  startStoredSession(),
  new Promise((resolve) => setTimeout(resolve, 1_000)),
]);
