// axe-core over the client's views in both themes: the sign-in screen, home, a conversation,
// discovery, a text channel, the account menu, the settings overlay, the create-channel, server profile, roles and
// user profile dialogs, and a call. No view may carry a critical or serious violation, but the
// light theme's contrast of the kept text tokens. The findings by view go to look-access/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { webSuite } from './lib/suite.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import {
  DEMO,
  LOUNGE,
  loginTokens,
  openChannel,
  SIGNED_IN,
  submitSignIn,
  VERA,
  WAIT,
} from '../tools/harness/signin.mjs';
import { newPage } from '../tools/harness/browser.mjs';
import { animationsSettled } from './lib/look.mjs';
import { axeViolations, countByImpact, refused } from './lib/axe.mjs';
import { joinFromList } from './lib/voice-client.mjs';

const shots = join(outputDir, 'look-access');
const suite = webSuite({
  media: true,
  setUp: async ({ service }) => {
    mkdirSync(shots, { recursive: true });
    // A conversation with a message in it, for the home zone's list and the conversation view.
    const demo = await loginTokens(service.url, DEMO);
    const vera = await loginTokens(service.url, VERA);
    const me = await service.api('GET', '/users/@me', { token: demo.access_token });
    const { json: dm } = await service.api('POST', '/users/@me/dms', {
      token: vera.access_token,
      body: { friend_id: me.json.id },
    });
    await service.api('POST', `/users/@me/dms/${dm.id}/messages`, {
      token: vera.access_token,
      body: { content: 'Привет! Созвонимся вечером?' },
    });
  },
});

// The page's policy allows no string evaluation in it, so the wait polls over the protocol.
const settled = async (page) => {
  const end = Date.now() + WAIT.timeout;
  while (!(await page.evaluate(animationsSettled))) {
    if (Date.now() > end) throw new Error('the animations did not end');
    await page.waitForTimeout(50);
  }
  await page.waitForTimeout(200);
};

/** The chat header's tool, on its own button or in its "Ещё действия" menu. */
async function headerTool(page, title) {
  const own = page.locator(`.panel-header > button[title="${title}"]`);
  if (await own.count()) await own.click();
  else {
    await page.click('.panel-header > button[title="Ещё действия"]');
    await page.click(`.context-menu-item:has-text("${title}")`);
  }
}

const closeDialog = (page) => page.click('.welcome-dialog-title button[title="Закрыть"]');

/** The views in the order one page walks them: `open` brings one up, `close` takes it away. */
const VIEWS = [
  {
    name: 'sign-in',
    open: (page) => page.waitForSelector('.auth-panel', WAIT),
    close: async (page) => {
      await submitSignIn(page, DEMO.email, DEMO.password);
      await page.waitForSelector(SIGNED_IN, WAIT);
    },
  },
  {
    name: 'home',
    open: async (page) => {
      await page.click('.server-pill[title="Домой"]');
      await page.waitForSelector('.home-dm-item', WAIT);
    },
  },
  {
    name: 'conversation',
    open: async (page) => {
      await page.click('.home-dm-item');
      await page.waitForSelector('.dmv-msg-text', WAIT);
    },
  },
  {
    name: 'discovery',
    open: async (page) => {
      await page.click('.server-pill[title="Обзор серверов"]');
      await page.waitForSelector('.discover-overlay .discover-card', WAIT);
    },
    close: (page) => page.click('.discover-close'),
  },
  {
    name: 'text-channel',
    open: async (page) => {
      await page.click(`.server-rail [title="${LOUNGE}"]`, WAIT);
      await openChannel(page, 'общий');
    },
  },
  {
    name: 'account-menu',
    open: async (page) => {
      await page.click('.account-bar .account-avatar-button');
      await page.waitForSelector('.account-status-pop', WAIT);
    },
    close: (page) => page.click('.account-bar .account-avatar-button'),
  },
  {
    name: 'settings',
    open: async (page) => {
      await page.click('.account-bar button[title="Настройки"]');
      await page.waitForSelector('.settings-overlay .account-form input', WAIT);
    },
    close: (page) => page.click('.settings-overlay-close'),
  },
  {
    name: 'create-channel',
    open: async (page) => {
      await page.click('button[title="Создать текстовый канал"]');
      await page.waitForSelector('.welcome-dialog input', WAIT);
    },
    close: closeDialog,
  },
  {
    name: 'server-profile',
    open: async (page) => {
      await headerTool(page, 'Профиль сервера');
      await page.waitForSelector('.welcome-dialog input', WAIT);
    },
    close: closeDialog,
  },
  {
    name: 'roles',
    open: async (page) => {
      await headerTool(page, 'Роли сервера');
      await page.waitForSelector('.role-name-input', WAIT);
    },
    close: closeDialog,
  },
  {
    name: 'user-profile',
    open: async (page) => {
      await page.locator('.message-row .message-author').last().click();
      await page.waitForSelector('.profile-dialog .profile-dialog-banner', WAIT);
    },
    close: (page) => page.click('.profile-dialog-close'),
  },
  {
    name: 'call',
    open: async (page) => {
      const id = await page.evaluate(
        () =>
          [...document.querySelectorAll('.channel-row')].find((r) => r.textContent.includes('Общий голосовой'))?.dataset
            .channelId,
      );
      await page.evaluate(joinFromList(id));
      await page.waitForSelector('.voice-bar', WAIT);
      await page.waitForFunction(
        () => document.querySelector('.voice-bar-top small')?.textContent !== 'Подключение…',
        null,
        WAIT,
      );
    },
  },
];

for (const theme of ['light', 'dark']) {
  test(`axe finds no critical or serious fault in the views, ${theme} theme`, async () => {
    const { context, page } = await newPage(suite.browser, { viewport: { width: 1440, height: 900 } });
    const found = [];
    try {
      await page.addInitScript(`localStorage.setItem('zorvant_theme', '${theme}')`);
      await page.goto(`${suite.web.url}/index.html`);
      for (const view of VIEWS) {
        await view.open(page);
        await settled(page);
        await page.mouse.move(0, 0);
        found.push({ view: view.name, ...(await axeViolations(page)) });
        await page.screenshot({ path: join(shots, `${view.name}-${theme}.png`) });
        await view.close?.(page);
      }
    } finally {
      writeFileSync(
        join(shots, `axe-${theme}.json`),
        JSON.stringify({ counts: countByImpact(found), views: found }, null, 2),
      );
      await context.close();
    }
    assert.equal(found.length, VIEWS.length);
    for (const view of found) assert.deepEqual(refused(view), [], `${view.view}, ${theme} theme`);
  });
}
