// What the harness itself leaves in a page: the tests and the benchmarks sign in through it, and a
// soak measures the page's own nodes and listeners.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { newPage } from '../tools/harness/browser.mjs';
import { DEMO, LOUNGE, openChannel, signIn } from '../tools/harness/signin.mjs';
import { webSuite } from './lib/suite.mjs';

const suite = webSuite();

test('signing in and out again through the harness keeps no document of the earlier sessions alive', async () => {
  const { context, page } = await newPage(suite.browser);
  try {
    const cdp = await context.newCDPSession(page);
    const counters = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      return cdp.send('Memory.getDOMCounters');
    };
    await page.goto(`${suite.web.url}/index.html`);
    const seen = [];
    for (let cycle = 0; cycle < 4; cycle++) {
      await signIn(page, DEMO.email, DEMO.password);
      await page.click(`.server-rail [title="${LOUNGE}"]`);
      await openChannel(page, 'общий');
      await page.click('.account-avatar-button');
      await page.click('.account-menu-items button:has-text("Выйти")');
      await page.locator('.auth-panel').waitFor();
      seen.push(await counters());
    }
    // A kept element handle holds its whole app tree: over a thousand nodes a cycle.
    const grown = seen.at(-1).nodes - seen[1].nodes;
    assert.ok(grown < 300, `nodes after each sign-out: ${seen.map((c) => c.nodes).join(', ')}`);
    const listeners = seen.at(-1).jsEventListeners - seen[1].jsEventListeners;
    assert.ok(listeners < 50, `listeners after each sign-out: ${seen.map((c) => c.jsEventListeners).join(', ')}`);
  } finally {
    await context.close();
  }
});
