// The server header's tools: two fit as buttons; with more, the first stays and the rest are
// entries of "Ещё действия".
import { poll } from '../../tools/harness/wait.mjs';

const MORE = '.panel-header > button[title="Ещё действия"]';

/** Runs the tool named `title`: its own button when it has one, else its entry in the menu. */
export async function headerTool(page, title) {
  const own = page.locator(`.panel-header > button[title="${title}"]`);
  if (await own.count()) return own.click();
  await page.click(MORE);
  await page.click(`.context-menu .context-menu-item:has-text("${title}")`);
}

/** Every tool the header offers now, the menu's entries included; the menu is closed again. */
export async function headerTools(page) {
  const titles = await page.$$eval('.panel-header > button', (buttons) => buttons.map((b) => b.title));
  const direct = titles.filter((t) => t !== 'Ещё действия');
  if (direct.length === titles.length) return direct;
  await page.click(MORE);
  const entries = await page.locator('.context-menu .context-menu-item').allTextContents();
  await page.keyboard.press('Escape');
  if (await page.locator('.context-menu').count()) await page.click(MORE);
  return [...direct, ...entries.map((e) => e.trim())];
}

/** Waits until the header offers `title`, the page reloaded loads taken into account. */
export async function waitForHeaderTool(page, title, { timeout = 20000 } = {}) {
  await poll(async () => (await headerTools(page)).includes(title), {
    timeout,
    interval: 250,
    what: `the header to offer "${title}"`,
  });
}
