// Checks of the sign-in screen's look shared by the Chromium and the shell tests: both evaluate
// the same page expression and read the rendered fonts over the same DevTools calls. Below them,
// the reading of what an X screen shows, frame by frame, for the shell's first frames.
import { closeSync, openSync, readSync } from 'node:fs';
import { sleep } from '../../tools/harness/wait.mjs';

/**
 * A page expression: the document's scroll sizes, the sign-in panel's box and the elements of the
 * panel that stick out of it sideways.
 */
export const signInLayout = `(() => {
  const panel = document.querySelector('.auth-panel').getBoundingClientRect();
  const spilling = [...document.querySelectorAll('.auth-panel *')].filter((el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && (r.left < panel.left - 0.5 || r.right > panel.right + 0.5);
  });
  return {
    viewport: { width: window.innerWidth, height: window.innerHeight },
    scrollWidth: document.documentElement.scrollWidth,
    scrollHeight: document.documentElement.scrollHeight,
    panel: { top: panel.top, bottom: panel.bottom, left: panel.left, right: panel.right },
    spilling: spilling.map((el) => String(el.className || el.tagName)),
  };
})()`;

/** Asserts on a `signInLayout` result that nothing scrolls, spills or leaves the window. */
export function assertFits(assert, layout, { width, height }) {
  assert.deepEqual(layout.viewport, { width, height }, 'the page got the window size');
  assert.ok(layout.scrollWidth <= width, `page scrolls sideways: ${layout.scrollWidth}`);
  assert.ok(layout.scrollHeight <= height, `page scrolls down: ${layout.scrollHeight}`);
  const { panel } = layout;
  assert.ok(panel.top >= 0 && panel.bottom <= height && panel.left >= 0 && panel.right <= width, JSON.stringify(panel));
  assert.deepEqual(layout.spilling, []);
}

/** True once every animation that ends has ended (the panel's rise), so a screenshot is settled. */
export const animationsSettled = `document.getAnimations().every((a) =>
  a.playState === 'finished' || a.effect.getComputedTiming().iterations === Infinity)`;

const CYRILLIC = /[\u0400-\u04FF]/;

/**
 * The platform fonts that draw the Cyrillic text under `selector`, as the renderer reports them:
 * { fonts: { family: glyphs }, texts: number of elements with Cyrillic text of their own }.
 * `send(method, params)` speaks the DevTools protocol to the page.
 */
export async function cyrillicFonts(send, selector) {
  await send('DOM.enable');
  await send('CSS.enable');
  const { root } = await send('DOM.getDocument', { depth: -1 });
  const { nodeId } = await send('DOM.querySelector', { nodeId: root.nodeId, selector });
  if (!nodeId) throw new Error(`no ${selector} in the page`);
  const owners = [];
  const walk = (node, inside) => {
    const here = inside || node.nodeId === nodeId;
    if (here && node.nodeType === 1 && node.children?.some((c) => c.nodeType === 3 && CYRILLIC.test(c.nodeValue))) {
      owners.push(node.nodeId);
    }
    for (const child of node.children ?? []) walk(child, here);
  };
  walk(root, false);
  const fonts = {};
  for (const id of owners) {
    const { fonts: used } = await send('CSS.getPlatformFontsForNode', { nodeId: id });
    for (const { familyName, glyphCount } of used) fonts[familyName] = (fonts[familyName] ?? 0) + glyphCount;
  }
  return { fonts, texts: owners.length };
}

// The families of the style sheet's --font-ui that Debian's fonts-inter, fonts-noto-core and
// fonts-noto-color-emoji install, in the list's order.
export const DEBIAN_UI_FONTS = ['Inter', 'Noto Sans', 'Noto Color Emoji'];

/** Asserts the computed font list starts with Inter and falls back on the Debian families. */
export function assertFontList(assert, family) {
  const list = family.split(',').map((f) => f.trim().replace(/^"|"$/g, ''));
  assert.equal(list[0], 'Inter', family);
  const at = DEBIAN_UI_FONTS.map((f) => list.indexOf(f));
  assert.ok(
    at.every((i, n) => i >= 0 && (n === 0 || i > at[n - 1])),
    `Debian fallbacks in ${family}`,
  );
}

/** A page expression adding an emoji #look-emoji-probe to the body; true once it is laid out. */
export const addEmojiProbe = `(() => {
  const probe = document.createElement('span');
  probe.id = 'look-emoji-probe';
  probe.textContent = '\u{1F600}';
  document.body.append(probe);
  return probe.getBoundingClientRect().width > 0;
})()`;

