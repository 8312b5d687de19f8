/** Imported first by the entry: a stored session's requests go out before the rest of the page is evaluated. */
import { startStoredSession } from './session';

startStoredSession();
