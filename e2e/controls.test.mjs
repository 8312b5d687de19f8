// Every visible control of the zones takes its click: at the centre of each visible button and link
// the hit test finds that control (or something inside it), in the home zone with its advertisement,
// in a server's main view under an announcement, and in the voice views, at two window sizes.
// While a dialog is open its own controls are tested as they are, and the others as they lie under
// it: nothing but the dialog may cover them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { loginTokens, DEMO, VERA } from '../tools/harness/signin.mjs';
import { newPage } from '../tools/harness/browser.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import { webSuite } from './lib/suite.mjs';
import { clickTitled, INSTRUMENT, joinChannel, LOUNGE, poll } from './lib/voice-client.mjs';

const SIZES = [
  { width: 1200, height: 800 },
  { width: 1920, height: 1080 },
];
const WAIT = { timeout: 30000 };
const ANNOUNCEMENT = {
  id: 'e2e-controls',
  title: 'Плановые работы',
  body: 'В субботу ночью голос может прерываться.',
  severity: 'warning',
};
const AD = {
  placement: 'client_home',
  format: 'card',
  image_url: null,
  title: 'Зорвант Плюс',
  body: 'Анимированные рамки и свой тег сервера.',
  cta_label: 'Подробнее',
  cta_url: 'https://zorvant.example/plus',
};

const shots = join(outputDir, 'controls');
const suite = webSuite({
  media: true,
  reset: true,
  catalogue: { announcements: [ANNOUNCEMENT], ads: [AD] },
  setUp: () => mkdirSync(shots, { recursive: true }),
});

/**
 * Page function: the visible buttons and links, each with what the hit test finds at its centre.
 * A control counts as visible when it has a box, is painted (visible, not transparent, takes
 * pointer events) and its centre lies inside the window and inside every ancestor that clips it.
 * Outside an open dialog, the topmost thing that is not the dialog's own layer counts.
 */
function uncoveredControls() {
  const name = (el) => {
    if (!el) return 'nothing';
    const classes =
      typeof el.className === 'string' && el.className.trim() ? `.${el.className.trim().split(/\s+/).join('.')}` : '';
    const label = el.getAttribute('title') || el.getAttribute('aria-label') || el.textContent.trim().slice(0, 30);
    return `${el.tagName.toLowerCase()}${classes}${label ? ` «${label}»` : ''}`;
  };
  const painted = (el) => {
    for (let at = el; at; at = at.parentElement) {
      const style = getComputedStyle(at);
      if (Number(style.opacity) === 0) return false;
    }
    const style = getComputedStyle(el);
    return style.visibility === 'visible' && style.pointerEvents !== 'none';
  };
  const clipped = (el, x, y) => {
    for (let at = el.parentElement; at; at = at.parentElement) {
      const style = getComputedStyle(at);
      if (!/hidden|auto|scroll|clip/.test(`${style.overflowX} ${style.overflowY}`)) continue;
      const box = at.getBoundingClientRect();
      if (x < box.left || x > box.right || y < box.top || y > box.bottom) return true;
    }
    return false;
  };
  const layers = document.querySelectorAll('.gallery-backdrop, .welcome-dialog-backdrop, .settings-overlay-backdrop');
  const dialog = layers.length > 0 ? layers[layers.length - 1] : null;
  const checked = [];
  const covered = [];
  for (const control of document.querySelectorAll('button, [role="button"], a[href]')) {
    const box = control.getBoundingClientRect();
    if (box.width < 1 || box.height < 1 || !painted(control)) continue;
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    if (x < 0 || y < 0 || x >= window.innerWidth || y >= window.innerHeight || clipped(control, x, y)) continue;
    const stack = document.elementsFromPoint(x, y);
    const top = dialog && !dialog.contains(control) ? stack.find((el) => !dialog.contains(el)) : stack[0];
    checked.push(name(control));
    if (top !== control && !control.contains(top)) covered.push(`${name(control)} under ${name(top)}`);
  }
  return { checked, covered };
}

async function assertUncovered(page, view, { size, expect = [] }) {
  const { checked, covered } = await page.evaluate(uncoveredControls);
  await page.screenshot({ path: join(shots, `${view.replace(/\W+/g, '-')}-${size.width}x${size.height}.png`) });
  assert.deepEqual(covered, [], `${view} at ${size.width}×${size.height}`);
  for (const control of expect) {
    assert.ok(
      checked.some((c) => c.includes(control)),
      `${view} at ${size.width}×${size.height}: ${control} among ${checked.join(', ')}`,
    );
  }
}

