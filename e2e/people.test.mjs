// Members, profiles and moderation with two accounts in two browser contexts: the owner times a
// member out and bans him, sees both in the audit log and lifts the ban; private notes stay with
// the account that wrote them on a shared browser profile. Screenshots go to build/e2e/people.
import { beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { newPage } from '../tools/harness/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import { loginTokens, signIn, DEMO, VERA, LEV } from '../tools/harness/signin.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import { headerTool } from './lib/header.mjs';
import { poll } from '../tools/harness/wait.mjs';

const SERVER = 'Зорвант Лаунж';
const WAIT = { timeout: 30000 };

const shots = join(outputDir, 'people');
const suite = webSuite({ reset: true, setUp: () => mkdirSync(shots, { recursive: true }) });

// One API session per account and test; the service is reset before each test.
let tokens = new Map();
beforeEach(() => (tokens = new Map()));

async function apiAs(account, method, path, body) {
  if (!tokens.has(account)) tokens.set(account, await loginTokens(suite.service.url, account));
  const login = tokens.get(account);
  const res = await fetch(`${suite.service.url}/api/v1${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${login.access_token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, json: res.status === 204 ? null : await res.json() };
}

async function openLounge(account, opened) {
  const { page } = opened ?? (await newPage(suite.browser));
  await page.goto(`${suite.web.url}/index.html`);
  await signIn(page, account.email, account.password, { timeout: 40000 });
  await page.click(`.server-rail [title="${SERVER}"]`, WAIT);
  await page.click(`.channel-select[title="общий"]`, WAIT);
  await page.waitForSelector('.member-card .member-group', WAIT);
  return opened ?? { page, context: page.context() };
}

const memberButton = (page, name) => page.locator('.member-list > button', { hasText: name });
const notice = (page, text) => page.waitForSelector(`.notice:has-text("${text}")`, WAIT);

async function signOut(page) {
  await page.click('.account-bar .account-avatar-button');
  await page.click('.account-menu-items button:has-text("Выйти")');
  await page.waitForSelector('.auth-panel input[type=email]', WAIT);
}

async function openProfileOf(page, name) {
  await memberButton(page, name).click();
  await page.waitForSelector(`.profile-dialog .profile-dialog-username:has-text("${name}")`, WAIT);
}

test('the member list groups the lounge under its roles, in role colours, with presence', async () => {
  const { page, context } = await openLounge(DEMO);
  const heads = await page.$$eval('.member-group-head', (hs) => hs.map((h) => h.textContent));
  assert.deepEqual(heads, ['Админ — 1', 'Модератор — 1', 'Участник — 5']);
  // Вера starts a game; her name takes the moderator colour, never her nickname.
  const vera = memberButton(page, 'Вера');
  await poll(
    async () => {
      await apiAs(VERA, 'POST', '/users/@me/presence', { status: 'dnd', activity_name: 'Factorio' });
      return vera.locator('.member-activity').count();
    },
    { interval: 200, what: 'Вера’s activity in the member list' },
  );
  assert.equal(await vera.locator('.member-activity').textContent(), 'Factorio');
  assert.equal(await vera.locator('.member-activity').getAttribute('title'), 'Играет Factorio');
  assert.match(await vera.locator('.status-dot').getAttribute('class'), /is-dnd/);
  assert.equal(await vera.locator('.member-name').evaluate((n) => getComputedStyle(n).color), 'rgb(52, 152, 219)');
  assert.equal(await page.locator('.member-list', { hasText: 'Верочка' }).count(), 0);
  await page.screenshot({ path: join(shots, 'member-list.png') });
  await context.close();
});

test('the owner times a member out, bans him, reads both in the audit log and lifts the ban', async () => {
  const owner = await openLounge(DEMO);
  const lev = await openLounge(LEV);
  const { page } = owner;

  await openProfileOf(page, 'Лев');
  assert.equal(await page.locator('.profile-moderation .profile-timeout button').count(), 6);
  assert.equal(await page.locator('.profile-facts span:last-child').textContent(), '2 сервера');
  await page.screenshot({ path: join(shots, 'profile-moderation.png') });
  await page.click('.profile-timeout button[title="Тайм-аут: 5 мин"]');
  await notice(page, 'Тайм-аут выдан');

  // The member's post is refused while the timeout lasts.
  const field = lev.page.locator('.composer input[type=text]');
  await field.fill('меня не слышно?');
  await field.press('Enter');
  await notice(lev.page, 'Вы в тайм-ауте');

  // Two steps for the ban; the dialog closes and the member leaves the list at once.
  await page.click('.profile-mod-danger button:has-text("Забанить")');
  await page.click('.profile-mod-danger button:has-text("Точно забанить?")');
  await notice(page, 'Участник забанен');
  assert.equal(await page.locator('.profile-dialog').count(), 0);
  assert.equal(await memberButton(page, 'Лев').count(), 0);

  const servers = (await apiAs(DEMO, 'GET', '/servers')).json;
  const lounge = servers.find((s) => s.name === SERVER);
  const invite = (await apiAs(DEMO, 'POST', `/servers/${lounge.id}/invites`)).json;
  const rejoin = await apiAs(LEV, 'POST', `/invites/${invite.code}/join`);
  assert.equal(rejoin.status, 403);

  // The bans dialog names him; the audit log then does too.
  await headerTool(page, 'Забаненные участники');
  const bans = page.locator('.welcome-dialog[aria-label="Забаненные участники"]');
  await bans.locator('.ban-row', { hasText: 'Лев#' }).waitFor(WAIT);
  await bans.locator('[title="Закрыть"]').click();
  await headerTool(page, 'Журнал аудита');
  const audit = page.locator('.welcome-dialog[aria-label="Журнал аудита"] .audit-row .audit-main');
  await audit.first().waitFor(WAIT);
  const rows = await audit.allTextContents();
  assert.ok(rows.includes('demo выдал тайм-аут Лев'), rows.join('\n'));
  assert.ok(rows.includes('demo забанил участника Лев'), rows.join('\n'));
  await page.screenshot({ path: join(shots, 'audit-log.png') });
  await page.locator('.welcome-dialog[aria-label="Журнал аудита"] [title="Закрыть"]').click();

  await headerTool(page, 'Забаненные участники');
  await bans.locator('.ban-row', { hasText: 'Лев#' }).locator('button:has-text("Разбанить")').click();
  await notice(page, 'Бан снят');
  await bans.locator('.bans-empty').waitFor(WAIT);
  assert.equal((await apiAs(LEV, 'POST', `/invites/${invite.code}/join`)).status, 200);

  await owner.context.close();
  await lev.context.close();
});

test('a private note is seen by the account that wrote it and by no other on the same profile', async () => {
  const opened = await openLounge(DEMO);
  const { page } = opened;
  const note = page.locator('.profile-note textarea');
  await openProfileOf(page, 'Тимур');
  await note.fill('  должен мне 100 рублей');
  await page.click('.profile-dialog-close');

  await signOut(page);
  await openLounge(VERA, opened);
  await openProfileOf(page, 'Тимур');
  assert.equal(await note.inputValue(), '');
  await page.click('.profile-dialog-close');

  await signOut(page);
  await openLounge(DEMO, opened);
  await openProfileOf(page, 'Тимур');
  assert.equal(await note.inputValue(), '  должен мне 100 рублей');
  await opened.context.close();
});
