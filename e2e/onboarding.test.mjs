// A new user's first steps against the stand-in service: the onboarding screen, a server from a
// template, joining by a pasted link and by a bare code, invites copied from the channel panel,
// deleting an own server, and the welcome channel's greeting and join cards. Screenshots of every
// step in both themes go to build/e2e/onboarding for a human eye.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { newPage } from '../tools/harness/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import { submitSignIn, DEMO } from '../tools/harness/signin.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import { headerTool } from './lib/header.mjs';
import { sleep } from '../tools/harness/wait.mjs';

const LOUNGE = 'Зорвант Лаунж';
const SITE_INVITE = 'https://zorvantchat.ru/invite/';
const WAIT = { timeout: 20000 };
const ONBOARDING = '[data-view="onboarding"]';

const shots = join(outputDir, 'onboarding');
const suite = webSuite({ reset: true, setUp: () => mkdirSync(shots, { recursive: true }) });

const api = (...args) => suite.service.api(...args);

let accounts = 0;

/** A new, confirmed account without servers. */
async function freshAccount(username) {
  const account = { username, email: `new${++accounts}@zorvant.test`, password: 'fresh-password' };
  const registered = await api('POST', '/auth/register', { body: { ...account, accepted_terms: true } });
  assert.equal(registered.status, 204, JSON.stringify(registered.json));
  const mail = await suite.service.admin(`mail?email=${encodeURIComponent(account.email)}&kind=verification`);
  const verified = await api('POST', '/auth/email/verify', { body: { email: account.email, code: mail.code } });
  assert.equal(verified.status, 200);
  return { ...account, token: verified.json.access_token };
}

/** A page signed in through the sign-in screen, in the given theme, with the clipboard granted. */
async function signedIn(account, { theme = 'dark', clipboard = 'granted' } = {}) {
  const opened = await newPage(suite.browser);
  const { context, page } = opened;
  if (clipboard === 'granted') {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: suite.web.url });
  } else {
    // The write of a page whose clipboard access is refused, as a browser or the shell may refuse it.
    await page.addInitScript(() => {
      navigator.clipboard.writeText = () =>
        Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
    });
  }
  await page.addInitScript((mode) => localStorage.setItem('zorvant_theme', mode), theme);
  await page.goto(`${suite.web.url}/index.html`);
  await submitSignIn(page, account.email, account.password);
  await page.waitForSelector(`.app-shell, ${ONBOARDING}`, WAIT);
  return opened;
}

/** Closes the page; a failed request that the test provoked may show in the console, nothing else. */
async function close({ context, problems }, provoked = []) {
  await context.close();
  const unexpected = problems.filter((p) => !provoked.some((status) => p.includes(`status of ${status} `)));
  assert.deepEqual(unexpected, [], unexpected.join('\n'));
}

const shot = (page, name) => page.screenshot({ path: join(shots, `${name}.png`) });

/** A screenshot of the top of the message list, once it has settled at the bottom after the switch. */
async function shotOfListTop(page, name) {
  await sleep(1700);
  await page.$eval('.message-list', (list) => (list.scrollTop = 0));
  await shot(page, name);
}
const action = (title) => `${ONBOARDING} .welcome-action:has-text("${title}")`;
const dialog = (title) => `.welcome-dialog[aria-label="${title}"]`;
/** An owner's header keeps one tool as a button; the others are entries of "Ещё действия". */
const moreAction = headerTool;
const channelNames = (page) => page.$$eval('.channel-list .channel-select', (rows) => rows.map((r) => r.title));
/** Creates a server from the onboarding screen: the template, the name, the submit. */
async function createFromOnboarding(page, templateId, name) {
  await page.click(action('Создать сервер'));
  await page.click(`.welcome-template-card[data-template="${templateId}"]`);
  await page.fill(`${dialog('Создать сервер')} input`, name);
  await page.click(`${dialog('Создать сервер')} button[type=submit]`);
}

