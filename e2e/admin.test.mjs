// Server administration against the stand-in service's demo data: the owner's channel settings,
// roles with their permissions and members, and the server's own emoji; a moderator's view of the
// same server. Screenshots go to build/e2e/admin for a human eye.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { newPage, reloadPage } from '../tools/harness/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import { loginTokens, submitSignIn, DEMO, VERA, LEV } from '../tools/harness/signin.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import { headerTool, headerTools, waitForHeaderTool } from './lib/header.mjs';
import { poll } from '../tools/harness/wait.mjs';

const LOUNGE = 'Зорвант Лаунж';
const WAIT = { timeout: 20000 };
const VIEW_AUDIT_LOG = 8192;

const shots = join(outputDir, 'admin');
const suite = webSuite({ reset: true, setUp: () => mkdirSync(shots, { recursive: true }) });
const api = (...args) => suite.service.api(...args);
const shot = (page, name) => page.screenshot({ path: join(shots, `${name}.png`) });
const dialog = (title) => `.welcome-dialog[aria-label="${title}"]`;

// A 1×1 PNG.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

async function signedIn(account) {
  const opened = await newPage(suite.browser);
  await opened.page.goto(`${suite.web.url}/index.html`);
  await submitSignIn(opened.page, account.email, account.password);
  await opened.page.waitForSelector('.app-shell', WAIT);
  await opened.page.click(`.server-rail .server-pill[title="${LOUNGE}"]`);
  await opened.page.waitForSelector('.channel-list .channel-row', WAIT);
  return opened;
}

async function close({ context, problems }, provoked = []) {
  await context.close();
  const unexpected = problems.filter((p) => !provoked.some((status) => p.includes(`status of ${status} `)));
  assert.deepEqual(unexpected, [], unexpected.join('\n'));
}

const token = async (account) => (await loginTokens(suite.service.url, account)).access_token;
const loungeOf = async (t) => (await api('GET', '/servers', { token: t })).json.find((s) => s.name === LOUNGE);

test('the owner sets a slow mode: the pill shows it and the service holds it', async () => {
  const owner = await signedIn(DEMO);
  const { page } = owner;
  try {
    const row = '.channel-row:has(.channel-select[title="общий"])';
    await page.hover(row);
    await page.click(`${row} button[title="Настройки канала"]`);
    await page.waitForSelector(dialog('Настройки: общий'), WAIT);
    await page.selectOption(`${dialog('Настройки: общий')} select`, '30');
    await shot(page, '1-channel-settings');
    await page.click(`${dialog('Настройки: общий')} button[type=submit]`);
    await page.waitForSelector(dialog('Настройки: общий'), { state: 'detached' });
    await page.waitForSelector(`${row} small:has-text("30с")`, WAIT);
    await shot(page, '2-slow-mode-pill');

    const t = await token(DEMO);
    const channels = (await api('GET', `/servers/${(await loungeOf(t)).id}/channels`, { token: t })).json;
    assert.equal(channels.find((c) => c.name === 'общий').slowmode_seconds, 30);
  } finally {
    await close(owner);
  }
});

