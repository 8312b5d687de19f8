// Smoke tests of the two roads to the user: the built client in a browser, and inside the shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, newPage } from '../tools/harness/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import { startShell } from '../tools/harness/shell.mjs';

const suite = webSuite({ browser: false });

test('the sign-in screen renders in Chromium', async () => {
  const browser = await launchBrowser();
  try {
    const { page, problems } = await newPage(browser);
    await page.goto(`${suite.web.url}/index.html`);
    await page.waitForSelector('input[type=email]', { timeout: 15000 });
    assert.equal(await page.getAttribute('html', 'lang'), 'ru');
    assert.equal(await page.title(), 'Зорвант');
    assert.deepEqual(
      problems.filter((p) => p.startsWith('pageerror')),
      [],
    );
  } finally {
    await browser.close();
  }
});

test('the page inside zorvant loads from app://localhost with its scripts and style sheet', async () => {
  const shell = await startShell();
  try {
    const page = await shell.page('app://localhost/');
    // The sign-in screen is a chunk of its own; the second style sheet, with its rules, comes with it.
    await page.waitFor(`document.readyState === 'complete' && !!document.querySelector('.auth-screen')`);
    const info = await page.evaluate(`({
      origin: location.origin,
      secure: window.isSecureContext,
      scripts: [...document.querySelectorAll('script[type=module]')].map((s) => s.src),
      sheets: [...document.styleSheets].map((s) => ({ href: s.href, rules: s.cssRules.length })),
      laterSheet: document.querySelector('meta[name="zorvant-later-styles"]')?.content,
      title: document.title,
    })`);
    assert.equal(info.origin, 'app://localhost');
    assert.equal(info.secure, true);
    assert.equal(info.title, 'Зорвант');
    assert.ok(info.scripts.length >= 1 && info.scripts.every((s) => s.startsWith('app://localhost/assets/')));
    assert.equal(info.sheets.length, 2);
    assert.ok(info.sheets[0].href.startsWith('app://localhost/assets/styles-'));
    assert.equal(info.sheets[1].href, `app://localhost${info.laterSheet}`);
    assert.ok(
      info.sheets.every((sheet) => sheet.rules > 0),
      'both style sheets were applied',
    );
    page.close();
  } finally {
    await shell.stop();
  }
});
