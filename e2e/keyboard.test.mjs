// The client by keyboard in Debian's Chromium: every dialog, overlay and menu opened from a known
// control takes the focus, keeps Tab inside and gives the focus back on closing; and a round of
// everyday tasks (sending, another channel, a reply from a message's menu, the settings, the quick
// switcher) done with the keyboard alone, the page seeing no mouse event at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webSuite } from './lib/suite.mjs';
import { DEMO, LOUNGE, signInTo, WAIT } from '../tools/harness/signin.mjs';
import { newPage } from '../tools/harness/browser.mjs';
import { assertNoPageErrors } from './lib/chat.mjs';

const suite = webSuite({
  setUp: async ({ service }) => {
    // An own message with an image: the edit dialog, the reaction picker and the image viewer.
    await service.admin('post-message', {
      email: DEMO.email,
      channel_id: service.seeded.channels.general.id,
      content: 'Фото с прогулки',
      attachments: [
        {
          file_name: 'закат.svg',
          content_type: 'image/svg+xml',
          size_bytes: 2048,
          storage_url: `${service.url}/static/photos/sunset.svg`,
          kind: 'image',
        },
      ],
    });
  },
});

const OWN_ROW = '.message-row:has(.attachment-image)';

// What has the focus, seen from the page: inside the open layer, on the control marked as the
// opener (or its twin, drawn again with its view: same element, same name), and what it is.
const FOCUS = (layer) => `(() => {
  const a = document.activeElement;
  const open = document.querySelector(${JSON.stringify(layer)});
  const name = (el) => el.tagName + ' ' + (el.getAttribute('aria-label') ?? el.getAttribute('title') ?? el.textContent.trim());
  return {
    open: !!open,
    inside: !!open && open.contains(a),
    onOpener: !!a && (a.hasAttribute('data-opener') || (a !== document.body && name(a) === window.__openerName)),
    at: a ? name(a).slice(0, 60) : null,
  };
})()`;

// Focuses the layer's first or last control that Tab reaches, as the focus layer counts them, or
// the layer itself when it holds none (an empty list of bookmarks).
const FOCUS_EDGE = (layer, edge) => `(() => {
  const root = document.querySelector(${JSON.stringify(layer)});
  const all = [...root.querySelectorAll('a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]')]
    .filter((el) => el.tabIndex >= 0 && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden');
  (${edge === 'last' ? 'all[all.length - 1]' : 'all[0]'} ?? root).focus();
  return all.length;
})()`;

/** Focuses the control that opens a view and marks it; `selector` may name several, the last is taken. */
async function focusOpener(page, selector) {
  const control = page.locator(selector).last();
  await control.evaluate((el) => {
    document.querySelectorAll('[data-opener]').forEach((o) => o.removeAttribute('data-opener'));
    el.setAttribute('data-opener', '');
    window.__openerName =
      el.tagName + ' ' + (el.getAttribute('aria-label') ?? el.getAttribute('title') ?? el.textContent.trim());
  });
  await control.focus();
}

/** The chat header's tool: its own button, or an item of its "Ещё действия" menu. */
const headerTool = (title) => async (page) => {
  const own = `.panel-header > button[title="${title}"]`;
  if (await page.locator(own).count()) {
    await focusOpener(page, own);
    await page.keyboard.press('Enter');
    return;
  }
  await focusOpener(page, '.panel-header > button[title="Ещё действия"]');
  await page.keyboard.press('Enter');
  await menuItem(page, title);
};

/** Walks an open menu with the arrow keys to the item and chooses it. */
async function menuItem(page, label) {
  await page.waitForSelector('.context-menu', WAIT);
  for (let i = 0; i < 30; i++) {
    const at = await page.evaluate(() => document.activeElement?.textContent.trim());
    if (at?.startsWith(label)) {
      await page.keyboard.press('Enter');
      return;
    }
    await page.keyboard.press('ArrowDown');
  }
  throw new Error(`no menu item ${label}`);
}

const press =
  (...keys) =>
  async (page) => {
    for (const key of keys) await page.keyboard.press(key);
  };
