// The main layout against the stand-in service: the rail, switching servers, the channel list
// with its marks, creating, dragging and collapsing, a slow load raced by a second switch, and
// screenshots of the layout for a human eye.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { newPage } from './lib/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import { submitSignIn } from './lib/auth.mjs';
import { outputDir } from './lib/settings.mjs';

const DEMO = { email: 'demo@zorvant.test', password: 'demo-password' };
const LOUNGE = 'Зорвант Лаунж';
const GAMES = 'Игровая';

const shots = join(outputDir, 'servers');

const suite = webSuite({ reset: true, setUp: () => mkdirSync(shots, { recursive: true }) });

/** What the service holds for demo: its servers by name, each with its channels in order. */
async function demoWorld() {
  const act = (path) => suite.service.admin('act', { email: DEMO.email, method: 'GET', path });
  const servers = await act('/servers');
  const byName = {};
  for (const s of servers)
    byName[s.name] = { ...s, channels: await act(`/servers/${encodeURIComponent(s.id)}/channels`) };
  return byName;
}

const channelNamed = (server, name) => server.channels.find((c) => c.name === name);

async function signedIn(viewport) {
  const opened = await newPage(suite.browser, viewport ? { viewport } : undefined);
  const { page } = opened;
  await page.goto(`${suite.web.url}/index.html`);
  await submitSignIn(page, DEMO.email, DEMO.password);
  await page.waitForSelector('.server-rail', { timeout: 15000 });
  return opened;
}

const pill = (name) => `.server-rail .server-pill[title="${name}"]`;
const row = (id) => `.channel-row[data-channel-id="${id}"]`;
const activeRow = (page) => page.$eval('.channel-row.is-active', (r) => r.dataset.channelId);

async function openServer(page, name) {
  await page.click(pill(name));
  await page.waitForFunction((n) => document.querySelector('.panel-header strong')?.textContent === n, name);
}

/** Waits until the list shows exactly these channel ids. */
function listShows(page, ids) {
  return page.waitForFunction(
    (wanted) => {
      const shown = [...document.querySelectorAll('.channel-list .channel-row')].map((r) => r.dataset.channelId);
      return shown.length === wanted.length && shown.every((id) => wanted.includes(id));
    },
    ids,
    { timeout: 10000 },
  );
}

test('the rail lists the seeded servers; switching loads each server and picks its first text channel; a reload keeps the choice', async () => {
  const world = await demoWorld();
  const { context, page, problems } = await signedIn();
  try {
    const titles = await page.$$eval('.server-rail > .server-pill', (pills) => pills.map((p) => p.title));
    assert.deepEqual(titles, ['Домой', LOUNGE, GAMES, 'Обзор серверов', 'Поиск каналов и серверов', 'Создать сервер']);
    assert.equal(await page.getAttribute('.brand-pill', 'class'), 'server-pill brand-pill is-active');

    await openServer(page, GAMES);
    const games = world[GAMES];
    await listShows(
      page,
      games.channels.map((c) => c.id),
    );
    assert.equal(await activeRow(page), games.channels.find((c) => c.channel_type === 'text').id);
    assert.match(await page.getAttribute(pill(GAMES), 'class'), /is-active/);

    await openServer(page, LOUNGE);
    const lounge = world[LOUNGE];
    // Every channel of the owner's server shows, the welcome and rules channels before the first text one.
    await listShows(
      page,
      lounge.channels.map((c) => c.id),
    );
    assert.equal(await activeRow(page), channelNamed(lounge, 'общий').id);

    const offtop = channelNamed(lounge, 'оффтоп').id;
    await page.click(`${row(offtop)} .channel-select`);
    await page.waitForSelector(`${row(offtop)}.is-active`);
    await page.reload();
    await page.waitForSelector('.server-rail');
    await openServer(page, LOUNGE);
    await page.waitForSelector(`${row(offtop)}.is-active`);
    assert.deepEqual(
      problems.filter((p) => p.startsWith('pageerror')),
      [],
    );
  } finally {
    await context.close();
  }
});

