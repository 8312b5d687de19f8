// The chat's attachments, reactions and pickers in both themes: screenshots for a human eye, and
// checks that the covers blur, the pop-overs stay inside the window and nothing spills sideways.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { webSuite } from './lib/suite.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import { signInTo, WAIT, DEMO } from '../tools/harness/signin.mjs';
import { assertNoPageErrors, field, pdf, picture, rowsWith } from './lib/chat.mjs';

const shots = join(outputDir, 'look');
const suite = webSuite({ setUp: () => mkdirSync(shots, { recursive: true }) });

/** The element's box lies inside the window. */
async function inWindow(page, selector) {
  const box = await page.locator(selector).first().boundingBox();
  const { width, height } = page.viewportSize();
  assert.ok(box, `${selector} is shown`);
  assert.ok(
    box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height,
    JSON.stringify(box),
  );
}

const noSidewaysScroll = (page, selector) =>
  page.locator(selector).evaluate((el) => el.scrollWidth <= el.clientWidth + 1);

for (const theme of ['light', 'dark']) {
  test(`attachments, reactions and both pickers, ${theme} theme`, async () => {
    const { context, page, problems } = await signInTo(suite.browser, suite.web.url, DEMO, 'общий', {
      initScript: `localStorage.setItem('zorvant_theme', '${theme}')`,
    });
    const shot = (name) => page.screenshot({ path: join(shots, `chat-${name}-${theme}.png`) });
    try {
      assert.equal(await page.getAttribute('html', 'data-theme'), theme);

      // The tray: uploaded, failed, uploading and a spoiler mark.
      await page.setInputFiles('.composer input[type=file]', [
        { name: 'закат.png', mimeType: 'image/png', buffer: picture(320, 200, [230, 120, 40]) },
        { name: 'клип.webm', mimeType: 'video/webm', buffer: Buffer.from('not a real video') },
        { name: 'голос.ogg', mimeType: 'audio/ogg', buffer: Buffer.from('not a real sound') },
        { name: 'план.pdf', mimeType: 'application/pdf', buffer: pdf('план') },
      ]);
      await page.waitForFunction(
        () => document.querySelectorAll('.attachment-chip:not(.is-uploading)').length === 4,
        null,
        WAIT,
      );
      await page.locator('.attachment-chip').first().locator('[title="Пометить как спойлер"]').click();
      await page.locator('.attachment-chip').nth(3).locator('[title="Пометить как спойлер"]').click();
      await suite.service.admin('fail', {
        method: 'POST',
        path: '/uploads',
        status: 413,
        message: 'Файл больше 25 МБ',
      });
      await page.setInputFiles('.composer input[type=file]', [
        { name: 'огромный.zip', mimeType: 'application/zip', buffer: Buffer.from('zip') },
      ]);
      await page.locator('.attachment-chip.is-failed').waitFor(WAIT);
      await suite.service.admin('delay', { method: 'POST', path: '/uploads', ms: 4000, times: 1 });
      await page.setInputFiles('.composer input[type=file]', [
        { name: 'ещё-грузится.png', mimeType: 'image/png', buffer: picture(64, 64, [40, 90, 200]) },
      ]);
      await page.locator('.attachment-chip.is-uploading').waitFor(WAIT);
      assert.ok(await noSidewaysScroll(page, '.composer'));
      await shot('tray');
      for (const name of ['огромный.zip', 'ещё-грузится.png'])
        await page.locator('.attachment-chip', { hasText: name }).locator('[title="Убрать файл"]').click();

      // The grid with its spoiler covers: the answer lists no files, so the composer's own records show.
      await page.route('**/api/v1/channels/*/messages', async (route) => {
        if (route.request().method() !== 'POST') return route.fallback();
        const response = await route.fetch();
        return route.fulfill({ response, json: { ...(await response.json()), attachments: [] } });
      });
      const caption = `вид вложений ${theme} ${Date.now()}`;
      await field(page).fill(caption);
      await field(page).press('Enter');
      const row = rowsWith(page, caption);
      await row.locator('.attachment-grid').waitFor(WAIT);
      await page.unroute('**/api/v1/channels/*/messages');
      assert.deepEqual(await row.locator('.attachment-grid > *').evaluateAll((els) => els.map((e) => e.className)), [
        'attachment-image is-spoiler',
        'attachment-media',
        'attachment-audio',
        'attachment-file is-spoiler',
      ]);
      assert.equal(
        await row.locator('.attachment-image img').evaluate((img) => getComputedStyle(img).filter),
        'blur(18px)',
      );
      assert.match(await row.locator('.attachment-file').textContent(), /^Спойлер-файл\d+ B$/);
      assert.match(await row.locator('.attachment-media').textContent(), /клип\.webm16 B/);
      await page.mouse.move(0, 0);
      await shot('grid');

      // The reactions row, with the own reaction marked.
      const id = await row.getAttribute('data-message-id');
      const channel = await page.evaluate(() =>
        document.querySelector('.channel-row.is-active').getAttribute('data-channel-id'),
      );
      for (const [email, emoji] of [
        ['vera@zorvant.test', '👍'],
        ['lev@zorvant.test', '👍'],
        ['vera@zorvant.test', '🎉'],
      ])
        await suite.service.admin('act', {
          email,
          method: 'PUT',
          path: `/api/v1/channels/${channel}/messages/${id}/reactions/${encodeURIComponent(emoji)}`,
        });
      await page.click('.channel-select[title="оффтоп"]');
      await page.waitForSelector('.composer input[placeholder="Сообщение в #оффтоп"]', WAIT);
      await page.click('.channel-select[title="общий"]');
      const reactions = page.locator(`[data-message-id="${id}"] .reaction-row`);
      await reactions.waitFor(WAIT);
      await reactions.locator('button', { hasText: '👍' }).click();
      await reactions.locator('button.is-active', { hasText: '👍 3' }).waitFor(WAIT);
      await page.locator(`[data-message-id="${id}"]`).scrollIntoViewIfNeeded();
      await page.mouse.move(0, 0);
      await shot('reactions');

      // The reaction picker stays inside the window, even from the right edge.
      const add = reactions.locator('.reaction-add');
      const addBox = await add.boundingBox();
      await page.mouse.click(addBox.x + addBox.width / 2, addBox.y + addBox.height / 2);
      await page.locator('.reaction-picker .emoji-picker-grid').first().waitFor(WAIT);
      await inWindow(page, '.reaction-picker');
      await page.locator('.reaction-picker-overlay').click({ position: { x: 5, y: 5 } });

      // The emoji picker in the composer: server emoji, recent, groups.
      await page.click('.composer button[title="Эмодзи"]');
      await page.locator('.emoji-popover .emoji-picker-grid.is-custom img').first().waitFor(WAIT);
      await inWindow(page, '.emoji-popover');
      await shot('emoji-picker');
      await page.locator('.emoji-popover .emoji-picker-search input').fill('heart');
      assert.equal(await page.locator('.emoji-popover .emoji-picker-grid button').count(), 14);
      await shot('emoji-search');

      // The sticker picker: one pack.
      await page.click('.composer button[title="Стикеры"]');
      await page.locator('.sticker-popover .sticker-item img').first().waitFor(WAIT);
      assert.equal(await page.locator('.emoji-popover').count(), 0);
      await inWindow(page, '.sticker-popover');
      await shot('sticker-picker');
      await page.click('.composer button[title="Стикеры"]');

      // The suggestion lists.
      await field(page).fill('@');
      await page.locator('.mention-suggest').waitFor(WAIT);
      await shot('mentions');
      await field(page).fill('');
      assertNoPageErrors({ problems });
    } finally {
      await context.close();
    }
  });
}