const opener =
  (selector, key = 'Enter') =>
  async (page) => {
    await focusOpener(page, selector);
    await page.keyboard.press(key);
  };
const viaMenu =
  (selector, label, key = 'Enter') =>
  async (page) => {
    await opener(selector, key)(page);
    await menuItem(page, label);
  };
const clickBackdrop = (page) => page.mouse.click(4, 4);
const closeButton = (selector) => async (page) => {
  await page.locator(selector).focus();
  await page.keyboard.press('Enter');
};
const TITLE_CLOSE = '.welcome-dialog-title button[title="Закрыть"]';

/**
 * Every dialog, overlay and menu: how it opens from a known control, the layer that then holds the
 * focus and how it closes. A view opened from a menu's item returns the focus to what opened the menu.
 */
const LAYERS = [
  [
    'the settings overlay',
    opener('.account-bar button[title="Настройки"]'),
    '.settings-overlay',
    closeButton('.settings-overlay-close'),
  ],
  ['discovery', opener('.server-pill[title="Обзор серверов"]'), '.discover-overlay', closeButton('.discover-close')],
  ['the quick switcher', opener('.server-pill[title="Поиск каналов и серверов"]'), '.quick-switcher', press('Escape')],
  ['the message search', opener('.chat-header button[title="Поиск по сообщениям"]'), '.quick-switcher', clickBackdrop],
  [
    'the inbox',
    viaMenu('.chat-header button[title="Ещё"]', 'Входящие'),
    '.inbox-dialog',
    closeButton(`.inbox-dialog ${TITLE_CLOSE}`),
  ],
  [
    'the date jump',
    viaMenu('.chat-header button[title="Ещё"]', 'Перейти к дате'),
    '.jump-date-dialog',
    closeButton(`.jump-date-dialog ${TITLE_CLOSE}`),
  ],
  ['the bookmarks', viaMenu('.chat-header button[title="Ещё"]', 'Закладки'), '.bookmarks-popover', clickBackdrop],
  ['the shortcuts', opener('.composer input[type=text]', 'Control+/'), '.shortcuts-dialog', press('Escape')],
  ['the chat menu', opener('.chat-header button[title="Ещё"]'), '.context-menu', press('Escape')],
  ['the channel menu', opener('.channel-select[title="общий"]', 'Shift+F10'), '.context-menu', press('Escape')],
  ['the message menu', opener(OWN_ROW, 'Shift+F10'), '.context-menu', press('Escape')],
  ['the edit dialog', viaMenu(OWN_ROW, 'Редактировать', 'Shift+F10'), '.welcome-dialog', closeButton(TITLE_CLOSE)],
  [
    'the reaction picker',
    viaMenu(OWN_ROW, 'Добавить реакцию', 'Shift+F10'),
    '.reaction-picker',
    (page) => page.mouse.click(4, 700),
  ],
  [
    'the image viewer',
    opener(`${OWN_ROW} .attachment-image`),
    '.gallery-viewer',
    closeButton('.gallery-viewer button[title="Закрыть"]'),
  ],
  ['the user profile', opener('.message-row .message-author'), '.profile-dialog', closeButton('.profile-dialog-close')],
  [
    'the topic prompt',
    opener('.chat-header button[title$="тему канала"]'),
    '.welcome-dialog',
    closeButton(TITLE_CLOSE),
  ],
  [
    'the create-channel dialog',
    opener('button[title="Создать текстовый канал"]'),
    '.welcome-dialog',
    closeButton(TITLE_CLOSE),
  ],
  [
    'the channel settings',
    opener('.channel-row:has(.channel-select[title="общий"]) button[title="Настройки канала"]'),
    '.welcome-dialog',
    closeButton(TITLE_CLOSE),
  ],
  ['the server profile', headerTool('Профиль сервера'), '.welcome-dialog', closeButton(TITLE_CLOSE)],
  ['the roles', headerTool('Роли сервера'), '.welcome-dialog', closeButton(TITLE_CLOSE)],
  ['the invite', headerTool('Создать приглашение'), '.welcome-dialog', closeButton(TITLE_CLOSE)],
  ['the server creation', opener('.server-pill[title="Создать сервер"]'), '.welcome-dialog', closeButton(TITLE_CLOSE)],
  ['the profile editor', viaMenuOf('.account-avatar-button', 'Профиль'), '.welcome-dialog', closeButton(TITLE_CLOSE)],
  [
    'the group conversation dialog',
    inHome(opener('button[title="Создать групповой чат"]')),
    '.welcome-dialog',
    closeButton(TITLE_CLOSE),
  ],
  ['the quests', inHome(opener('.home-nav-link')), '.quests-overlay', closeButton('.quests-close')],
];

