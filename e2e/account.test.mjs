// The account with two users in two browser contexts against the stand-in service: the profile editor
// and the account section seen from the other side, the look preferences across a reload, ending
// another session, and a support ticket that comes back after a restart for its own account only.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { newPage } from '../tools/harness/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import { loginTokens, signIn as signInPage, DEMO, VERA } from '../tools/harness/signin.mjs';
import { outputDir } from '../tools/harness/settings.mjs';

const SERVER = 'Зорвант Лаунж';
const WAIT = { timeout: 15000 };

const opened = [];
const suite = webSuite({ reset: true });
mkdirSync(outputDir, { recursive: true });
const shot = (page, name) => page.screenshot({ path: `${outputDir}/account-${name}.png` });

async function signIn(account) {
  const side = await newPage(suite.browser);
  opened.push(side);
  await side.page.goto(`${suite.web.url}/index.html`);
  await signInPage(side.page, account.email, account.password);
  await openGeneral(side.page);
  return side;
}

async function openGeneral(page) {
  await page.click(`.server-rail [title="${SERVER}"]`, WAIT);
  await page.click('.channel-select[title="общий"]', WAIT);
  await page.waitForSelector('.message-row', WAIT);
}

async function openSettings(page, section) {
  await page.click('.account-actions [title="Настройки"]', WAIT);
  await page.click(`.settings-overlay-nav button:text-is("${section}")`, WAIT);
}

const closeSettings = (page) => page.click('.settings-overlay-close');

after(async () => {
  for (const side of opened) {
    assert.deepEqual(
      side.problems.filter((p) => p.startsWith('pageerror')),
      [],
      side.problems.join('\n'),
    );
  }
  for (const side of opened) await side.context.close().catch(() => {});
});

test('a new avatar from the gallery and a new name show in the message row of the other account', async () => {
  const a = await signIn(DEMO);
  const b = await signIn(VERA);
  const text = `строка для профиля ${Date.now()}`;
  await a.page.fill('.composer input[type=text]', text);
  await a.page.press('.composer input[type=text]', 'Enter');
  await b.page.locator('.message-content', { hasText: text }).waitFor(WAIT);

  await a.page.click('.account-avatar-button');
  await shot(a.page, 'menu');
  await a.page.click('.account-menu-items button:has-text("Профиль"):not(:has-text("Редактировать"))');
  await a.page.click('.cosmetic-preview[title="Выбрать «Лис»"]', WAIT);
  await a.page.click('.cosmetic-preview[title="Выбрать «Орбита»"]');
  await shot(a.page, 'editor');
  await a.page.click('.welcome-dialog.is-wide button[type=submit]');
  await a.page.locator('.welcome-dialog .notice.is-success', { hasText: 'Профиль сохранён' }).waitFor(WAIT);
  await a.page.click('.welcome-dialog [title="Закрыть"]');
  assert.match(await a.page.getAttribute('.account-avatar-button img', 'src'), /avatar-fox\.svg$/);

  await openSettings(a.page, 'Аккаунт');
  await a.page.fill('.account-form input[maxlength="32"]:not([inputmode])', '  Демьян ');
  await a.page.click('.account-form button[type=submit]:has-text("Сохранить")');
  await a.page.locator('.notice.is-success', { hasText: 'Профиль сохранён' }).waitFor(WAIT);
  await shot(a.page, 'settings-account');
  await closeSettings(a.page);
  assert.equal(await a.page.textContent('.account-identity strong'), 'Демьян');

  // The other side loads the members again with the page.
  await b.page.reload();
  await openGeneral(b.page);
  const row = b.page.locator('article.message-row', { has: b.page.locator('.message-content', { hasText: text }) });
  await row.locator('.message-author', { hasText: 'Демьян' }).waitFor(WAIT);
  assert.match(await row.locator('.zv-avatar-img').getAttribute('src'), /avatar-fox\.svg$/);
  assert.match(await row.locator('.zv-avatar-frame').getAttribute('src'), /frame-orbit\.svg$/);
  await shot(b.page, 'other-side');
});

