// The home zone with several signed-in users, each in a browser context of its own, against the
// stand-in service: a friend request by tag, presence, a conversation and a group conversation that
// carry messages live, and blocking.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { newPage } from '../tools/harness/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import { submitSignIn } from '../tools/harness/signin.mjs';

const ACCOUNTS = {
  demo: { email: 'demo@zorvant.test', password: 'demo-password' },
  vera: { email: 'vera@zorvant.test', password: 'vera-password' },
  lev: { email: 'lev@zorvant.test', password: 'lev-password' },
  mila: { email: 'mila@zorvant.test', password: 'mila-password' },
};
const WAIT = { timeout: 15000 };
const sides = {};

const tagOf = (who) => {
  const u = suite.service.seeded.users[who];
  return `${u.username}#${u.discriminator}`;
};

async function signIn(account) {
  const opened = await newPage(suite.browser);
  await opened.page.goto(`${suite.web.url}/index.html`);
  await submitSignIn(opened.page, account.email, account.password);
  // Users with servers land in the home zone, on the friends panel.
  await opened.page.waitForSelector('.home-zone .friends-page', WAIT);
  return opened;
}

const suite = webSuite({
  setUp: async () => {
    for (const [who, account] of Object.entries(ACCOUNTS)) sides[who] = await signIn(account);
  },
});

after(() => {
  for (const side of Object.values(sides)) {
    assert.deepEqual(
      side.problems.filter((p) => p.startsWith('pageerror')),
      [],
      side.problems.join('\n'),
    );
  }
});

const page = (who) => sides[who].page;
const tab = (p, label) => p.locator('.friends-tabs button', { hasText: label }).click();
const friendRow = (p, name) => p.locator('.friend-row', { has: p.locator('.friend-name strong', { hasText: name }) });

async function addFriend(p, text) {
  await p.click('.friends-add-btn');
  await p.fill('.friends-add input', text);
  await p.click('.friends-add .primary-button');
}

async function openConversation(p, title) {
  await p.click(`.home-dm-item[title="${title}"]`, WAIT);
  await p.waitForSelector(`.dmv[aria-label="Диалог: ${title}"]`, WAIT);
}

const messageText = (p, text) => p.locator('.dmv-msg-text', { hasText: text });

async function write(p, text) {
  await p.fill('.dmv-composer input', text);
  await p.press('.dmv-composer input', 'Enter');
  await p.waitForFunction(() => document.querySelector('.dmv-composer input')?.value === '', null, WAIT);
}

test('a request by tag is accepted on the other side and both see each other online', async () => {
  const lev = page('lev');
  const mila = page('mila');
  await addFriend(lev, tagOf('mila'));
  await lev.locator('.friends-add .notice', { hasText: `Заявка отправлена: ${tagOf('mila')}` }).waitFor(WAIT);

  // The feed's frame reloads Мила's requests: the badge counts it at once.
  await mila.locator('.home-friends-link .friends-badge', { hasText: '1' }).waitFor(WAIT);
  await tab(mila, 'Ожидание');
  const request = mila.locator('.friend-row', { hasText: 'Хочет добавить вас в друзья' });
  assert.equal(await request.locator('.friend-name').textContent(), tagOf('lev'));
  await request.locator('.accept').click();
  await mila.locator('.friends-empty', { hasText: 'Заявок нет.' }).waitFor(WAIT);
  assert.equal(await mila.locator('.home-friends-link .friends-badge').count(), 0);

  await tab(mila, 'В сети');
  const levRow = friendRow(mila, 'Лев');
  await levRow.locator('small', { hasText: 'В сети' }).waitFor(WAIT);
  assert.equal(await levRow.locator('.zv-avatar-dot').getAttribute('class'), 'zv-avatar-dot status-dot is-online');

  // Лев sees the new friend after his next load; the online list marks her online.
  await lev.reload();
  await lev.waitForSelector('.friends-page', WAIT);
  await friendRow(lev, 'Мила').locator('small', { hasText: 'В сети' }).waitFor(WAIT);
});

test('a conversation carries messages live both ways and keeps them after a reload', async () => {
  const demo = page('demo');
  const vera = page('vera');
  await openConversation(demo, tagOf('vera'));
  await openConversation(vera, tagOf('demo'));
  const stamp = Date.now();

  await write(demo, `как дела? ${stamp}`);
  await messageText(vera, `как дела? ${stamp}`).waitFor(WAIT);
  await write(vera, `отлично ${stamp}`);
  await messageText(demo, `отлично ${stamp}`).waitFor(WAIT);
  // The sender's own copy arrives twice, from the answer and from the feed, and shows once.
  assert.equal(await messageText(demo, `как дела? ${stamp}`).count(), 1);
  assert.equal(await messageText(vera, `отлично ${stamp}`).count(), 1);

  await demo.reload();
  await demo.waitForSelector('.friends-page', WAIT);
  await openConversation(demo, tagOf('vera'));
  await messageText(demo, `как дела? ${stamp}`).waitFor(WAIT);
  await messageText(demo, `отлично ${stamp}`).waitFor(WAIT);
});

test('a group conversation of three reaches the members live', async () => {
  const demo = page('demo');
  const title = `Тройка ${Date.now() % 100000}`;
  await demo.click('.home-friends-link');
  await demo.click('[title="Создать групповой чат"]');
  await demo.fill('.welcome-dialog input >> nth=0', title);
  await demo.fill('.welcome-dialog input >> nth=1', `вера, ${tagOf('lev').toLowerCase()}, незнакомец`);
  await demo.click('.welcome-dialog .primary-button');
  await demo.waitForSelector(`.dmv[aria-label="Диалог: ${title}"]`, WAIT);
  assert.equal(await demo.locator('.home-dm-item').first().getAttribute('title'), title);
  await write(demo, 'всем привет');

  // The first message of a conversation they do not know yet puts it into their lists.
  for (const who of ['vera', 'lev']) {
    const p = page(who);
    await p.click('.home-friends-link');
    await openConversation(p, title);
    await messageText(p, 'всем привет').waitFor(WAIT);
  }
  await write(page('lev'), 'привет от Льва');
  for (const who of ['demo', 'vera']) await messageText(page(who), 'привет от Льва').waitFor(WAIT);
  assert.equal(await page('vera').locator('.dmv-msg-meta strong', { hasText: 'Лев' }).count(), 1);
});

test('blocking removes the friend and refuses new requests from them', async () => {
  const mila = page('mila');
  const lev = page('lev');
  await mila.click('.home-friends-link');
  await tab(mila, 'Все');
  await friendRow(mila, 'Лев').locator('[title="Заблокировать"]').click();
  await friendRow(mila, 'Лев').waitFor({ state: 'detached', ...WAIT });
  await tab(mila, 'Заблокированные');
  await mila
    .locator('.friend-row', { hasText: 'Заблокирован' })
    .locator('.friend-name', { hasText: 'Лев' })
    .waitFor(WAIT);

  await lev.click('.home-friends-link');
  await addFriend(lev, tagOf('mila'));
  await lev
    .locator('.friends-add .notice.is-error', { hasText: 'Нельзя отправить заявку этому пользователю' })
    .waitFor(WAIT);
  await tab(mila, 'Ожидание');
  assert.equal(await mila.locator('.friends-empty', { hasText: 'Заявок нет.' }).count(), 1);
});
