// The views of the look suite inside the real shell (Qt WebEngine's Chromium) in both themes, driven
// by the same page expressions as in Debian's Chromium: screenshots over DevTools, the measures of
// each view, and the deep-link question of an invite the program was started with.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { signInShellPage, startShell } from '../tools/harness/shell.mjs';
import { startTestService } from '../tools/harness/service.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import { ANSWER_NO, CONFIRM_DIALOG, checkScene, postSceneMessages, SCENES, setTheme } from './lib/look-views.mjs';

const shots = join(outputDir, 'look-views-shell');
let service;
let shell;
let page;
const pageErrors = [];

const shot = async (name) => {
  const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
  writeFileSync(join(shots, `${name}.png`), Buffer.from(data, 'base64'));
};

before(async () => {
  mkdirSync(shots, { recursive: true });
  service = await startTestService();
  await postSceneMessages(service);
  // Started with an invite link: once signed in, the page asks before it joins.
  shell = await startShell({ args: ['zorvant://invite/AbC123'] });
  page = await shell.page('app://localhost/');
  page.on('Runtime.exceptionThrown', ({ exceptionDetails }) =>
    pageErrors.push(exceptionDetails.exception?.description ?? exceptionDetails.text),
  );
  await page.send('Runtime.enable');
  // Under Xvfb without a window manager no window is active: the page keeps its focus as a user's would.
  await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });
  await page.evaluate(`window.__ZORVANT_SHELL__.invoke('plugin:window|show', {}), 1`);
  await signInShellPage(page, service, { email: 'demo@zorvant.test', password: 'demo-password' });
  await page.waitFor(`document.readyState === 'complete' && !!document.querySelector('.welcome-dialog, .home-zone')`, {
    timeout: 30000,
  });
});

after(async () => {
  page?.close();
  await shell?.stop();
  await service?.close();
});

test('shell: the deep-link question keeps its title beside its icon, in both themes', async () => {
  for (const theme of ['light', 'dark']) {
    await page.evaluate(setTheme(theme));
    const m = await page.evaluate(CONFIRM_DIALOG);
    await shot(`dialog-deep-link-${theme}`);
    assert.equal(m.titleLines, 1, 'the title is one line, not a word a line');
    assert.equal(m.iconSize, 24);
    assert.ok(m.iconBeside, 'the icon stands before the title');
    assert.ok(m.close, 'the row ends in its close button');
  }
  await page.evaluate(ANSWER_NO);
});

test('shell: the views in both themes', async () => {
  const errorsBefore = pageErrors.length;
  // A fresh start opens the home zone; the lounge remembers its channel.
  await page.waitFor(`!!document.querySelector('.server-rail [title="Зорвант Лаунж"]')`, { timeout: 30000 });
  await page.evaluate(`document.querySelector('.server-rail [title="Зорвант Лаунж"]').click(), 1`);
  await page.waitFor(
    `document.querySelector('.composer input[type=text]')?.placeholder === 'Сообщение в #общий' &&
     document.querySelectorAll('.message-row').length > 5`,
    { timeout: 30000 },
  );
  for (const theme of ['light', 'dark']) {
    await page.evaluate(setTheme(theme));
    for (const scene of SCENES) {
      await page.evaluate(scene.open);
      const measured = await page.evaluate(scene.measure);
      await shot(`${scene.name}-${theme}`);
      checkScene(assert, scene.name, measured);
      if (scene.close) await page.evaluate(scene.close);
    }
  }
  assert.deepEqual(pageErrors.slice(errorsBefore), []);
});
