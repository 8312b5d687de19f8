// Signing in: through the page's own sign-in screen (into a channel of the lounge), or over the API.
import { newPage } from './browser.mjs';

// The waits here go through locators: an element handle that page.waitForSelector returns is never
// disposed, and each one keeps its whole document alive after the page moved on.
export const WAIT = { timeout: 15000 };
export const LOUNGE = 'Зорвант Лаунж';

export const SIGNED_IN = '.app-shell, [data-view="onboarding"]';

// Accounts of the stand-in service's demo data.
export const DEMO = { email: 'demo@zorvant.test', password: 'demo-password' };
export const VERA = { email: 'vera@zorvant.test', password: 'vera-password' };
export const LEV = { email: 'lev@zorvant.test', password: 'lev-password' };

/** Fills the sign-in form and submits it; the caller waits for what it expects next. */
export async function submitSignIn(page, email, password, { totp } = {}) {
  await page.click('.auth-panel .segmented button:first-child');
  await page.fill('.auth-panel input[type=email]', email);
  await page.fill('.auth-panel input[type=password]', password);
  if (totp !== undefined) await page.fill('.auth-panel input[name=totp]', totp);
  await page.click('.auth-panel button[type=submit]');
}

/** Signs in and waits until the main layout or the onboarding screen replaced the sign-in screen. */
export async function signIn(page, email, password, { totp, timeout = 15000 } = {}) {
  await submitSignIn(page, email, password, { totp });
  await page.locator(SIGNED_IN).first().waitFor({ timeout });
}

/** Signs in over the REST API and returns the service's token pair. */
export async function loginTokens(serviceUrl, account) {
  const res = await fetch(`${serviceUrl}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: account.email, password: account.password }),
  });
  if (res.status !== 200) throw new Error(`sign-in of ${account.email} over the API: HTTP ${res.status}`);
  return res.json();
}

export async function openChannel(page, name) {
  await page.click(`.channel-select[title="${name}"]`, WAIT);
  await page.locator(`.composer input[type=text][placeholder=${JSON.stringify(`Сообщение в #${name}`)}]`).waitFor(WAIT);
  await page.locator('.message-row').first().waitFor(WAIT);
}

/**
 * A fresh page signed in through the sign-in screen, in the lounge's given channel. With `clock` the
 * page runs on playwright's clock, whose time flows as ever until the test pauses or moves it.
 */
export async function signInTo(browser, webUrl, account, channel, { initScript, clock = false } = {}) {
  const opened = await newPage(browser);
  if (initScript) await opened.page.addInitScript(initScript);
  if (clock) await opened.page.clock.install();
  await opened.page.goto(`${webUrl}/index.html`);
  await submitSignIn(opened.page, account.email, account.password);
  await opened.page.click(`.server-rail [title="${LOUNGE}"]`, WAIT);
  await openChannel(opened.page, channel);
  return opened;
}
