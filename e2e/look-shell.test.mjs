// The sign-in screen's look inside the real shell (Qt WebEngine's Chromium) in both themes at the
// window's minimum size and at 1920×1080: screenshots for a human eye, and checks that nothing
// spills out of the window and that the Cyrillic text is drawn in the style sheet's font.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startShell } from '../tools/harness/shell.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import {
  addEmojiProbe,
  animationsSettled,
  assertCyrillicInUiFont,
  assertFits,
  assertFontList,
  cyrillicFonts,
  fontsOf,
  signInLayout,
} from './lib/look.mjs';
import { poll } from '../tools/harness/wait.mjs';

const SIZES = [
  { width: 1180, height: 600 },
  { width: 1920, height: 1080 },
];
const THEMES = [
  { theme: 'dark', panel: 'rgb(32, 32, 29)' },
  { theme: 'light', panel: 'rgb(255, 244, 213)' },
];

const shots = join(outputDir, 'look-shell');
let shell;
let page;
const pageErrors = [];

const x = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: shell.display } }).toString();

/** The shell's one visible main window, once it is mapped. */
async function mainWindow() {
  // xdotool exits 1 while nothing matches.
  const found = await poll(
    () => {
      const ids = x('search', '--onlyvisible', '--name', '^Зорвант').trim().split('\n').filter(Boolean);
      return ids.length > 0 && ids;
    },
    {
      timeout: 30000,
      interval: 200,
      what: 'a visible main window',
    },
  );
  assert.equal(found.length, 1, `one visible main window: ${JSON.stringify(found)}`);
  return found[0];
}

/** Width and height from a PNG's header. */
function pngSize(png) {
  assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  shell = await startShell();
  page = await shell.page('app://localhost/');
  page.on('Runtime.exceptionThrown', ({ exceptionDetails }) =>
    pageErrors.push(exceptionDetails.exception?.description ?? exceptionDetails.text),
  );
  await page.send('Runtime.enable');
  await page.waitFor(`document.readyState === 'complete' && !!document.querySelector('.auth-panel input[type=email]')`);
});

after(async () => {
  page?.close();
  await shell?.stop();
});

/** Stores the theme the way the client keeps it and reloads, so the start-up reads it back. */
async function signInScreen(theme) {
  await page.evaluate(`localStorage.setItem('zorvant_theme', ${JSON.stringify(theme)}), 1`);
  await page.send('Page.reload', { ignoreCache: true });
  await page.waitFor(
    `document.readyState === 'complete' && !!document.querySelector('.auth-panel input[type=email]') &&
     document.documentElement.getAttribute('data-theme') === ${JSON.stringify(theme)}`,
  );
}

async function sizeWindow({ width, height }) {
  const id = await mainWindow();
  x('windowmove', id, '0', '0');
  x('windowsize', id, String(width), String(height));
  await page.waitFor(`innerWidth === ${width} && innerHeight === ${height}`);
}

for (const size of SIZES) {
  for (const { theme, panel } of THEMES) {
    test(`shell sign-in screen, ${theme} theme, ${size.width}×${size.height}`, async () => {
      const errorsBefore = pageErrors.length;
      await signInScreen(theme);
      await sizeWindow(size);
      await page.waitFor(`document.visibilityState === 'visible'`);
      await page.evaluate(`document.fonts.ready.then(() => 1)`);
      await page.waitFor(animationsSettled);

      assert.equal(await page.evaluate(`localStorage.getItem('zorvant_theme')`), theme);
      assert.equal(
        await page.evaluate(`getComputedStyle(document.querySelector('.auth-panel')).backgroundColor`),
        panel,
      );
      assertFits(assert, await page.evaluate(signInLayout), size);

      assertFontList(assert, await page.evaluate(`getComputedStyle(document.querySelector('.auth-panel')).fontFamily`));
      assertCyrillicInUiFont(assert, await cyrillicFonts((m, p) => page.send(m, p), '.auth-screen'));

      const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
      const png = Buffer.from(data, 'base64');
      assert.deepEqual(pngSize(png), size, 'the screenshot holds the whole window');
      writeFileSync(join(shots, `${theme}-${size.width}x${size.height}.png`), png);

      assert.deepEqual(pageErrors.slice(errorsBefore), []);
    });
  }
}

test('shell registration form fits the minimum window too', async () => {
  const size = SIZES[0];
  await signInScreen('dark');
  await sizeWindow(size);
  await page.evaluate(
    `[...document.querySelectorAll('.auth-panel button')].find((b) => b.textContent.trim() === 'Регистрация').click(), 1`,
  );
  await page.waitFor(
    `document.querySelectorAll('.auth-panel input').length > 3 && !!document.querySelector('.auth-terms-check')`,
  );
  await page.waitFor(animationsSettled);
  assertFits(assert, await page.evaluate(signInLayout), size);
  assertCyrillicInUiFont(assert, await cyrillicFonts((m, p) => page.send(m, p), '.auth-screen'));
  const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
  writeFileSync(join(shots, `dark-${size.width}x${size.height}-registration.png`), Buffer.from(data, 'base64'));
});

test('shell falls back on Noto Color Emoji for emoji', async () => {
  assert.equal(await page.evaluate(addEmojiProbe), true);
  try {
    const fonts = await fontsOf((m, p) => page.send(m, p), '#look-emoji-probe');
    assert.deepEqual(Object.keys(fonts), ['Noto Color Emoji'], JSON.stringify(fonts));
  } finally {
    await page.evaluate(`document.getElementById('look-emoji-probe')?.remove(), 1`);
  }
});
