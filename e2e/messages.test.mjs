// The chat with two signed-in users in two browser contexts against the stand-in service:
// live delivery, edits and deletes, a failed send, drafts, replies and the list's scrolling.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { newPage } from '../tools/harness/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import { loginTokens, submitSignIn, DEMO, VERA } from '../tools/harness/signin.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import { mkdirSync } from 'node:fs';

const SERVER = 'Зорвант Лаунж';
const WAIT = { timeout: 15000 };

let a;
let b;
let ids;

async function signIn(account) {
  const opened = await newPage(suite.browser);
  const { page } = opened;
  await page.goto(`${suite.web.url}/index.html`);
  await submitSignIn(page, account.email, account.password);
  await page.click(`.server-rail [title="${SERVER}"]`, WAIT);
  await openChannel(page, 'общий');
  return opened;
}

async function openChannel(page, name) {
  await page.click(`.channel-select[title="${name}"]`, WAIT);
  await page.waitForFunction(
    (n) => document.querySelector('.composer input[type=text]')?.placeholder === `Сообщение в #${n}`,
    name,
    WAIT,
  );
  await page.waitForSelector('.message-row', WAIT);
}

async function apiAs(account, method, path, body) {
  const login = await loginTokens(suite.service.url, account);
  const res = await fetch(`${suite.service.url}/api/v1${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${login.access_token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return res.status === 204 ? null : res.json();
}

const field = (page) => page.locator('.composer input[type=text]');
const rowsWith = (page, text) => page.locator('.message-row .message-content', { hasText: text });

async function send(page, text) {
  await field(page).fill(text);
  await field(page).press('Enter');
}

/** The feed is ordered: once a later message arrives, every earlier frame has been applied. */
async function flushFeed(...pages) {
  const marker = `маркер ${Math.random().toString(36).slice(2)}`;
  await suite.service.admin('post-message', { email: VERA.email, channel_id: ids.general, content: marker });
  for (const page of pages) await rowsWith(page, marker).waitFor(WAIT);
}

const messageId = (page, text) =>
  rowsWith(page, text).locator('xpath=ancestor::article[1]').getAttribute('data-message-id');

// Both users sign in once, as soon as the service, the client and the browser are up.
const suite = webSuite({
  setUp: async () => {
    a = await signIn(DEMO);
    b = await signIn(VERA);
    const general = await a.page.evaluate(() =>
      document.querySelector('.channel-row.is-active')?.getAttribute('data-channel-id'),
    );
    const offtop = await a.page
      .locator('.channel-row', { has: a.page.locator('.channel-select[title="оффтоп"]') })
      .getAttribute('data-channel-id');
    const vera = await apiAs(VERA, 'GET', '/users/@me');
    ids = { general, offtop, vera: vera.id };
  },
});

after(() => {
  for (const side of [a, b]) {
    if (side)
      assert.deepEqual(
        side.problems.filter((p) => p.startsWith('pageerror')),
        [],
        side.problems.join('\n'),
      );
  }
});

test('a message sent by A shows live for B exactly once, and A’s feed copy is not doubled', async () => {
  const text = `привет от демо ${Date.now()}`;
  await send(a.page, text);
  await rowsWith(b.page, text).waitFor(WAIT);
  await flushFeed(a.page, b.page);
  assert.equal(await rowsWith(a.page, text).count(), 1);
  assert.equal(await rowsWith(b.page, text).count(), 1);
  assert.equal(await field(a.page).inputValue(), '');
});

test('an edit and a delete show on both sides', async () => {
  const text = `будет изменено ${Date.now()}`;
  await send(a.page, text);
  await rowsWith(b.page, text).waitFor(WAIT);
  const id = await messageId(a.page, text);
  await suite.service.admin('act', {
    email: DEMO.email,
    method: 'PATCH',
    path: `/api/v1/messages/${id}`,
    body: { content: `${text} (правка)` },
  });
  for (const { page } of [a, b]) {
    const row = page.locator(`[data-message-id="${id}"]`);
    await row.locator('.message-content', { hasText: '(правка)' }).waitFor(WAIT);
  }
  await suite.service.admin('act', { email: DEMO.email, method: 'DELETE', path: `/api/v1/messages/${id}` });
  for (const { page } of [a, b])
    await page.locator(`[data-message-id="${id}"]`).waitFor({ state: 'detached', ...WAIT });
});

test('a failed send puts the text with its mention back and shows the error; a resend mentions Вера', async () => {
  await suite.service.admin('fail', {
    method: 'POST',
    path: `/channels/${ids.general}/messages`,
    status: 500,
    message: 'Сервис прилёг',
  });
  const text = `<@${ids.vera}> посмотри ${Date.now()}`;
  await send(a.page, text);
  await a.page.locator('.notice', { hasText: 'Сервис прилёг' }).waitFor(WAIT);
  assert.equal(await field(a.page).inputValue(), text);
  await field(a.page).press('Enter');
  const tail = text.slice(text.indexOf('посмотри'));
  const row = rowsWith(b.page, tail);
  await row.waitFor(WAIT);
  assert.match(await row.textContent(), /^@Вера посмотри/);
  assert.equal(await field(a.page).inputValue(), '');
});

test('a draft survives switching channels and a reload', async () => {
  const draft = `  черновик ${Date.now()} `;
  await field(a.page).fill(draft);
  await openChannel(a.page, 'оффтоп');
  assert.equal(await field(a.page).inputValue(), '');
  await openChannel(a.page, 'общий');
  assert.equal(await field(a.page).inputValue(), draft);
  await a.page.reload();
  // A fresh start opens the home zone; the server remembers its channel.
  await a.page.click(`.server-rail [title="${SERVER}"]`, WAIT);
  await a.page.waitForFunction((d) => document.querySelector('.composer input[type=text]')?.value === d, draft, WAIT);
  // Stored as typed, as the signed-in account's draft of the channel.
  const stored = () =>
    a.page.evaluate((id) => JSON.parse(localStorage.getItem(`zorvant_draft_${id}`) ?? 'null'), ids.general);
  assert.deepEqual(Object.values((await stored()).accounts), [draft]);
  await field(a.page).fill('');
  assert.equal(await stored(), null);
});

test('a reply shows the start of the message it answers', async () => {
  const text = `вопрос ${Date.now()}`;
  await send(a.page, text);
  await rowsWith(b.page, text).waitFor(WAIT);
  const id = await messageId(b.page, text);
  await suite.service.admin('post-message', {
    email: VERA.email,
    channel_id: ids.general,
    content: 'отвечаю',
    reply_to_message_id: id,
  });
  for (const { page } of [a, b]) {
    await page
      .locator('.message-row .reply-link', { hasText: `Ответ на ${text}` })
      .last()
      .waitFor(WAIT);
  }
});

/** Waits until the message list is scrolled to within the stick distance of its bottom. */
const atTheBottom = (page) =>
  page.waitForFunction(
    () => {
      const el = document.querySelector('.message-list');
      return el.scrollHeight - el.scrollTop - el.clientHeight < 40;
    },
    null,
    WAIT,
  );

test('scrolling up stops the stick to the bottom, and a new message then does not move the view', async () => {
  const { page } = a;
  const list = page.locator('.message-list');
  // The settle period after the last switch ignores the reader's scrolling; retry until it has passed.
  await page.waitForFunction(
    () => {
      const el = document.querySelector('.message-list');
      el.scrollTop = 0;
      el.dispatchEvent(new Event('scroll'));
      return !!document.querySelector('.jump-to-bottom');
    },
    null,
    WAIT,
  );
  const text = `новое снизу ${Date.now()}`;
  const height = await list.evaluate((el) => el.scrollHeight);
  await suite.service.admin('post-message', { email: VERA.email, channel_id: ids.general, content: text });
  // Far from the reader the new row may not be drawn: its arrival shows as a taller list.
  await page.waitForFunction((h) => document.querySelector('.message-list').scrollHeight > h, height, WAIT);
  assert.equal(await list.evaluate((el) => el.scrollTop), 0);
  assert.equal(await page.locator('.jump-to-bottom').count(), 1);

  await page.click('.jump-to-bottom');
  await atTheBottom(page);
  const next = `и ещё одно ${Date.now()}`;
  await suite.service.admin('post-message', { email: VERA.email, channel_id: ids.general, content: next });
  await rowsWith(page, next).waitFor(WAIT);
  await atTheBottom(page);
});

test('a long live session draws only the rows near the view; scrolling up draws the older ones, the jump the newest', async () => {
  const { page } = a;
  await openChannel(page, 'оффтоп');
  const count = 120;
  const stamp = Date.now();
  for (let i = 0; i < count; i++) {
    await suite.service.admin('post-message', {
      email: VERA.email,
      channel_id: ids.offtop,
      content: `окно ${stamp} ${i}`,
    });
  }
  const row = (i) => rowsWith(page, `окно ${stamp} ${i}`).filter({ hasText: new RegExp(`${stamp} ${i}$`) });
  try {
    await row(count - 1).waitFor(WAIT);
    const drawn = () => page.locator('.message-list [data-message-id]').count();
    const first = await drawn();
    assert.ok(first >= 50 && first < count, `${first} rows drawn of more than ${count}`);
    assert.equal(await row(0).count(), 0, 'the oldest live message is not drawn at the bottom');

    // Up to the top, a scroll at a time (the settle after the switch ignores the first ones).
    await page.waitForFunction(
      (text) => {
        const el = document.querySelector('.message-list');
        el.scrollTop = Math.max(0, el.scrollTop - 600);
        el.dispatchEvent(new Event('scroll'));
        return [...el.querySelectorAll('.message-content')].some((c) => c.textContent === text);
      },
      `окно ${stamp} 0`,
      { ...WAIT, polling: 100 },
    );
    assert.equal(await row(count - 1).count(), 0, 'the newest row is not drawn at the top');
    assert.ok((await drawn()) < count);

    await page.click('.jump-to-bottom');
    await row(count - 1).waitFor(WAIT);
    await atTheBottom(page);
  } finally {
    await openChannel(page, 'общий');
  }
});

test('the chat zoom scales the messages only; rows draw the verified badge', async () => {
  const sizes = {};
  for (const zoom of [0.85, 1, 1.25]) {
    const { context, page, problems } = await newPage(suite.browser);
    await page.addInitScript((z) => localStorage.setItem('zorvant_chat_zoom', String(z)), zoom);
    await page.goto(`${suite.web.url}/index.html`);
    await submitSignIn(page, DEMO.email, DEMO.password);
    await page.click(`.server-rail [title="${SERVER}"]`, WAIT);
    await openChannel(page, 'общий');
    sizes[zoom] = await page.evaluate(() => {
      const px = (selector) => parseFloat(getComputedStyle(document.querySelector(selector)).fontSize);
      const icon = document.querySelector('.message-row .verified-badge .zv-mask-icon');
      const badge = icon?.getBoundingClientRect();
      return {
        content: px('.message-row .message-content'),
        author: px('.message-row .message-author'),
        time: px('.message-row .message-meta time'),
        header: px('.chat-header strong'),
        field: px('.composer input[type=text]'),
        badge: badge && badge.width,
        mask: icon && getComputedStyle(icon).webkitMaskImage.startsWith('url("data:image/svg+xml'),
      };
    });
    mkdirSync(outputDir, { recursive: true });
    if (zoom === 1.25) await page.screenshot({ path: `${outputDir}/chat-zoom-1.25.png` });
    assert.deepEqual(problems, []);
    await context.close();
  }
  for (const zoom of [0.85, 1, 1.25]) {
    const s = sizes[zoom];
    assert.ok(Math.abs(s.content - 15 * zoom) < 0.05, `message text at ${zoom}: ${s.content}`);
    assert.ok(Math.abs(s.author - 15 * zoom) < 0.05, `author at ${zoom}: ${s.author}`);
    assert.ok(Math.abs(s.time - 12 * zoom) < 0.05, `time at ${zoom}: ${s.time}`);
    assert.deepEqual([s.header, s.field], [16, 15], `the header and the composer keep their size at ${zoom}`);
    assert.ok(s.badge > 0 && s.mask, 'the verified badge draws its icon');
  }
});

test('a message avatar is 36 px, 8 px in from the row and 12 px before its text; without a picture, the initial on the brand colour', async () => {
  const actAsVera = (method, body) =>
    suite.service.admin('act', { email: VERA.email, method, path: '/users/@me', body });
  const picture = (await actAsVera('GET')).avatar_url;
  assert.ok(picture, 'Вера has a picture in the demo data');
  await actAsVera('PATCH', { avatar_url: null });
  const { context, page, problems } = await newPage(suite.browser);
  try {
    // Another author's message first: Вера's row then starts a group of its own and shows its avatar.
    await suite.service.admin('post-message', { email: DEMO.email, channel_id: ids.general, content: 'перед Верой' });
    await suite.service.admin('post-message', { email: VERA.email, channel_id: ids.general, content: 'без картинки' });
    await page.goto(`${suite.web.url}/index.html`);
    await submitSignIn(page, DEMO.email, DEMO.password);
    await page.click(`.server-rail [title="${SERVER}"]`, WAIT);
    await openChannel(page, 'общий');
    await rowsWith(page, 'без картинки').waitFor(WAIT);
    const look = await page.evaluate(() => {
      const probe = document.createElement('span');
      probe.style.background = 'var(--brand)';
      document.body.append(probe);
      const brand = getComputedStyle(probe).backgroundColor;
      probe.remove();
      const measure = (row) => {
        const avatar = row.querySelector(':scope > .message-avatar');
        const box = avatar.getBoundingClientRect();
        const inner = avatar.querySelector('.zv-avatar-img, .zv-avatar-fallback').getBoundingClientRect();
        const text = avatar.nextElementSibling.getBoundingClientRect();
        return {
          place: [box.left - row.getBoundingClientRect().left, text.left - box.right, text.height >= 36],
          box: [box.width, box.height],
          inner: [inner.width, inner.height],
          radius: getComputedStyle(avatar).borderRadius,
          picture: avatar.querySelector('.zv-avatar-img') !== null,
          // A picture covers the square; only the initial's background is part of the look.
          background: avatar.querySelector('.zv-avatar-img') ? null : getComputedStyle(avatar).backgroundColor,
          initial: avatar.querySelector('.zv-avatar-fallback')?.textContent ?? null,
        };
      };
      const rows = [...document.querySelectorAll('article.message-row')].filter((r) =>
        r.querySelector('.message-avatar'),
      );
      const plain = rows.find((r) => r.textContent.includes('без картинки'));
      const pictured = rows.find((r) => r.querySelector('.zv-avatar-img'));
      return { brand, plain: measure(plain), pictured: pictured && measure(pictured) };
    });
    const square = { place: [8, 12, true], box: [36, 36], inner: [36, 36], radius: '6px' };
    assert.deepEqual(look.plain, { ...square, picture: false, background: look.brand, initial: 'В' });
    assert.ok(look.pictured, 'a row with a picture is in view');
    assert.deepEqual(look.pictured, { ...square, picture: true, background: null, initial: null });
    assert.deepEqual(
      problems.filter((p) => p.startsWith('pageerror')),
      [],
    );
  } finally {
    await context.close();
    await actAsVera('PATCH', { avatar_url: picture });
  }
});