/** The platform fonts drawing the element matched by `selector`: { family: glyphs }. */
export async function fontsOf(send, selector) {
  await send('DOM.enable');
  await send('CSS.enable');
  const { root } = await send('DOM.getDocument', { depth: 0 });
  const { nodeId } = await send('DOM.querySelector', { nodeId: root.nodeId, selector });
  if (!nodeId) throw new Error(`no ${selector} in the page`);
  const { fonts } = await send('CSS.getPlatformFontsForNode', { nodeId });
  return Object.fromEntries(fonts.map((f) => [f.familyName, f.glyphCount]));
}

/**
 * Asserts the Cyrillic text is drawn in Inter alone, the first family of the sheet's list. The
 * renderer names a heavy face by its own family ("Inter Extra Bold"), still Inter's files.
 */
export function assertCyrillicInUiFont(assert, { fonts, texts }) {
  assert.ok(texts >= 5, `the sign-in screen has Cyrillic text (${texts} elements)`);
  const names = Object.keys(fonts);
  assert.ok(names.includes('Inter'), `fonts drawing the Cyrillic text: ${JSON.stringify(fonts)}`);
  const others = names.filter(
    (name) => !/^Inter( (Thin|Extra Light|Light|Medium|Semi Bold|Bold|Extra Bold|Black))?$/.test(name),
  );
  assert.deepEqual(others, [], `fonts drawing the Cyrillic text: ${JSON.stringify(fonts)}`);
}

/**
 * Reads Xvfb's screen file (`startXvfb({ framebufferDir })`) over and over from now on, recording the
 * colour at each point of a grid every few milliseconds and the whole screen the first time it is
 * not all the black root. `stop()` ends the reading and gives `{ frames: [{ t, colours }], points,
 * firstShown: { t, width, height, rgb } | null }`, colours as "#rrggbb" in the order of `points`.
 */
export function watchScreen(file, { step = 24 } = {}) {
  const fd = openSync(file, 'r');
  const head = Buffer.alloc(100);
  readSync(fd, head, 0, 100, 0);
  const field = (i) => head.readUInt32BE(i * 4);
  const [headerSize, width, height, bitsPerPixel, bytesPerLine, colours] = [0, 4, 5, 11, 12, 19].map(field);
  if (bitsPerPixel !== 32) throw new Error(`a screen of ${bitsPerPixel} bits a pixel`);
  const data = headerSize + colours * 12;
  const points = [];
  for (let y = step / 2; y < height; y += step) for (let x = step / 2; x < width; x += step) points.push([x, y]);
  const pixel = Buffer.alloc(4);
  const hex = (b, g, r) => `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  const frames = [];
  let firstShown = null;
  let running = true;
  const t0 = Date.now();
  const done = (async () => {
    while (running) {
      const seen = points.map(([x, y]) => {
        readSync(fd, pixel, 0, 4, data + y * bytesPerLine + x * 4);
        return hex(pixel[0], pixel[1], pixel[2]);
      });
      const t = Date.now() - t0;
      frames.push({ t, colours: seen });
      if (!firstShown && seen.some((c) => c !== '#000000')) {
        const raw = Buffer.alloc(bytesPerLine * height);
        readSync(fd, raw, 0, raw.length, data);
        const rgb = new Uint8Array(width * height * 3);
        for (let y = 0; y < height; y++)
          for (let x = 0; x < width; x++) {
            const at = y * bytesPerLine + x * 4;
            rgb.set([raw[at + 2], raw[at + 1], raw[at]], (y * width + x) * 3);
          }
        firstShown = { t, width, height, rgb };
      }
      await sleep(4);
    }
  })();
  return {
    stop: async () => {
      running = false;
      await done;
      closeSync(fd);
      return { frames, points, firstShown };
    },
  };
}

/**
 * What a window showed in the frames of `watchScreen`, from the first frame in which it was on the
 * screen (any of its points not the black root): the colours of its points in each frame. Points
 * inside `below` (a window it lies over, which was there first) are left out.
 */
export function windowFrames({ frames, points }, box, { below } = {}) {
  const within = ([px, py], { x, y, width, height }) => px >= x && px < x + width && py >= y && py < y + height;
  const inside = points.flatMap((p, i) => (within(p, box) && !(below && within(p, below)) ? [i] : []));
  const shown = frames.map((f) => inside.map((i) => f.colours[i]));
  const first = shown.findIndex((colours) => colours.some((c) => c !== '#000000'));
  return first < 0 ? [] : shown.slice(first);
}
