// An invite link from a second start of the real shell under Xvfb is asked about per delivery: again
// after «Отмена», and again at the next sign-in after a way out of the session closed its question.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { appPage, secondStart, shellSession, signInShellPage, startShell } from '../tools/harness/shell.mjs';
import { startTestService } from '../tools/harness/service.mjs';
import { DEMO } from '../tools/harness/signin.mjs';

const LINK = 'zorvant://invite/lounge-again';
const QUESTION = `[...document.querySelectorAll('.welcome-dialog p')].some((p) => p.textContent.includes('«lounge-again»'))`;

let s;
let service;
let shell;
let page;

before(async () => {
  s = await shellSession();
  service = await startTestService();
  shell = await startShell({ display: s.display, dataHome: s.dataHome });
  page = await appPage(shell);
  await signInShellPage(page, service, DEMO);
  await page.waitFor(`!!document.querySelector('.app-shell')`);
});

after(async () => {
  page?.close();
  await shell?.stop();
  await service?.close();
  await s?.close();
});

/** Clicks the button of the open question that reads `label`. */
const answer = (label) =>
  page.evaluate(
    `[...document.querySelectorAll('.welcome-dialog button')].find((b) => b.textContent === ${JSON.stringify(label)}).click(), 1`,
  );

async function startWithLink() {
  const second = await secondStart(s, [LINK]);
  assert.equal(second.code, 0, second.output);
}

/** Types into the sign-in form's field as a user does, then leaves it. */
async function type(selector, text) {
  await page.evaluate(`document.querySelector(${JSON.stringify(selector)}).focus(), 1`);
  await page.send('Input.insertText', { text });
}

test('after «Отмена» the same link from a later second start is asked again', async () => {
  await startWithLink();
  await page.waitFor(QUESTION);
  await answer('Отмена');
  await page.waitFor(`!(${QUESTION})`);
  await startWithLink();
  await page.waitFor(QUESTION);
  await answer('Отмена');
  await page.waitFor(`!(${QUESTION})`);
});

test('a way out of the session closes the question; the next sign-in asks about the start’s link again', async () => {
  await startWithLink();
  await page.waitFor(QUESTION);
  // The session ends elsewhere: the service closes the feed and the page leaves the session.
  const { refreshToken } = await page.evaluate(`JSON.parse(localStorage.getItem('zorvant_session'))`);
  await service.api('POST', '/auth/logout', { body: { refresh_token: refreshToken } });
  await page.waitFor(`!!document.querySelector('.auth-panel')`);
  assert.equal(await page.evaluate(QUESTION), false);
  // Signing in again in the same page: the plugin's current link is this start's, asked once more.
  await page.evaluate(`document.querySelector('.auth-panel .segmented button:first-child').click(), 1`);
  await type('.auth-panel input[type=email]', DEMO.email);
  await type('.auth-panel input[type=password]', DEMO.password);
  await page.evaluate(`document.querySelector('.auth-panel button[type=submit]').click(), 1`);
  await page.waitFor(`!!document.querySelector('.app-shell')`);
  await page.waitFor(QUESTION);
  await answer('Отмена');
  await page.waitFor(`!(${QUESTION})`);
});
