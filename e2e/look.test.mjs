// The sign-in screen's look in both themes at the smallest and a common window size:
// screenshots for a human eye, and checks that nothing spills out of the window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { newPage } from '../tools/harness/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import { poll } from '../tools/harness/wait.mjs';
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

const SIZES = [
  { width: 1180, height: 600 },
  { width: 1920, height: 1080 },
];
const THEMES = [
  { theme: 'dark', button: 'Темная тема' },
  { theme: 'light', button: 'Светлая тема' },
];

const shots = join(outputDir, 'look');

const suite = webSuite({ service: false, setUp: () => mkdirSync(shots, { recursive: true }) });

async function signInScreen(viewport, button) {
  const opened = await newPage(suite.browser, { viewport });
  const { page } = opened;
  await page.goto(`${suite.web.url}/index.html`);
  await page.waitForSelector('.auth-panel input[type=email]', { timeout: 15000 });
  await page.click(`.theme-switcher button[title="${button}"]`);
  // The panel rises into place on a page already on screen: it is measured once there.
  await poll(() => page.evaluate(animationsSettled), { what: 'the sign-in panel in place' });
  return opened;
}

for (const viewport of SIZES) {
  for (const { theme, button } of THEMES) {
    test(`sign-in screen, ${theme} theme, ${viewport.width}×${viewport.height}`, async () => {
      const { context, page, problems } = await signInScreen(viewport, button);
      try {
        assert.equal(await page.getAttribute('html', 'data-theme'), theme);
        const bg = await page.evaluate(() => getComputedStyle(document.querySelector('.auth-panel')).backgroundColor);
        assert.equal(bg, theme === 'light' ? 'rgb(255, 244, 213)' : 'rgb(32, 32, 29)');

        assertFits(assert, await page.evaluate(signInLayout), viewport);

        assertFontList(
          assert,
          await page.evaluate(() => getComputedStyle(document.querySelector('.auth-panel')).fontFamily),
        );
        const cdp = await context.newCDPSession(page);
        assertCyrillicInUiFont(assert, await cyrillicFonts((m, p) => cdp.send(m, p), '.auth-screen'));

        await page.screenshot({
          path: join(shots, `sign-in-${theme}-${viewport.width}x${viewport.height}.png`),
          animations: 'disabled',
        });
        assert.deepEqual(
          problems.filter((p) => p.startsWith('pageerror')),
          [],
        );
      } finally {
        await context.close();
      }
    });
  }
}

test('emoji fall back on Noto Color Emoji', async () => {
  const { context, page } = await signInScreen(SIZES[0], 'Темная тема');
  try {
    assert.equal(await page.evaluate(addEmojiProbe), true);
    const cdp = await context.newCDPSession(page);
    const fonts = await fontsOf((m, p) => cdp.send(m, p), '#look-emoji-probe');
    assert.deepEqual(Object.keys(fonts), ['Noto Color Emoji'], JSON.stringify(fonts));
  } finally {
    await context.close();
  }
});

test('the root switches resolve as the sheet promises', async () => {
  const { context, page } = await signInScreen(SIZES[0], 'Светлая тема');
  try {
    const read = () =>
      page.evaluate(() => {
        const root = getComputedStyle(document.documentElement);
        const pill = document.createElement('span');
        pill.className = 'update-pill';
        const dots = document.createElement('span');
        dots.className = 'typing-dots';
        dots.append(document.createElement('span'));
        document.body.append(pill, dots);
        const star = getComputedStyle(document.querySelector('.auth-orbit-star'));
        const out = {
          border: root.getPropertyValue('--border').trim(),
          borderStrong: root.getPropertyValue('--border-strong').trim(),
          starDuration: star.animationDuration,
          starIterations: star.animationIterationCount,
          dotAnimation: getComputedStyle(dots.firstChild).animationName,
          starAnimation: star.animationName,
        };
        pill.remove();
        dots.remove();
        return out;
      });
    const set = (name, value) => page.evaluate(([n, v]) => document.documentElement.setAttribute(n, v), [name, value]);

    assert.deepEqual(await read(), {
      border: '#1617192e',
      borderStrong: '#16171952',
      starDuration: '3.4s',
      starIterations: 'infinite',
      dotAnimation: 'typing-bounce',
      starAnimation: 'auth-star-twinkle',
    });
    await set('data-contrast', 'high');
    const contrast = await read();
    assert.equal(contrast.border, '#6f6254');
    assert.equal(contrast.borderStrong, '#161719');
    await set('data-theme', 'dark');
    assert.deepEqual([(await read()).border, (await read()).borderStrong], ['#a89d87', '#fff8e8']);
    await set('data-reduced-motion', 'true');
    const still = await read();
    assert.equal(still.starDuration, '1e-06s');
    assert.equal(still.starIterations, '1');

    await set('data-reduced-motion', '');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const system = await read();
    assert.equal(system.dotAnimation, 'none');
    assert.equal(system.starAnimation, 'none');
  } finally {
    await context.close();
  }
});
