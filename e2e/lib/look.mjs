// Checks of the sign-in screen's look shared by the Chromium and the shell tests: both evaluate
// the same page expression and read the rendered fonts over the same DevTools calls.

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