test('dark theme, compact density and 125 % change the document and survive a reload', async () => {
  const a = await signIn(DEMO);
  await openSettings(a.page, 'Профиль');
  await a.page.click('.settings-overlay .theme-switcher [title="Темная тема"]');
  await a.page.selectOption('.settings-overlay select:near(:text("Плотность сообщений"))', 'compact');
  await a.page.selectOption('.settings-overlay select:near(:text("Размер шрифта интерфейса"))', '125');
  await a.page.check('.settings-overlay label:has-text("Высокий контраст") input');
  await shot(a.page, 'settings-profile-dark');
  await closeSettings(a.page);

  const look = () =>
    a.page.evaluate(() => ({
      theme: document.documentElement.getAttribute('data-theme'),
      fontSize: document.documentElement.style.fontSize,
      contrast: document.documentElement.getAttribute('data-contrast'),
      compact: document.querySelector('.message-list')?.classList.contains('density-compact'),
      rootPx: getComputedStyle(document.documentElement).fontSize,
    }));
  const before = await look();
  assert.deepEqual(before, { theme: 'dark', fontSize: '125%', contrast: 'high', compact: true, rootPx: '20px' });
  await a.page.reload();
  await openGeneral(a.page);
  assert.deepEqual(await look(), before);
  await shot(a.page, 'dark-compact-125');
});

test('ending another session from the security section refuses that session at its next call', async () => {
  const a = await signIn(DEMO);
  const other = await loginTokens(suite.service.url, DEMO);
  const me = () => suite.service.api('GET', '/users/@me', { token: other.access_token });
  assert.equal((await me()).status, 200);

  await openSettings(a.page, 'Безопасность');
  const rows = a.page.locator('.session-row');
  await rows.first().waitFor(WAIT);
  await a.page.locator('.session-row.is-active', { hasText: 'Текущая сессия' }).waitFor(WAIT);
  const count = await rows.count();
  assert.ok(count >= 2, `the own and the other session: ${count}`);
  await shot(a.page, 'sessions');
  // The newest row that is not the own session is the API sign-in.
  await a.page.locator('.session-row:not(.is-active) [title="Завершить сессию"]').last().click();
  await a.page.waitForFunction((n) => document.querySelectorAll('.session-row').length === n - 1, count, WAIT);
  assert.equal((await me()).status, 401);

  // The own session keeps working.
  await a.page.click('.session-drawer [title="Обновить"]');
  await a.page.locator('.session-row.is-active').waitFor(WAIT);
});

test('a support ticket shows its thread after a restart, and not to another account', async () => {
  const a = await signIn(DEMO);
  await openSettings(a.page, 'Поддержка');
  await a.page.fill('.support-card input[placeholder="Тема обращения"]', '  Нет звука ');
  await a.page.fill('.support-card textarea[placeholder="Опишите проблему"]', 'После обновления **пропал** звук');
  await a.page.click('.support-card button[type=submit]');
  await a.page.locator('.support-thread strong', { hasText: 'Нет звука' }).waitFor(WAIT);
  assert.ok(await a.page.locator('.support-thread p', { hasText: 'После обновления **пропал** звук' }).count());
  await shot(a.page, 'support-thread');

  // A restart of the page: the thread comes back by itself.
  await a.page.reload();
  await openGeneral(a.page);
  await openSettings(a.page, 'Поддержка');
  await a.page.locator('.support-thread strong', { hasText: 'Нет звука' }).waitFor(WAIT);

  // Another account in its own context has the new-ticket form.
  const b = await signIn(VERA);
  await openSettings(b.page, 'Поддержка');
  await b.page.waitForSelector('.support-card input[placeholder="Тема обращения"]', WAIT);
  assert.equal(await b.page.locator('.support-thread').count(), 0);

  // And on the same client, after demo signs out, the next account sees no thread either.
  await closeSettings(a.page);
  await a.page.click('.account-avatar-button');
  await a.page.click('.account-menu-items button:has-text("Выйти")');
  await a.page.waitForSelector('.auth-panel', WAIT);
  await signInPage(a.page, VERA.email, VERA.password);
  await openGeneral(a.page);
  await openSettings(a.page, 'Поддержка');
  await a.page.waitForSelector('.support-card input[placeholder="Тема обращения"]', WAIT);
  assert.equal(await a.page.locator('.support-thread').count(), 0);
  await shot(a.page, 'support-other-account');
});
