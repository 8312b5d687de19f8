/** What the page says when the shell loaded it again in its window. */
import { setNotice } from '../core/notices';

export const PAGE_CRASHED_NOTICE = 'Страница приложения аварийно завершилась — приложение загружено заново.';
export const PAGE_REPLACED_NOTICE = 'Вместо приложения в окне открылась другая страница — приложение загружено заново.';

/**
 * Says why the page was loaded again, as the shell marks it with the query item `item`, once: a later
 * reload of the page is an ordinary one.
 */
export function reportRestoredPage(item: string): void {
  const url = new URL(window.location.href);
  const reason = url.searchParams.get(item);
  if (reason === null) return;
  url.searchParams.delete(item);
  window.history.replaceState(window.history.state, '', url.pathname + url.search + url.hash);
  setNotice(reason === 'crashed' ? PAGE_CRASHED_NOTICE : PAGE_REPLACED_NOTICE);
}
