// Attachments, reactions, mentions, typing and stickers with two signed-in users in two browser
// contexts against the stand-in service; the pickers' chunk loads only when first needed.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { webSuite } from './lib/suite.mjs';
import { openChannel, signInTo, WAIT, DEMO, VERA } from '../tools/harness/signin.mjs';
import { assertNoPageErrors, field, pdf, picture, recordNotifications, rowsWith } from './lib/chat.mjs';
import { sleep } from '../tools/harness/wait.mjs';

let a;
let b;
let ids;

const suite = webSuite({
  setUp: async () => {
    a = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
    b = await signInTo(suite.browser, suite.web.url, VERA, 'общий', { initScript: recordNotifications });
    const state = await suite.service.admin('state');
    const user = (email) => state.users.find((u) => u.email === email);
    ids = {
      general: await a.page.evaluate(() =>
        document.querySelector('.channel-row.is-active')?.getAttribute('data-channel-id'),
      ),
      vera: user(VERA.email).id,
      demoTag: `demo#${user(DEMO.email).discriminator}`,
      veraTag: `Вера#${user(VERA.email).discriminator}`,
    };
  },
});

after(() => assertNoPageErrors(a, b));

const chips = (page) => page.locator('.attachment-chip');
const pickerChunks = (page) =>
  page.evaluate(() =>
    performance
      .getEntriesByType('resource')
      .map((e) => new URL(e.name).pathname)
      .filter((p) => /\/assets\/pickers-[\w-]+\.js$/.test(p)),
  );

test('the emoji table and pickers stay out of the page until the first completion asks for them', async () => {
  assert.deepEqual(await pickerChunks(a.page), []);
  await field(a.page).fill('жарко :fir');
  const list = a.page.locator('.emoji-suggest');
  await list.waitFor(WAIT);
  assert.equal(await list.locator('.is-first .emoji-suggest-glyph').textContent(), '🔥');
  assert.equal((await pickerChunks(a.page)).length, 1);
  await field(a.page).press('Tab');
  assert.equal(await field(a.page).inputValue(), 'жарко 🔥');
  await field(a.page).fill('');
});

test('A sends an image and a PDF, dropping a third file while it uploads; B sees the image and the file link', async () => {
  const { page } = a;
  await page.setInputFiles('.composer input[type=file]', [
    { name: 'кот.png', mimeType: 'image/png', buffer: picture(240, 160, [200, 80, 60]) },
    { name: 'отчёт.pdf', mimeType: 'application/pdf', buffer: pdf('отчёт') },
  ]);
  await page.waitForFunction(
    () => document.querySelectorAll('.attachment-chip:not(.is-uploading)').length === 2,
    null,
    WAIT,
  );

  await suite.service.admin('delay', { method: 'POST', path: '/uploads', ms: 2500, times: 1 });
  const slow = page.waitForResponse((r) => r.url().includes('/api/v1/uploads'), WAIT);
  await page.setInputFiles('.composer input[type=file]', [
    { name: 'лишнее.txt', mimeType: 'text/plain', buffer: Buffer.from('не надо') },
  ]);
  const third = chips(page).filter({ hasText: 'лишнее.txt' });
  assert.equal(await third.getAttribute('class'), 'attachment-chip is-uploading');
  assert.equal(await third.locator('.attachment-state').textContent(), 'загрузка…');
  await third.locator('[title="Убрать файл"]').click();
  await slow;
  // The late upload's answer does not bring the file back.
  await sleep(200);
  assert.deepEqual(await chips(page).locator('span:first-of-type').allTextContents(), ['кот.png', 'отчёт.pdf']);

  const caption = `вложения ${Date.now()}`;
  await field(page).fill(caption);
  await field(page).press('Enter');
  await page.waitForFunction(() => document.querySelectorAll('.attachment-chip').length === 0, null, WAIT);

  const row = rowsWith(b.page, caption);
  await row.waitFor(WAIT);
  const image = row.locator('.attachment-grid .attachment-image img');
  await image.waitFor(WAIT);
  assert.equal(await image.getAttribute('alt'), 'кот.png');
  assert.match(await image.getAttribute('src'), /^http:\/\/127\.0\.0\.1:\d+\/media\/[\w-]+\/file\.png$/);
  await b.page.waitForFunction((el) => el.complete && el.naturalWidth === 240, await image.elementHandle(), WAIT);
  const link = row.locator('a.attachment-file');
  assert.match(await link.textContent(), /^отчёт\.pdf\d+ B$/);
  assert.match(await link.getAttribute('href'), /\/media\/[\w-]+\/file\.pdf$/);
  assert.equal(await link.getAttribute('target'), '_blank');
  assert.equal(await row.getByText('лишнее.txt').count(), 0);
});

