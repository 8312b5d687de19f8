// Discovery and the service's messages against the stand-in service: a new user finds a public
// server in the catalogue and lands in its channels; dismissed announcements stay dismissed after a
// reload; the home advertisement shows once, with its link to a new browsing context.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { newPage } from '../tools/harness/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import { submitSignIn } from '../tools/harness/signin.mjs';
import { outputDir } from '../tools/harness/settings.mjs';

const WAIT = { timeout: 20000 };
const ANNOUNCEMENTS = [
  { id: 'e2e-first', title: 'Плановые работы', body: 'В субботу ночью голос может прерываться.', severity: 'warning' },
  { id: 'e2e-second', title: 'Новые рамки', body: 'В галерее появились зимние рамки.', severity: 'info' },
];
const AD = {
  placement: 'client_home',
  format: 'card',
  image_url: null,
  title: 'Зорвант Плюс',
  body: 'Анимированные рамки и свой тег сервера.',
  cta_label: 'Подробнее',
  cta_url: 'https://zorvant.example/plus',
};

const shots = join(outputDir, 'discovery');
const suite = webSuite({
  reset: true,
  catalogue: { announcements: ANNOUNCEMENTS, ads: [AD] },
  setUp: () => mkdirSync(shots, { recursive: true }),
});
const api = (...args) => suite.service.api(...args);

async function freshAccount(username) {
  const account = { username, email: `reader${Date.now()}@zorvant.test`, password: 'fresh-password' };
  const registered = await api('POST', '/auth/register', { body: { ...account, accepted_terms: true } });
  assert.equal(registered.status, 204, JSON.stringify(registered.json));
  const mail = await suite.service.admin(`mail?email=${encodeURIComponent(account.email)}&kind=verification`);
  assert.equal(
    (await api('POST', '/auth/email/verify', { body: { email: account.email, code: mail.code } })).status,
    200,
  );
  return account;
}

async function signedIn(account, { dismissed = ANNOUNCEMENTS.map((a) => a.id), beforeSignIn } = {}) {
  const opened = await newPage(suite.browser);
  const { page } = opened;
  // Suites that are not about announcements start with them dismissed, once, before the first load.
  await page.addInitScript((ids) => {
    if (!sessionStorage.getItem('e2e-started')) {
      sessionStorage.setItem('e2e-started', '1');
      localStorage.setItem('zorvant_dismissed_announcements', JSON.stringify(ids));
    }
  }, dismissed);
  await page.goto(`${suite.web.url}/index.html`);
  await beforeSignIn?.(page);
  await submitSignIn(page, account.email, account.password);
  await page.waitForSelector('.app-shell, [data-view="onboarding"]', WAIT);
  return opened;
}

function noPageErrors(problems) {
  assert.deepEqual(
    problems.filter((p) => p.startsWith('pageerror')),
    [],
  );
}

test('a new user finds «Книжный клуб» in discovery, joins it and lands in its channels', async () => {
  const account = await freshAccount('Читатель');
  const { context, page, problems } = await signedIn(account);
  await page.click('text=Пропустить — сервер можно создать позже');
  await page.waitForSelector('.home-zone', WAIT);

  await page.click('.server-pill[title="Обзор серверов"]');
  await page.waitForSelector('.discover-overlay .discover-card', WAIT);
  assert.equal(await page.textContent('.discover-tab.is-active'), 'Рекомендованные');
  await page.fill('.discover-search input', 'книж');
  const card = page.locator('.discover-card', { hasText: 'Книжный клуб' });
  await card.waitFor(WAIT);
  await page.waitForFunction(() => document.querySelectorAll('.discover-card').length === 1, null, WAIT);
  assert.equal(await card.locator('.discover-card-featured').textContent(), 'Рекомендуем');
  assert.equal(await card.locator('.discover-card-tag').textContent(), 'Хобби');
  await page.screenshot({ path: join(shots, 'search.png') });

  await card.locator('.discover-card-join').click();
  await page.waitForSelector('.discover-overlay', { state: 'detached', ...WAIT });
  await page.waitForSelector('.channel-panel', WAIT);
  await page.locator('.channel-list .channel-select[title="общий"]').waitFor(WAIT);
  assert.match(await page.textContent('.channel-panel'), /Книжный клуб/);
  await page.screenshot({ path: join(shots, 'joined.png') });

  // In the catalogue again the server is joined: the card opens it without a second join.
  await page.click('.server-pill[title="Обзор серверов"]');
  const again = page.locator('.discover-card', { hasText: 'Книжный клуб' });
  await again.locator('.discover-card-open').waitFor(WAIT);
  await again.click();
  await page.waitForSelector('.discover-overlay', { state: 'detached', ...WAIT });
  assert.equal(await page.locator('.server-pill[title="Книжный клуб"]').count(), 1);
  await context.close();
  noPageErrors(problems);
});

test('dismissed announcements stay dismissed after a reload; the advertisement shows once', async () => {
  // The dialog stands over whatever the page shows first, here the sign-in screen.
  const dismissBoth = async (page) => {
    const dialogTitle = page.locator('.announcement-dialog h2');
    await dialogTitle.filter({ hasText: 'Плановые работы' }).waitFor(WAIT);
    assert.deepEqual((await page.getAttribute('.announcement-dialog', 'class')).split(' ').sort(), [
      'announcement-dialog',
      'is-warning',
      'panel-surface',
      'whats-new',
    ]);
    await page.screenshot({ path: join(shots, 'announcement-dialog.png') });
    await page.click('.announcement-dialog .primary-button');
    await dialogTitle.filter({ hasText: 'Новые рамки' }).waitFor(WAIT);
    await page.click('.announcement-dialog .profile-dialog-close');
    await page.waitForSelector('.announcement-dialog', { state: 'detached', ...WAIT });
  };
  const { context, page, problems } = await signedIn(
    { email: 'demo@zorvant.test', password: 'demo-password' },
    { dismissed: [], beforeSignIn: dismissBoth },
  );

  // The home zone shows the advertisement; its link goes out as a new browsing context.
  const ad = page.locator('.client-ad');
  await ad.waitFor(WAIT);
  assert.equal(await ad.locator('.client-ad-cta').getAttribute('href'), AD.cta_url);
  assert.equal(await ad.locator('.client-ad-cta').getAttribute('target'), '_blank');
  await page.screenshot({ path: join(shots, 'home-ad.png') });

  await page.reload();
  await page.waitForSelector('.home-zone', WAIT);
  await page.click('.server-pill[title="Зорвант Лаунж"]');
  await page.waitForSelector('.chat-panel', WAIT);
  // Once the channel's messages are in, the bootstrap has long answered: no strip, no dialog.
  await page.waitForSelector('.message-list', WAIT);
  assert.equal(await page.locator('.client-announcements').count(), 0);
  assert.equal(await page.locator('.announcement-dialog').count(), 0);
  await page.click('.brand-pill');
  await page.waitForSelector('.home-zone', WAIT);
  assert.equal(await page.locator('.client-ad').count(), 0);
  await context.close();
  noPageErrors(problems);
});
