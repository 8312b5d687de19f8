// The chat as the tests drive it: the composer, rows, fixture files and what a page threw. Signing
// in to a channel is the harness's (tools/harness/signin.mjs).
import assert from 'node:assert/strict';
import { encodePng } from '../../tools/hero/png.mjs';

export const field = (page) => page.locator('.composer input[type=text]');
export const rowsWith = (page, text) =>
  page.locator('.message-row', { has: page.locator('.message-content', { hasText: text }) });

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
