// Copying an invite link inside the real shell under Xvfb: the web view lets the app's own page
// write the clipboard (and still not read it), so the invite dialog can truly say it was copied.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startShell } from '../tools/harness/shell.mjs';
import { startTestService } from '../tools/harness/service.mjs';
import { loginTokens, DEMO } from '../tools/harness/signin.mjs';
import { outputDir } from '../tools/harness/settings.mjs';

const LOUNGE = 'Зорвант Лаунж';
const INVITE_DIALOG = '.welcome-dialog[aria-label="Приглашение на сервер"]';

let service;
let shell;
let page;

before(async () => {
  service = await startTestService();
  shell = await startShell();
  page = await shell.page('app://localhost/');
  await page.waitFor(`document.readyState === 'complete' && !!document.querySelector('.auth-panel')`);
  const pair = await loginTokens(service.url, DEMO);
  const session = JSON.stringify({ accessToken: pair.access_token, refreshToken: pair.refresh_token });
  await page.evaluate(`localStorage.setItem('zorvant_session', ${JSON.stringify(session)}), 1`);
  await page.send('Page.reload', { ignoreCache: true });
  await page.waitFor(`!!document.querySelector('.app-shell')`);
  // No window manager runs under Xvfb to focus the window; the clipboard wants a focused page.
  await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });
});

after(async () => {
  page?.close();
  await shell?.stop();
  await service?.close();
});

/** Evaluates as a user's click would: with a user gesture, awaiting a promise. */
async function withGesture(expression) {
  const { result, exceptionDetails } = await page.send('Runtime.evaluate', {
    expression,
    awaitPromise: true,
    returnByValue: true,
    userGesture: true,
  });
  assert.equal(exceptionDetails, undefined, JSON.stringify(exceptionDetails));
  return result.value;
}

test('the app page writes the clipboard in the shell, and reading it stays refused', async () => {
  assert.equal(await withGesture(`navigator.clipboard.writeText('проверка').then(() => 'ok', (e) => e.name)`), 'ok');
  assert.equal(
    await withGesture(`navigator.clipboard.readText().then(() => 'read', (e) => e.name)`),
    'NotAllowedError',
  );
});

test('the channel panel’s invite is copied in the shell and the dialog says so', async () => {
  await withGesture(`document.querySelector('.server-rail .server-pill[title="${LOUNGE}"]').click()`);
  await page.waitFor(`document.querySelector('.panel-header strong')?.textContent === ${JSON.stringify(LOUNGE)}`);
  // The owner's header keeps one tool as a button; the invite is an entry of "Ещё действия".
  await withGesture(`document.querySelector('.panel-header button[title="Ещё действия"]').click()`);
  await page.waitFor(`!!document.querySelector('.context-menu')`);
  await withGesture(
    `[...document.querySelectorAll('.context-menu .context-menu-item')].find((b) => b.textContent === 'Создать приглашение').click()`,
  );
  await page.waitFor(`!!document.querySelector('${INVITE_DIALOG}')`);
  const dialog = await page.evaluate(`(() => {
    const d = document.querySelector('${INVITE_DIALOG}');
    return { text: d.querySelector('p').textContent, refused: !!d.querySelector('.notice.is-error'),
             link: d.querySelector('input').value };
  })()`);
  assert.deepEqual(dialog, {
    text: 'Ссылка скопирована. Отправьте её тем, кого хотите позвать:',
    refused: false,
    link: dialog.link,
  });
  assert.match(dialog.link, /^https:\/\/zorvantchat\.ru\/invite\/zorvant-lounge\/[A-Za-z0-9_-]+$/);

  // The window shows by the shell's fallback; then the dialog is painted for a look.
  await page.waitFor(`document.visibilityState === 'visible'`, { timeout: 15000 });
  const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
  mkdirSync(join(outputDir, 'onboarding'), { recursive: true });
  writeFileSync(join(outputDir, 'onboarding', 'shell-invite.png'), Buffer.from(data, 'base64'));
});
