// The client's views in Debian's Chromium in both themes: the settings and the dialogs with their
// form controls, the menus, the finding dialog and the image viewer over their backdrops, the invite
// dialogs, a message with a very long link, and the deep-link question. Screenshots for a human eye,
// and the measures of each view that the sheet promises.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { webSuite } from './lib/suite.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import { submitSignIn, signInTo, DEMO } from '../tools/harness/signin.mjs';
import { newPage } from '../tools/harness/browser.mjs';
import { assertNoPageErrors } from './lib/chat.mjs';
import { ANSWER_NO, CONFIRM_DIALOG, checkScene, postSceneMessages, SCENES } from './lib/look-views.mjs';

const shots = join(outputDir, 'look-views');
const suite = webSuite({
  setUp: async ({ service }) => {
    mkdirSync(shots, { recursive: true });
    await postSceneMessages(service);
  },
});

for (const theme of ['light', 'dark']) {
  test(`the views, ${theme} theme`, async () => {
    const side = await signInTo(suite.browser, suite.web.url, DEMO, 'общий', {
      initScript: `localStorage.setItem('zorvant_theme', '${theme}')`,
    });
    const { context, page } = side;
    try {
      assert.equal(await page.getAttribute('html', 'data-theme'), theme);
      for (const scene of SCENES) {
        await page.evaluate(scene.open);
        const measured = await page.evaluate(scene.measure);
        await page.mouse.move(0, 0);
        await page.screenshot({ path: join(shots, `${scene.name}-${theme}.png`) });
        checkScene(assert, scene.name, measured);
        if (scene.close) await page.evaluate(scene.close);
      }
      assertNoPageErrors(side);
    } finally {
      await context.close();
    }
  });
}

// Outside the shell no deep link reaches the page: a stand-in bridge hands it the start's link.
const FAKE_SHELL = `window.__ZORVANT_SHELL__ = {
  invoke: async (command) => (command === 'plugin:deep-link|get_current' ? ['zorvant://invite/AbC123'] : null),
  listen: async () => async () => null,
};`;

test('the deep-link question keeps its title beside its icon, in both themes', async () => {
  for (const theme of ['light', 'dark']) {
    const { context, page } = await newPage(suite.browser);
    try {
      await page.addInitScript(`localStorage.setItem('zorvant_theme', '${theme}'); ${FAKE_SHELL}`);
      await page.goto(`${suite.web.url}/index.html`);
      // The question comes as soon as the page is signed in.
      await submitSignIn(page, DEMO.email, DEMO.password);
      const m = await page.evaluate(CONFIRM_DIALOG);
      await page.screenshot({ path: join(shots, `dialog-deep-link-${theme}.png`) });
      assert.equal(m.titleLines, 1, 'the title is one line, not a word a line');
      assert.equal(m.iconSize, 24);
      assert.ok(m.iconBeside, 'the icon stands before the title');
      assert.ok(m.close, 'the row ends in its close button');
      await page.evaluate(ANSWER_NO);
    } finally {
      await context.close();
    }
  }
});
