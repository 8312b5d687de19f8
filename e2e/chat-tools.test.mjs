// The message menu, pins, the quick switcher and the jump to a date with two signed-in users in two
// browser contexts against the stand-in service.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { webSuite } from './lib/suite.mjs';
import { signInTo, WAIT, DEMO, VERA } from '../tools/harness/signin.mjs';
import { assertNoPageErrors, field, rowsWith } from './lib/chat.mjs';

let a;
let b;

const suite = webSuite({
  setUp: async () => {
    a = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
    b = await signInTo(suite.browser, suite.web.url, VERA, 'общий');
  },
});

after(() => assertNoPageErrors(a, b));

async function send(page, text) {
  await field(page).fill(text);
  await field(page).press('Enter');
  await rowsWith(page, text).first().waitFor(WAIT);
}

async function menuItem(page, text, item) {
  await rowsWith(page, text).first().click({ button: 'right' });
  await page.click(`.context-menu [role=menuitem]:text-is("${item}")`, WAIT);
}

test('a message pinned by A shows in the pins panel of B', async () => {
  const text = `закрепи меня ${Date.now()}`;
  await send(a.page, text);
  await menuItem(a.page, text, 'Закрепить');
  await b.page.click('.chat-header [title="Закрепленные сообщения"]', WAIT);
  await b.page.locator('.pins-panel .pin-row', { hasText: text }).waitFor(WAIT);
  assert.match(await b.page.locator('.pins-panel .pin-row', { hasText: text }).innerText(), /demo/);
  assert.match(await b.page.locator('.chat-header .pin-toggle.is-active b').innerText(), /^\d+$/);
});

test('A edits and deletes an own message from the menu; B sees both', async () => {
  const text = `правка ${Date.now()}`;
  await send(a.page, text);
  await rowsWith(b.page, text).first().waitFor(WAIT);
  await menuItem(a.page, text, 'Редактировать');
  const box = a.page.locator('.welcome-dialog textarea');
  assert.equal(await box.inputValue(), text);
  await box.fill(`${text} исправлено`);
  await a.page.click('.welcome-dialog button[type=submit]');
  await rowsWith(b.page, `${text} исправлено`).first().waitFor(WAIT);
  await menuItem(a.page, `${text} исправлено`, 'Удалить');
  await rowsWith(a.page, text)
    .first()
    .waitFor({ state: 'detached', ...WAIT });
  await rowsWith(b.page, text)
    .first()
    .waitFor({ state: 'detached', ...WAIT });
});

test('Ctrl+K from the composer reaches a channel of the other server', async () => {
  await field(a.page).click();
  await a.page.keyboard.press('Control+k');
  await a.page.fill('.quick-switcher .quick-search input', 'игровая');
  await a.page.click('.quick-results button:has-text("Игровая")');
  await a.page.waitForSelector('.channel-select[title="поиск-команды"]', WAIT);
  await a.page.keyboard.press('Control+k');
  await a.page.fill('.quick-switcher .quick-search input', 'поиск');
  await a.page.click('.quick-results button:has-text("поиск-команды")');
  await a.page.waitForFunction(
    () => document.querySelector('.composer input[type=text]')?.placeholder === 'Сообщение в #поиск-команды',
    null,
    WAIT,
  );
  assert.equal(await a.page.locator('.quick-switcher').count(), 0);
  assert.equal(await a.page.locator('.chat-header strong').innerText(), 'поиск-команды');
});

test('jump to a date scrolls to the first loaded message of that day', async () => {
  const { page } = b;
  // The day of the second-oldest distinct local date among the loaded rows, and its first row.
  const target = await page.evaluate(() => {
    const rows = [...document.querySelectorAll('.message-row[data-message-id]')].map((r) => ({
      id: r.getAttribute('data-message-id'),
      at: new Date(r.querySelector('time').getAttribute('dateTime')),
    }));
    const day = (d) =>
      `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    const days = [...new Set(rows.map((r) => day(r.at)))];
    const date = days[Math.min(1, days.length - 1)];
    return { date, id: rows.find((r) => day(r.at) === date).id, rows: rows.length };
  });
  assert.ok(target.rows > 3, 'the channel has history');
  await page.evaluate(() => (document.querySelector('.message-list').scrollTop = 1e9));
  await page.click('.chat-header [title="Ещё"]');
  await page.click('.context-menu [role=menuitem]:text-is("Перейти к дате…")');
  await page.fill('.jump-date-form input[type=date]', target.date);
  await page.click('.jump-date-form button[type=submit]');
  await page.waitForSelector(`.message-row.is-highlighted[data-message-id="${target.id}"]`, WAIT);
  assert.equal(await page.locator('.jump-date-dialog').count(), 0);
  await page.waitForFunction(
    (id) => {
      const row = document.querySelector(`.message-row[data-message-id="${id}"]`).getBoundingClientRect();
      const list = document.querySelector('.message-list').getBoundingClientRect();
      return row.top >= list.top && row.bottom <= list.bottom;
    },
    target.id,
    WAIT,
  );
});
