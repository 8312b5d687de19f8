// The real shell's starts under Xvfb, every page watched over DevTools from its first moment: a
// signed-out first start (the sign-in screen and the what's-new window it opens) and a signed-in
// start (the main view) throw no uncaught error in any page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { loginTokens } from '../tools/harness/signin.mjs';
import { startTestService } from '../tools/harness/service.mjs';
import { appPage, shellSession, startShell, watchPageErrors } from '../tools/harness/shell.mjs';
import { sleep } from '../tools/harness/wait.mjs';

// After the start's views are drawn: its lazy chunks, the bootstrap and the session's load land.
const SETTLE_MS = 3000;

let service;
let session;

before(async () => {
  service = await startTestService();
  session = await shellSession();
});

after(async () => {
  await session?.close();
  await service?.close();
});

/** Starts the shell in the shared session, runs `use(main)` while every page is watched, and stops it. */
async function watchedStart(use) {
  const shell = await startShell({ display: session.display, dataHome: session.dataHome });
  const watch = watchPageErrors(shell);
  let main;
  try {
    main = await appPage(shell);
    await use(main, shell);
    await sleep(SETTLE_MS);
    return await watch.stop();
  } finally {
    await watch.stop();
    main?.close();
    await shell.stop();
  }
}

test("a signed-out first start: the sign-in screen and the what's-new window throw nothing", async () => {
  const { errors, urls } = await watchedStart(async (main, shell) => {
    await main.waitFor(`!!document.querySelector('input[type=email]')`);
    const whatsNew = await appPage(shell, 'app://localhost/whatsnew.html');
    try {
      await whatsNew.waitFor(`!!document.querySelector('.whats-new .primary-button')`);
    } finally {
      whatsNew.close();
    }
    // The next start finds this session in the profile the program writes when it is told to quit.
    const tokens = await loginTokens(service.url, { email: 'demo@zorvant.test', password: 'demo-password' });
    const stored = JSON.stringify({ accessToken: tokens.access_token, refreshToken: tokens.refresh_token });
    await main.evaluate(`localStorage.setItem('zorvant_session', ${JSON.stringify(stored)}), 1`);
  });
  assert.deepEqual(errors, []);
  assert.deepEqual(urls.map((u) => u.replace(/\?.*/, '')).sort(), [
    'app://localhost/index.html',
    'app://localhost/whatsnew.html',
  ]);
});

test('a signed-in start: the main view throws nothing', async () => {
  const { errors } = await watchedStart(async (main) => {
    await main.waitFor(`!!document.querySelector('.app-shell .home-zone .friends-page')`);
  });
  assert.deepEqual(errors, []);
});