test('a new role with a permission and a member changes what that member may do', async () => {
  const levToken = await token(LEV);
  const server = await loungeOf(levToken);
  assert.equal((await api('GET', `/servers/${server.id}/audit-log`, { token: levToken })).status, 403);

  const owner = await signedIn(DEMO);
  const member = await signedIn(LEV);
  try {
    assert.equal((await headerTools(member.page)).includes('Журнал аудита'), false);
    const { page } = owner;
    await headerTool(page, 'Роли сервера');
    const roles = dialog('Роли сервера');
    await page.waitForSelector(roles, WAIT);
    const ids = () => page.$$eval(`${roles} .role-row`, (rows) => rows.map((r) => r.dataset.roleId));
    const before = await ids();
    await page.click(`${roles} button[title="Создать роль"]`);
    await page.waitForFunction(
      ([sel, n]) => document.querySelectorAll(sel).length === n + 1,
      [`${roles} .role-row`, before.length],
      WAIT,
    );
    const roleId = (await ids()).find((id) => !before.includes(id));
    const row = `${roles} .role-row[data-role-id="${roleId}"]`;
    assert.equal(await page.inputValue(`${row} .role-name-input`), 'новая роль');
    await page.fill(`${row} .role-name-input`, 'Летописцы');
    await page.press(`${row} .role-name-input`, 'Enter');
    await page.waitForFunction(
      (sel) => document.querySelector(sel)?.value === 'Летописцы',
      `${row} .role-name-input`,
      WAIT,
    );
    const t0 = await token(DEMO);
    await poll(
      async () =>
        (await api('GET', `/servers/${server.id}/roles`, { token: t0 })).json.find((r) => r.id === roleId)?.name ===
        'Летописцы',
      { what: 'the role renamed in the service' },
    );
    await page.click(`${row} button[title="Права роли"]`);
    await page.check(`${roles} .role-perm:has-text("Смотреть аудит-лог") input`);
    await shot(page, '3-roles-dialog');
    // The member gets the role from his profile, opened from the member list.
    await page.click(`${roles} [title="Закрыть"]`);
    await page.click('.member-list > button:has-text("Лев")');
    await page.click('.profile-dialog .profile-role-chip:has-text("Летописцы")');
    await page.waitForSelector('.profile-dialog .profile-role-chip.is-on:has-text("Летописцы")', WAIT);
    await page.click('.profile-dialog-close');

    const t = await token(DEMO);
    const saved = (await api('GET', `/servers/${server.id}/roles`, { token: t })).json.find((r) => r.id === roleId);
    assert.equal(saved.name, 'Летописцы');
    assert.equal(saved.permissions & VIEW_AUDIT_LOG, VIEW_AUDIT_LOG);
    assert.equal((await api('GET', `/servers/${server.id}/audit-log`, { token: levToken })).status, 200);

    // The member sees the new gate once the roles are loaded again.
    await reloadPage(member);
    await member.page.click(`.server-rail .server-pill[title="${LOUNGE}"]`, WAIT);
    await waitForHeaderTool(member.page, 'Журнал аудита', WAIT);
    await shot(member.page, '4-member-gains-audit-log');
  } finally {
    await close(owner);
    await close(member);
  }
});

test('a moderator without the roles permission sees no role controls', async () => {
  const moderator = await signedIn(VERA);
  const { page } = moderator;
  try {
    await waitForHeaderTool(page, 'Забаненные участники', WAIT);
    assert.equal((await headerTools(page)).includes('Роли сервера'), false);
    assert.equal(await page.$('.channel-row button[title="Настройки канала"]'), null);
    await page.click('.panel-header button[title="Профиль сервера"]');
    await page.waitForSelector(dialog('Профиль сервера'), WAIT);
    assert.equal(await page.$(`${dialog('Профиль сервера')} button:has-text("Удалить сервер")`), null);
    await shot(page, '5-moderator');
  } finally {
    await close(moderator);
  }
});

test('the owner adds a server emoji from a file and :name: renders in a message', async () => {
  const owner = await signedIn(DEMO);
  const { page } = owner;
  try {
    await page.click('.panel-header button[title="Профиль сервера"]');
    const profile = dialog('Профиль сервера');
    await page.waitForSelector(`${profile} .emoji-cell`, WAIT);
    await page.waitForSelector(`${profile} .cosmetics-grid.is-server_icon`, WAIT);
    await page.setInputFiles(`${profile} [data-testid="emoji-file-input"]`, {
      name: 'Party Parrot.png',
      mimeType: 'image/png',
      buffer: PIXEL,
    });
    assert.equal(await page.inputValue(`${profile} .emoji-name-input`), 'party_parrot');
    await page.press(`${profile} .emoji-name-input`, 'Enter');
    await page.waitForSelector(`${profile} .emoji-cell[data-emoji-name="party_parrot"]`, WAIT);
    await shot(page, '6-emoji-manager');
    await page.click(`${profile} button[title="Закрыть"]`);

    // The list that messages read follows the active server: leave and come back.
    await page.click('.server-rail .server-pill[title="Игровая"]');
    await page.waitForSelector('.panel-header strong:has-text("Игровая")', WAIT);
    await page.click(`.server-rail .server-pill[title="${LOUNGE}"]`);
    await page.click('.channel-select[title="общий"]', WAIT);

    const t = await token(DEMO);
    const server = await loungeOf(t);
    const general = (await api('GET', `/servers/${server.id}/channels`, { token: t })).json.find(
      (c) => c.name === 'общий',
    );
    const sent = await api('POST', `/channels/${general.id}/messages`, {
      token: t,
      body: {
        content: 'Смотрите :party_parrot:',
        client_nonce: 'e2e-emoji',
        reply_to_message_id: null,
        attachments: [],
      },
    });
    assert.equal(sent.status, 200, JSON.stringify(sent.json));
    await page.waitForSelector(
      '.message-content img[alt=":party_parrot:"], .message-content img[title=":party_parrot:"]',
      WAIT,
    );
    await shot(page, '7-emoji-in-message');
  } finally {
    await close(owner);
  }
});