const serverNamed = async (token, name) => (await api('GET', '/servers', { token })).json.find((s) => s.name === name);

for (const theme of ['dark', 'light']) {
  test(`a fresh account lands on onboarding and creates a server from a template (${theme})`, async () => {
    const account = await freshAccount(`Ника_${theme}`);
    const client = await signedIn(account, { theme });
    const { page } = client;
    try {
      await page.waitForSelector(ONBOARDING, WAIT);
      assert.match(await page.textContent(`${ONBOARDING} .welcome-copy small`), /^Ника_\w+#\d{4}$/);
      assert.equal(await page.getAttribute('html', 'data-theme'), theme);
      await shot(page, `${theme}-1-actions`);

      await page.click(action('Создать сервер'));
      await page.waitForSelector(dialog('Выберите шаблон'));
      assert.deepEqual(await page.$$eval('.welcome-template-card strong', (cards) => cards.map((c) => c.textContent)), [
        'Игровое сообщество',
        'Учебная группа',
        'Команда проекта',
        'Пустой сервер',
      ]);
      await shot(page, `${theme}-2-templates`);
      await page.click('.welcome-template-card[data-template="gaming"]');
      await page.waitForSelector(dialog('Создать сервер'));
      assert.equal(await page.evaluate(() => document.activeElement?.placeholder), 'Например: Команда Зорванта');
      await page.fill(`${dialog('Создать сервер')} input`, '  Игроки вечера  ');
      await shot(page, `${theme}-3-name`);
      await page.click(`${dialog('Создать сервер')} button[type=submit]`);

      // Listed and active at once; the template's channels follow the service's «общий» in order.
      await page.waitForSelector(dialog('Сервер «Игроки вечера» создан'), WAIT);
      await page.waitForFunction(() => document.querySelectorAll('.channel-list .channel-select').length === 3);
      assert.deepEqual(await channelNames(page), ['общий', 'мемы', 'Игровая']);
      assert.equal(await page.textContent('.panel-header strong'), 'Игроки вечера');
      assert.equal((await page.getAttribute('.channel-row.is-active', 'data-channel-id')) !== null, true);
      assert.equal(await page.textContent('.channel-row.is-active .channel-select'), '#общий'.slice(1));

      const server = await serverNamed(account.token, 'Игроки вечера');
      const listed = (await api('GET', `/servers/${server.id}/channels`, { token: account.token })).json;
      assert.deepEqual(
        listed.map((c) => [c.name, c.channel_type]),
        [
          ['общий', 'text'],
          ['мемы', 'text'],
          ['Игровая', 'voice'],
        ],
      );

      const link = await page.inputValue(`${dialog('Сервер «Игроки вечера» создан')} .invite-code-row input`);
      assert.match(link, new RegExp(`^${SITE_INVITE}[A-Za-z0-9_-]+$`));
      await page.click(`${dialog('Сервер «Игроки вечера» создан')} button:has-text("Скопировать")`);
      await page.waitForSelector(
        `${dialog('Сервер «Игроки вечера» создан')} [role=status]:has-text("Ссылка скопирована")`,
      );
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
      await shot(page, `${theme}-4-created`);
      await page.click('button:has-text("Перейти в #общий")');
      await page.waitForSelector('.welcome-dialog', { state: 'detached' });
    } finally {
      await close(client);
    }
  });
}

test('a template that fails half-way keeps the one server it made and says so; no second server', async () => {
  const account = await freshAccount('Полпути');
  await suite.service.admin('fail', {
    method: 'POST',
    path: '^/api/v1/servers/[^/]+/channels$',
    status: 500,
    message: 'Сбой каналов',
  });
  const client = await signedIn(account);
  const { page } = client;
  try {
    await createFromOnboarding(page, 'team', 'Команда А');
    await page.waitForSelector(
      '.chat-panel .notice:has-text("Сервер «Команда А» создан, но канал «задачи» создать не удалось: Сбой каналов")',
      WAIT,
    );
    assert.deepEqual(await channelNames(page), ['общий']);
    assert.deepEqual(
      await page.$$eval('.server-rail .server-pill[data-server-id]', (pills) => pills.map((p) => p.title)),
      ['Команда А'],
    );
    assert.equal((await api('GET', '/servers', { token: account.token })).json.length, 1);
  } finally {
    await close(client, [500]);
  }
});

test('joins by a pasted invite link and by a bare code; a code with unsafe characters sends nothing', async () => {
  const first = await freshAccount('Ссылочник');
  const client = await signedIn(first);
  const { page } = client;
  const joins = [];
  page.on('request', (request) => {
    if (request.url().includes('/invites/')) joins.push(new URL(request.url()).pathname);
  });
  try {
    await page.click(action('Вступить по приглашению'));
    const field = `${dialog('Вступить по приглашению')} input`;
    assert.equal(await page.getAttribute(field, 'placeholder'), 'zrv.gg/abc123 или abc123');
    await page.fill(field, '../servers/x');
    await page.click(`${dialog('Вступить по приглашению')} button[type=submit]`);
    await page.waitForSelector(
      `${dialog('Вступить по приглашению')} .notice.is-error:has-text("Неверный код приглашения")`,
    );
    assert.deepEqual(joins, []);
    await page.fill(field, 'nosuchcode');
    await page.click(`${dialog('Вступить по приглашению')} button[type=submit]`);
    await page.waitForSelector(
      `${dialog('Вступить по приглашению')} .notice:has-text("Приглашение не найдено или устарело")`,
    );
    await shot(page, 'dark-5-join-error');

    await page.fill(field, `  ${SITE_INVITE}zorvant-lounge/lounge2026?from=chat  `);
    await page.click(`${dialog('Вступить по приглашению')} button[type=submit]`);
    await page.waitForFunction((n) => document.querySelector('.panel-header strong')?.textContent === n, LOUNGE, WAIT);
    assert.deepEqual(joins, ['/api/v1/invites/nosuchcode/join', '/api/v1/invites/lounge2026/join']);
    assert.equal(await page.getAttribute('.app-shell', 'data-zone'), 'server');
  } finally {
    await close(client, [404]);
  }

  const second = await freshAccount('Кодовик');
  const other = await signedIn(second, { theme: 'light' });
  try {
    await other.page.click(action('Вступить по приглашению'));
    await other.page.fill(`${dialog('Вступить по приглашению')} input`, 'igrovaya-go');
    await shot(other.page, 'light-5-join');
    await other.page.click(`${dialog('Вступить по приглашению')} button[type=submit]`);
    await other.page.waitForFunction(
      () => document.querySelector('.panel-header strong')?.textContent === 'Игровая',
      WAIT,
    );
    assert.ok(await serverNamed(second.token, 'Игровая'));
  } finally {
    await close(other);
  }
});

test('an account deletes its own server by typing its exact name and comes back to onboarding', async () => {
  const account = await freshAccount('Удалятель');
  const client = await signedIn(account, { theme: 'light' });
  const { page } = client;
  try {
    await createFromOnboarding(page, 'blank', 'Мой  Клуб');
    await page.click('button:has-text("Перейти в #общий")', WAIT);

    await page.click('.panel-header button[title="Профиль сервера"]');
    await page.click(`${dialog('Профиль сервера')} button:has-text("Удалить сервер")`);
    const remove = `${dialog('Удалить сервер')} button[type=submit]`;
    for (const typed of ['мой  клуб', 'Мой Клуб', 'Мой  Клуб ']) {
      await page.fill(`${dialog('Удалить сервер')} input`, typed);
      assert.equal(await page.isDisabled(remove), true, typed);
    }
    await page.fill(`${dialog('Удалить сервер')} input`, 'Мой  Клуб');
    assert.equal(await page.isDisabled(remove), false);
    await shot(page, 'light-6-delete');
    await page.click(remove);
    await page.waitForSelector(ONBOARDING, WAIT);
    assert.deepEqual((await api('GET', '/servers', { token: account.token })).json, []);
  } finally {
    await close(client);
  }
});

test('an invite from the channel panel reaches a new member, whom the welcome channel greets by name with a join card', async () => {
  const owner = await signedIn(DEMO);
  const newcomer = await freshAccount('Гость_Ли');
  const guest = await signedIn(newcomer, { theme: 'light', clipboard: 'refused' });
  try {
    const o = owner.page;
    await o.click(`.server-rail .server-pill[title="${LOUNGE}"]`);
    await o.click('.channel-select[title="добро-пожаловать"]', WAIT);
    await o.waitForSelector('.channel-welcome-message .mention:has-text("@demo")', WAIT);
    const joinCards = await o.$$('.join-card');
    await moreAction(o, 'Создать приглашение');
    await o.waitForSelector(`${dialog('Приглашение на сервер')} p:has-text("Ссылка скопирована.")`, WAIT);
    const link = await o.evaluate(() => navigator.clipboard.readText());
    assert.match(link, new RegExp(`^${SITE_INVITE}zorvant-lounge/[A-Za-z0-9_-]+$`));
    assert.equal(await o.inputValue(`${dialog('Приглашение на сервер')} input`), link);
    await shot(o, 'dark-7-invite');
    await o.click('button:has-text("Готово")');

    const g = guest.page;
    await g.click(action('Вступить по приглашению'));
    await g.fill(`${dialog('Вступить по приглашению')} input`, link);
    await g.click(`${dialog('Вступить по приглашению')} button[type=submit]`);
    await g.waitForFunction((n) => document.querySelector('.panel-header strong')?.textContent === n, LOUNGE, WAIT);

    // The owner, in the welcome channel, sees the new member's card arrive through the feed.
    await o.waitForFunction((n) => document.querySelectorAll('.join-card').length === n, joinCards.length + 1, WAIT);
    const newest = o.locator('.join-card').last();
    assert.equal(await newest.locator('.join-card-who strong').textContent(), 'Гость_Ли');
    assert.match(await newest.locator('.join-card-time').textContent(), /^\d\d\.\d\d, \d\d:\d\d$/);
    await sleep(300);
    await shot(o, 'dark-8-welcome-join');
    await o.$eval('.message-list', (list) => (list.scrollTop = 0));
    await shot(o, 'dark-8-welcome-top');

    // The newcomer is greeted by name; the rules card stands above the rules channel.
    await g.click('.channel-select[title="добро-пожаловать"]', WAIT);
    await g.waitForSelector('.channel-welcome-message h1 .mention:has-text("@Гость_Ли")', WAIT);
    assert.equal(await g.locator('.join-card').last().locator('.join-card-who strong').textContent(), 'Гость_Ли');
    await shotOfListTop(g, 'light-8-welcome');
    await g.click('.channel-select[title="правила"]');
    await g.waitForSelector('.channel-rules .channel-rules-text ol', WAIT);
    await shotOfListTop(g, 'light-9-rules');

    // A refused clipboard says so and leaves the link to be selected by hand.
    await g.click('.panel-header button[title="Создать приглашение"]');
    await g.waitForSelector(
      `${dialog('Приглашение на сервер')} .notice.is-error:has-text("Ссылка не скопирована")`,
      WAIT,
    );
    assert.equal(await g.$(`${dialog('Приглашение на сервер')} p:has-text("Ссылка скопирована.")`), null);
    assert.match(await g.inputValue(`${dialog('Приглашение на сервер')} input`), new RegExp(`^${SITE_INVITE}`));
    await shot(g, 'light-7-invite-refused');
  } finally {
    await close(owner);
    await close(guest);
  }
});