test('a reaction added by A shows its count and its names on B’s side after B reloads the channel', async () => {
  const text = `реакции ${Date.now()}`;
  await field(b.page).fill(text);
  await field(b.page).press('Enter');
  await rowsWith(a.page, text).waitFor(WAIT);
  const id = await rowsWith(a.page, text).getAttribute('data-message-id');
  // Vera reacts first, so the row and its add button show for the message.
  await suite.service.admin('act', {
    email: VERA.email,
    method: 'PUT',
    path: `/api/v1/channels/${ids.general}/messages/${id}/reactions/${encodeURIComponent('👍')}`,
  });
  // The feed carries no reactions: they show at the next load of the channel.
  await openChannel(a.page, 'оффтоп');
  await openChannel(a.page, 'общий');
  const rowA = a.page.locator(`[data-message-id="${id}"] .reaction-row`);
  await rowA.waitFor(WAIT);
  await rowA.locator('button', { hasText: '👍' }).click();
  await rowA.locator('button.is-active', { hasText: '👍 2' }).waitFor(WAIT);
  await rowA.locator('.reaction-add').click();
  const picker = a.page.locator('.reaction-picker');
  await picker.locator('.emoji-picker-search input').fill('ура');
  await picker.locator('button[title="🎉"]').click();
  await rowA.locator('button.is-active', { hasText: '🎉 1' }).waitFor(WAIT);
  assert.equal(await a.page.locator('.reaction-picker-overlay').count(), 0);

  await openChannel(b.page, 'оффтоп');
  await openChannel(b.page, 'общий');
  const rowB = b.page.locator(`[data-message-id="${id}"] .reaction-row`);
  await rowB.waitFor(WAIT);
  assert.deepEqual(await rowB.locator('button:not(.reaction-add)').allTextContents(), ['👍 2', '🎉 1']);
  const party = rowB.locator('button', { hasText: '🎉' });
  assert.equal(await party.getAttribute('title'), '🎉 — наведите, чтобы увидеть кто');
  assert.equal(await party.getAttribute('class'), null);
  await party.hover();
  await b.page.waitForFunction(
    ([el, expected]) => el.title === expected,
    [await party.elementHandle(), `${ids.demoTag} — 🎉`],
    WAIT,
  );
  const thumbs = rowB.locator('button', { hasText: '👍' });
  await thumbs.hover();
  await b.page.waitForFunction(
    ([el, expected]) => el.title === expected,
    [await thumbs.elementHandle(), `${ids.veraTag}, ${ids.demoTag} — 👍`],
    WAIT,
  );
});

test('a mention picked from the list notifies the other user', async () => {
  const { page } = a;
  const tail = `глянь ${Date.now()}`;
  await field(page).fill('');
  await field(page).pressSequentially('@Вер');
  const list = page.locator('.mention-suggest');
  await list.waitFor(WAIT);
  assert.equal(await list.locator('.slash-suggest-head').textContent(), 'Участники и роли');
  await field(page).press('Enter');
  assert.match(await field(page).inputValue(), /^@\S.* $/);
  await field(page).pressSequentially(tail);
  await field(page).press('Enter');

  await rowsWith(b.page, tail).locator('.mention').waitFor(WAIT);
  await b.page.waitForFunction((t) => window.__notes.some((n) => n.body.includes(t)), tail, WAIT);
  const note = await b.page.evaluate((t) => window.__notes.find((n) => n.body.includes(t)), tail);
  assert.equal(note.title, '#общий');
  assert.equal(note.body, `<@${ids.vera}> ${tail}`);
  assert.ok((await b.page.evaluate(() => window.__sounds)).some((s) => s.includes('mention')));
});

test('the typing line shows on the other side while A types, and goes', async () => {
  const gone = () =>
    b.page.waitForFunction(() => !document.querySelector('.typing-indicator').classList.contains('is-visible'), null, {
      timeout: 12000,
    });
  // A typed in the tests before; that notice runs out first.
  await gone();
  await field(a.page).pressSequentially('пишу');
  await b.page.locator('.typing-indicator.is-visible', { hasText: 'demo печатает…' }).waitFor(WAIT);
  assert.equal(await b.page.locator('.typing-indicator .typing-dots span').count(), 3);
  // The service's frame holds for 8 s; without further keystrokes the line empties.
  await gone();
  assert.equal(await a.page.locator('.typing-indicator.is-visible').count(), 0, 'the own typing never shows');
  await field(a.page).fill('');
});

test('a sticker goes out as an image message; the draft stays', async () => {
  const { page } = a;
  await field(page).fill('черновик остаётся');
  await page.click('.composer button[title="Стикеры"]');
  const popover = page.locator('.sticker-popover');
  await popover.locator('.sticker-item').first().waitFor(WAIT);
  assert.equal(await popover.locator('.sticker-tab.is-active').getAttribute('title'), 'Зорвантики');
  const name = await popover.locator('.sticker-item').nth(1).getAttribute('title');
  await popover.locator('.sticker-item').nth(1).click();
  assert.equal(await popover.count(), 0);
  const image = b.page.locator(`.message-row .message-content img[alt="${name}"]`).last();
  await image.waitFor(WAIT);
  assert.match(await image.getAttribute('src'), /^http:\/\/127\.0\.0\.1:\d+\/static\/stickers\/[\w-]+\.svg$/);
  assert.equal(await field(page).inputValue(), 'черновик остаётся');

  // Opened again, the picker starts on the recent tab with that sticker.
  await page.click('.composer button[title="Стикеры"]');
  assert.equal(await popover.locator('.sticker-tab.is-active').getAttribute('title'), 'Часто используемые');
  assert.deepEqual(await popover.locator('.sticker-item').evaluateAll((els) => els.map((e) => e.title)), [name]);
  await page.click('.composer button[title="Стикеры"]');
  await field(page).fill('');
});