test('an unread channel shows its mark and loses it when opened', async () => {
  const lounge = (await demoWorld())[LOUNGE];
  const news = channelNamed(lounge, 'новости').id;
  const { context, page } = await signedIn();
  try {
    await openServer(page, LOUNGE);
    await page.waitForSelector(`${row(channelNamed(lounge, 'общий').id)}.is-active`);
    // The feed may still be connecting; post until the mark arrives rather than guessing a delay.
    await suite.service.admin('post-message', {
      email: 'vera@zorvant.test',
      channel_id: news,
      content: 'Свежие новости',
    });
    try {
      await page.waitForSelector(`${row(news)}.is-unread`, { timeout: 3000 });
    } catch {
      await suite.service.admin('post-message', {
        email: 'vera@zorvant.test',
        channel_id: news,
        content: 'Ещё новости',
      });
      await page.waitForSelector(`${row(news)}.is-unread`, { timeout: 10000 });
    }
    assert.ok(await page.$(`${row(news)} [aria-label="Непрочитано"], ${row(news)} .channel-select strong`));
    assert.ok(await page.$(`${pill(LOUNGE)} .unread-dot, ${pill(LOUNGE)} strong`), 'the server pill shows the badge');

    await page.click(`${row(news)} .channel-select`);
    await page.waitForSelector(`${row(news)}.is-active:not(.is-unread)`);
    assert.equal(await page.$(`${row(news)} [aria-label="Непрочитано"]`), null);
  } finally {
    await context.close();
  }
});

test('creating a channel and a category, dragging a channel into another category, collapsing a category', async () => {
  const lounge = (await demoWorld())[LOUNGE];
  const { context, page } = await signedIn();
  try {
    await openServer(page, LOUNGE);
    await listShows(
      page,
      lounge.channels.map((c) => c.id),
    );

    for (const [tool, name] of [
      ['Создать текстовый канал', 'заметки'],
      ['Создать категорию', 'Архив'],
    ]) {
      await page.click(`.channel-tools button[title="${tool}"]`);
      await page.fill('.welcome-dialog input:not([type=checkbox])', name);
      await page.click('.welcome-dialog button[type=submit]');
      await page.waitForSelector('.welcome-dialog', { state: 'detached' });
      await page.waitForSelector(`.channel-row .channel-select[title="${name}"]`);
    }
    let held = (await demoWorld())[LOUNGE];
    const notes = channelNamed(held, 'заметки');
    const archive = channelNamed(held, 'Архив');
    assert.equal(notes.channel_type, 'text');
    assert.equal(archive.channel_type, 'category');
    // The new text channel became active; the category that followed did not take that over.
    assert.equal(await activeRow(page), notes.id);

    // Drag "мемы" down onto the category "Информация": it becomes that category's first channel.
    const memes = channelNamed(held, 'мемы').id;
    const info = channelNamed(held, 'Информация').id;
    const from = await page.locator(row(memes)).boundingBox();
    const to = await page.locator(row(info)).boundingBox();
    await page.mouse.move(from.x + 40, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 40, from.y + from.height / 2 + 8, { steps: 2 });
    await page.mouse.move(to.x + 40, to.y + to.height / 2, { steps: 6 });
    assert.match(await page.getAttribute(row(info), 'class'), /is-drop-target/);
    await page.mouse.up();
    await page.waitForFunction(
      ([m, i]) => {
        const ids = [...document.querySelectorAll('.channel-row')].map((r) => r.dataset.channelId);
        return ids.indexOf(m) === ids.indexOf(i) + 1;
      },
      [memes, info],
    );
    for (let i = 0; ; i += 1) {
      held = (await demoWorld())[LOUNGE];
      const names = held.channels.map((c) => c.name);
      if (names.indexOf('мемы') === names.indexOf('Информация') + 1) break;
      assert.ok(i < 50, `the service keeps the new order: ${names.join(', ')}`);
      await new Promise((r) => setImmediate(r));
    }
    assert.deepEqual(
      held.channels.map((c) => c.position),
      held.channels.map((_, i) => i),
    );

    // Collapse "Голосовые": its channels go, and stay gone after a reload.
    const voices = channelNamed(held, 'Голосовые').id;
    const quiet = channelNamed(held, 'Тихая комната').id;
    await page.click(`${row(voices)} .channel-select`);
    await page.waitForSelector(row(quiet), { state: 'detached' });
    await page.reload();
    await page.waitForSelector('.server-rail');
    await openServer(page, LOUNGE);
    await page.waitForSelector(row(voices));
    await page.waitForSelector(row(notes.id));
    assert.equal(await page.$(row(quiet)), null);
  } finally {
    await context.close();
  }
});