/** Opens the account menu from its button and chooses an item with the arrow keys. */
function viaMenuOf(selector, label) {
  return async (page) => {
    await opener(selector)(page);
    await page.waitForSelector('.account-status-pop', WAIT);
    for (let i = 0; i < 12; i++) {
      if ((await page.evaluate(() => document.activeElement?.textContent.trim())) === label) break;
      await page.keyboard.press('ArrowDown');
    }
    await page.keyboard.press('Enter');
  };
}

/** Goes to the home zone first. */
function inHome(open) {
  return async (page) => {
    if (!(await page.locator('.home-zone').count())) {
      await page.locator('.server-pill[title="Домой"]').focus();
      await page.keyboard.press('Enter');
      await page.waitForSelector('.home-nav-link', WAIT);
    }
    await open(page);
  };
}

test('every dialog, overlay and menu takes the focus, keeps Tab inside and gives it back', async (t) => {
  const side = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
  const { context, page } = side;
  const focus = (layer) => page.evaluate(FOCUS(layer));
  try {
    await page.waitForSelector(`${OWN_ROW} .attachment-image`, WAIT);
    for (const [name, open, layer, close] of LAYERS)
      await t.test(name, async () => {
        await open(page);
        await page.waitForSelector(layer, WAIT);
        // A lazily drawn view takes the focus once it is there.
        await page.waitForFunction((l) => document.querySelector(l)?.contains(document.activeElement), layer, WAIT);
        assert.ok((await focus(layer)).inside, `${name}: the focus moved in`);
        await page.evaluate(FOCUS_EDGE(layer, 'last'));
        await page.keyboard.press('Tab');
        assert.ok(
          (await focus(layer)).inside,
          `${name}: Tab from the last control stays inside (${(await focus(layer)).at})`,
        );
        await page.evaluate(FOCUS_EDGE(layer, 'first'));
        await page.keyboard.press('Shift+Tab');
        assert.ok((await focus(layer)).inside, `${name}: Shift+Tab from the first control stays inside`);
        await close(page);
        await page.waitForSelector(layer, { state: 'detached', ...WAIT });
        const back = await focus(layer);
        assert.ok(back.onOpener, `${name}: the focus went back to its opener, not to ${back.at}`);
      });
    assertNoPageErrors(side);
  } finally {
    await context.close();
  }
});

// Every mouse and pointer event the page sees; a click that a key made has no pointer detail.
const RECORD_POINTER = `window.__pointer = [];
for (const type of ['mousedown', 'mouseup', 'mousemove', 'pointerdown', 'pointerup', 'pointermove', 'wheel', 'dblclick'])
  addEventListener(type, (e) => e.isTrusted && window.__pointer.push(type), true);
addEventListener('click', (e) => e.isTrusted && e.detail > 0 && window.__pointer.push('click'), true);`;

// The window's first tab stop: no control has a positive tabindex, so it is the first in the document.
const FIRST_TAB_STOP = `[...document.querySelectorAll('a[href], button, input, select, textarea, [tabindex]')].find(
  (el) => el.tabIndex >= 0 && !el.disabled && el.getClientRects().length > 0)`;

/** Presses Tab (or Shift+Tab) until the focus is on `selector`. */
async function tabTo(page, selector, { back = false, max = 150 } = {}) {
  for (let i = 0; i < max; i++) {
    if (await page.evaluate((s) => !!document.activeElement?.matches(s), selector)) return;
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
  }
  throw new Error(`Tab never reached ${selector}`);
}

