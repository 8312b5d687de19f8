// Debian's Chromium driven by playwright-core: headless, fresh profile, no background traffic.
import { chromium } from 'playwright-core';

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-dev-shm-usage',
];

/** `args` are added to the common switches. */
export async function launchBrowser({ args = [] } = {}) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    headless: true,
    args: [...CHROMIUM_ARGS, ...args],
  });
}

/**
 * True for a line the page's own scripts wrote through `console`. The engine's lines (a socket that
 * failed or was closed while connecting, a refused load) come without arguments and quote the
 * address as it was, which the page cannot mask.
 */
export function fromPageScript(msg) {
  return msg.args().length > 0;
}

/** A page that fails the test on any uncaught page error or console error. */
export async function newPage(browser, { viewport = { width: 1280, height: 800 } } = {}) {
  const context = await browser.newContext({ viewport, locale: 'ru-RU' });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`pageerror: ${error.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error') problems.push(`console: ${msg.text()}`);
  });
  return { context, page, problems };
}

/**
 * Reloads a page of `newPage`. The document that leaves may log its feed socket's end as an error
 * (`[realtime] error`) while the browser cuts the socket, and the engine may hand that line over
 * after the new document has begun: such lines until the new document has loaded are no problem.
 * The new one opens its feed only once it has loaded, so whatever it logs counts as ever.
 */
export async function reloadPage({ page, problems }) {
  const from = problems.length;
  await page.reload();
  const during = problems.splice(from);
  problems.push(...during.filter((line) => !line.startsWith('console: [realtime] error')));
}