test('a slow load of one server raced by a switch to another never shows its channels under the other', async () => {
  const world = await demoWorld();
  const lounge = world[LOUNGE];
  const games = world[GAMES];
  const { context, page } = await signedIn();
  try {
    await openServer(page, GAMES);
    await listShows(
      page,
      games.channels.map((c) => c.id),
    );

    // Every change of the panel is checked in the page itself: no row of another server under the header.
    const owner = {};
    for (const s of [lounge, games]) for (const c of s.channels) owner[c.id] = s.name;
    await page.evaluate((owners) => {
      window.__mixups = [];
      const check = () => {
        const header = document.querySelector('.panel-header strong')?.textContent;
        for (const r of document.querySelectorAll('.channel-list .channel-row')) {
          if (owners[r.dataset.channelId] !== header) window.__mixups.push(`${r.dataset.channelId} under ${header}`);
        }
      };
      new MutationObserver(check).observe(document.querySelector('.channel-panel'), {
        subtree: true,
        childList: true,
        characterData: true,
      });
    }, owner);

    const path = `^/api/v1/servers/${lounge.id}/channels$`;
    await suite.service.admin('delay', { method: 'GET', path, ms: 1500, times: 1 });
    const slow = page.waitForResponse((r) => r.url().endsWith(`/servers/${lounge.id}/channels`));
    await page.click(pill(LOUNGE));
    await page.click(pill(GAMES));
    await slow;
    // Give the late answer's handlers their turn before looking.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    await listShows(
      page,
      games.channels.map((c) => c.id),
    );
    assert.equal(await page.textContent('.panel-header strong'), GAMES);
    assert.equal(await activeRow(page), games.channels.find((c) => c.channel_type === 'text').id);
    assert.deepEqual(await page.evaluate(() => window.__mixups), []);
  } finally {
    await context.close();
  }
});

const THEMES = ['dark', 'light'];

test('screenshots: both themes, focus mode and the smallest window; nothing spills out', async () => {
  for (const [name, viewport, stored] of [
    ...THEMES.map((theme) => [`layout-${theme}`, { width: 1440, height: 900 }, { zorvant_theme: theme }]),
    ['layout-focus', { width: 1440, height: 900 }, { zorvant_theme: 'dark', zorvant_focus_mode: '1' }],
    ...THEMES.map((theme) => [`layout-min-${theme}`, { width: 1180, height: 600 }, { zorvant_theme: theme }]),
  ]) {
    const { context, page } = await signedIn(viewport);
    try {
      await page.evaluate((values) => {
        for (const [k, v] of Object.entries(values)) localStorage.setItem(k, v);
      }, stored);
      await page.reload();
      await page.waitForSelector('.server-rail');
      await page.click(pill(LOUNGE));
      // Focus mode has no channel panel; the chat header names the channel once the load landed.
      await page.waitForFunction(() => document.querySelector('.chat-header h2')?.textContent === '# общий');
      const layout = await page.evaluate(() => ({
        theme: document.documentElement.getAttribute('data-theme'),
        columns: getComputedStyle(document.querySelector('.app-shell')).gridTemplateColumns,
        scrollWidth: document.documentElement.scrollWidth,
        scrollHeight: document.documentElement.scrollHeight,
        panels: ['.channel-panel', '.right-panel', '.panel-resizer'].map((s) => document.querySelectorAll(s).length),
      }));
      assert.equal(layout.theme, stored.zorvant_theme);
      assert.ok(layout.scrollWidth <= viewport.width, `no horizontal overflow at ${viewport.width}`);
      assert.ok(layout.scrollHeight <= viewport.height, `no vertical overflow at ${viewport.height}`);
      if (stored.zorvant_focus_mode) {
        assert.deepEqual(layout.panels, [0, 0, 0]);
        assert.equal(layout.columns.split(' ').length, 2);
      } else {
        assert.deepEqual(layout.panels, [1, 1, 2]);
        assert.match(layout.columns, /^86px 288px 6px \d+(\.\d+)?px 6px 320px$/);
      }
      await page.screenshot({ path: join(shots, `${name}.png`) });
    } finally {
      await context.close();
    }
  }
});