/** A page of `account` in its own context at `size`, started with its session already stored. */
async function startedSignedIn(account, size) {
  const opened = await newPage(suite.browser, { viewport: size });
  const tokens = await loginTokens(suite.service.url, account);
  const session = JSON.stringify({ accessToken: tokens.access_token, refreshToken: tokens.refresh_token });
  await opened.context.addInitScript(INSTRUMENT);
  await opened.context.addInitScript((stored) => {
    if (!sessionStorage.getItem('e2e-started')) {
      sessionStorage.setItem('e2e-started', '1');
      localStorage.setItem('zorvant_session', stored);
    }
  }, session);
  await opened.page.goto(`${suite.web.url}/index.html`);
  return opened;
}

const dismissAnnouncement = async (page) => {
  await page.click('.announcement-dialog .primary-button');
  await page.waitForSelector('.announcement-dialog', { state: 'detached', ...WAIT });
};

function noPageErrors(problems) {
  assert.deepEqual(
    problems.filter((p) => p.startsWith('pageerror')),
    [],
  );
}

for (const size of SIZES) {
  test(`the home zone with its advertisement, ${size.width}×${size.height}`, async () => {
    const { context, page, problems } = await startedSignedIn(DEMO, size);
    try {
      await page.waitForSelector('.home-zone .friends-page', WAIT);
      await page.waitForSelector('.client-ad .client-ad-cta', WAIT);
      await page.waitForSelector('.announcement-dialog', WAIT);
      assert.equal(await page.locator('.home-zone .account-bar').count(), 0, 'no account bar in the home zone');
      await assertUncovered(page, 'home zone under the announcement', {
        size,
        expect: ['«Понятно', '«Закрыть', '«Скрыть на 6 часов', '«Друзья', '«Создать групповой чат', '«Домой'],
      });
      await dismissAnnouncement(page);
      await assertUncovered(page, 'home zone', {
        size,
        expect: ['«Скрыть на 6 часов', '«Подробнее', '«Задания', '«Добавить в друзья', `«${LOUNGE}`],
      });
    } finally {
      await context.close();
    }
    noPageErrors(problems);
  });

  test(`a server's main view under an announcement, and the voice views, ${size.width}×${size.height}`, async () => {
    // The announcement arrives once the server is open, as it does after a slow start.
    await suite.service.admin('delay', { method: 'GET', path: '/client/bootstrap', ms: 8000, times: 1 });
    const demo = await startedSignedIn(DEMO, size);
    const { page } = demo;
    let vera = null;
    try {
      await page.waitForSelector('.home-zone', WAIT);
      // Opened before the second account starts, which takes seconds on a loaded machine.
      await page.click(`.server-rail .server-pill[title="${LOUNGE}"]`);
      vera = await startedSignedIn(VERA, { width: 1280, height: 800 });
      await page.waitForSelector('.message-list .message-row', WAIT);
      await page.waitForSelector('.chat-panel .client-announcements', WAIT);
      await page.waitForSelector('.announcement-dialog', WAIT);
      await assertUncovered(page, 'server under the announcement', {
        size,
        expect: ['«Понятно', '«Скрыть»', '«Сменить статус', '«Настройки', '«Выключить микрофон'],
      });
      await dismissAnnouncement(page);
      await assertUncovered(page, 'server', { size, expect: ['«Сменить статус', '«Настройки'] });

      // Vera joins with her camera on, so her entry and her tile carry their volume controls.
      const state = await suite.service.admin('state');
      const voice = state.servers
        .find((s) => s.name === LOUNGE)
        .channels.find((c) => c.channel_type === 'voice' && c.name === 'Общий голосовой');
      await vera.page.waitForSelector('.home-zone', WAIT);
      await dismissAnnouncement(vera.page);
      await vera.page.click(`.server-rail .server-pill[title="${LOUNGE}"]`);
      for (const [side, inRoom] of [
        [vera.page, 1],
        [page, 2],
      ]) {
        await side.waitForSelector(`.channel-row[data-channel-id="${voice.id}"]`, WAIT);
        const p = { eval: (e) => side.evaluate(e), until: (e) => poll(() => side.evaluate(e), e) };
        await joinChannel(p, voice);
        // Connected: the room's own snapshot lists the participants.
        await p.until(`document.querySelectorAll('.voice-bar .voice-participant-row').length === ${inRoom}`);
      }
      await vera.page.evaluate(clickTitled('Включить камеру', '.voice-bar'));
      await page.evaluate(clickTitled('Включить камеру', '.voice-bar'));
      await page.waitForSelector('.screen-tile[data-kind="camera"] video', WAIT);
      await poll(
        () => page.evaluate(() => document.querySelectorAll('.screen-tile[data-kind="camera"] video').length === 2),
        'both cameras',
      );
      await page.click('.voice-bar .voice-user-volume-btn');
      await assertUncovered(page, 'voice', {
        size,
        expect: ['«Завершить', '«Отключиться', '«Выйти из голоса', '«Выключить камеру', '«Громкость участника'],
      });
    } finally {
      await vera?.context.close();
      await demo.context.close();
    }
    noPageErrors(demo.problems);
  });
}
