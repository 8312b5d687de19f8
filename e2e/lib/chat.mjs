// The chat as a user drives it: signing in to a channel, the composer, rows, and fixture files.
import assert from 'node:assert/strict';
import { encodePng } from '../../tools/hero/png.mjs';
import { newPage } from './browser.mjs';
import { submitSignIn } from './auth.mjs';

export const WAIT = { timeout: 15000 };
export const LOUNGE = 'Зорвант Лаунж';

export const field = (page) => page.locator('.composer input[type=text]');
export const rowsWith = (page, text) =>
  page.locator('.message-row', { has: page.locator('.message-content', { hasText: text }) });

export async function openChannel(page, name) {
  await page.click(`.channel-select[title="${name}"]`, WAIT);
  await page.waitForFunction(
    (n) => document.querySelector('.composer input[type=text]')?.placeholder === `Сообщение в #${n}`,
    name,
    WAIT,
  );
  await page.waitForSelector('.message-row', WAIT);
}

/** A fresh page signed in through the sign-in screen, in the lounge's given channel. */
export async function signInTo(browser, webUrl, account, channel, { initScript } = {}) {
  const opened = await newPage(browser);
  if (initScript) await opened.page.addInitScript(initScript);
  await opened.page.goto(`${webUrl}/index.html`);
  await submitSignIn(opened.page, account.email, account.password);
  await opened.page.click(`.server-rail [title="${LOUNGE}"]`, WAIT);
  await openChannel(opened.page, channel);
  return opened;
}

/** A small gradient picture as PNG bytes. */
export function picture(width, height, [r, g, b]) {
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const t = (x + y) / (width + height);
      rgb.set([Math.round(r * (1 - t)), Math.round(g * t + 40), b], (y * width + x) * 3);
    }
  return Buffer.from(encodePng(width, height, rgb));
}

export const pdf = (title) => Buffer.from(`%PDF-1.4\n% ${title}\n%%EOF\n`);

/** Fails when a page of the given sides (from `signInTo`) threw. */
export function assertNoPageErrors(...sides) {
  for (const side of sides) {
    if (side)
      assert.deepEqual(
        side.problems.filter((p) => p.startsWith('pageerror')),
        [],
        side.problems.join('\n'),
      );
  }
}

/** An init script: the page records its desktop notifications and sounds instead of making them. */
export function recordNotifications() {
  window.__notes = [];
  window.__sounds = [];
  HTMLMediaElement.prototype.play = function play() {
    window.__sounds.push(this.src);
    return Promise.resolve();
  };
  window.Notification = class {
    static permission = 'granted';
    static requestPermission = async () => 'granted';
    constructor(title, options) {
      window.__notes.push({ title, ...options });
    }
    close() {}
  };
}