const composerOf = (channel) => (placeholder) => placeholder === `Сообщение в #${channel}`;
const focusedIs = (page, selector) => page.evaluate((s) => !!document.activeElement?.matches(s), selector);

test('a round of everyday tasks by keyboard alone', async () => {
  const { context, page, problems } = await newPage(suite.browser);
  try {
    await page.addInitScript(RECORD_POINTER);
    await page.goto(`${suite.web.url}/index.html`);
    await page.waitForSelector('.auth-panel', WAIT);

    // Signing in.
    await tabTo(page, '.auth-panel input[type=email]');
    await page.keyboard.type(DEMO.email);
    await tabTo(page, '.auth-panel input[type=password]');
    await page.keyboard.type(DEMO.password);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.app-shell', WAIT);

    // The lounge from the rail, then the skip link, the first tab stop, to the composer.
    await tabTo(page, `.server-pill[title="${LOUNGE}"]`);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.channel-select[title="общий"]', WAIT);
    await tabTo(page, '.skip-link', { back: true });
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'К сообщениям');
    assert.equal(await page.evaluate(`${FIRST_TAB_STOP}?.textContent`), 'К сообщениям', 'the first tab stop');
    await page.keyboard.press('Enter');
    assert.ok(await focusedIs(page, '.composer input[type=text]'), 'the skip link leads to the composer');
    if (!composerOf('общий')(await page.getAttribute('.composer input[type=text]', 'placeholder'))) {
      await tabTo(page, '.channel-select[title="общий"]', { back: true });
      await page.keyboard.press('Enter');
      await tabTo(page, '.composer input[type=text]');
    }

    // Sending.
    await page.keyboard.type('Пишу с клавиатуры');
    await page.keyboard.press('Enter');
    await page.locator('.message-row', { hasText: 'Пишу с клавиатуры' }).waitFor(WAIT);

    // Another channel from the channel list.
    await tabTo(page, '.channel-select[title="мемы"]', { back: true });
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      () => document.querySelector('.composer input[type=text]')?.placeholder === 'Сообщение в #мемы',
      null,
      WAIT,
    );

    // A message's menu from its row, and a reply.
    await tabTo(page, '.composer input[type=text]');
    await tabTo(page, '.message-row', { back: true });
    const answered = await page.evaluate(() => document.activeElement.querySelector('.message-content').textContent);
    await page.keyboard.press('Shift+F10');
    await page.waitForSelector('.context-menu', WAIT);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Ответить');
    await page.keyboard.press('Enter');
    assert.ok(await focusedIs(page, '.composer input[type=text]'), 'the reply goes on in the composer');
    await page.locator('.reply-preview', { hasText: answered.slice(0, 20) }).waitFor(WAIT);
    await page.keyboard.type('Согласен');
    await page.keyboard.press('Enter');
    await page.locator('.message-row', { hasText: 'Согласен' }).locator('.reply-link').waitFor(WAIT);

    // The settings overlay, opened and closed.
    await tabTo(page, '.account-bar button[title="Настройки"]', { back: true });
    await page.keyboard.press('Enter');
    await page.waitForSelector('.settings-overlay .account-form input', WAIT);
    await tabTo(page, '.settings-overlay-close', { back: true, max: 60 });
    await page.keyboard.press('Enter');
    await page.waitForSelector('.settings-overlay', { state: 'detached', ...WAIT });
    assert.ok(
      await focusedIs(page, '.account-bar button[title="Настройки"]'),
      'the focus is back on the settings button',
    );

    // The quick switcher: typed into, and a result opened.
    await page.keyboard.press('Control+k');
    await page.waitForSelector('.quick-search input', WAIT);
    assert.ok(await focusedIs(page, '.quick-search input'));
    await page.keyboard.type('общ');
    await tabTo(page, '.quick-results button', { max: 5 });
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      () => document.querySelector('.composer input[type=text]')?.placeholder === 'Сообщение в #общий',
      null,
      WAIT,
    );
    assert.equal(
      await page.locator('.message-row', { hasText: /^общ$/ }).count(),
      0,
      'nothing typed reached a channel',
    );

    assert.deepEqual(await page.evaluate(() => window.__pointer), [], 'the page saw no mouse event');
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
