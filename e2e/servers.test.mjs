// The main layout against the stand-in service: the rail, switching servers, the channel list
// with its marks, creating, dragging and collapsing, a slow load raced by a second switch, and
// screenshots of the layout for a human eye.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { newPage } from '../tools/harness/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import { submitSignIn, DEMO } from '../tools/harness/signin.mjs';
import { outputDir } from '../tools/harness/settings.mjs';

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

/** Opens the server and waits until its list shows every one of its channels. */
async function openServerShowing(page, server) {
  await openServer(page, server.name);
  await listShows(
    page,
    server.channels.map((c) => c.id),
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
    await openServerShowing(page, lounge);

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

/** A new server of demo's, filled by the stand-in service's bulk route with `count` records. */
async function bulkServer(name, route, count) {
  const server = await suite.service.admin('act', {
    email: DEMO.email,
    method: 'POST',
    path: '/servers',
    body: { name },
  });
  await suite.service.admin(route, { email: DEMO.email, server_id: server.id, count });
  return server;
}

test('a server of 2,000 channels: the third-last dragged one row down is saved as shown, with no notice', async () => {
  const server = await bulkServer('Много каналов', 'bulk-channels', 1999);
  const { context, page, problems } = await signedIn();
  const failed = [];
  page.on('requestfailed', (r) => failed.push(`${r.url()}: ${r.failure()?.errorText}`));
  try {
    await openServer(page, server.name);
    await page.waitForFunction(() => document.querySelectorAll('.channel-list .channel-row').length === 2000, null, {
      timeout: 60_000,
    });
    const ids = await page.$$eval('.channel-list .channel-row', (rows) => rows.map((r) => r.dataset.channelId));
    const [dragged, onto] = [ids[ids.length - 3], ids[ids.length - 2]];
    await page.locator(row(onto)).scrollIntoViewIfNeeded();
    const from = await page.locator(row(dragged)).boundingBox();
    const to = await page.locator(row(onto)).boundingBox();
    await page.mouse.move(from.x + 40, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 40, from.y + from.height / 2 + 8, { steps: 2 });
    await page.mouse.move(to.x + 40, to.y + to.height / 2, { steps: 6 });
    assert.match(await page.getAttribute(row(onto), 'class'), /is-drop-target/);
    await page.mouse.up();
    const expected = [...ids.slice(0, -3), onto, dragged, ids[ids.length - 1]];
    await page.waitForFunction(
      (want) =>
        [...document.querySelectorAll('.channel-list .channel-row')].map((r) => r.dataset.channelId).join() === want,
      expected.join(),
    );
    const act = (path) => suite.service.admin('act', { email: DEMO.email, method: 'GET', path });
    for (let i = 0; ; i += 1) {
      const listed = (await act(`/servers/${encodeURIComponent(server.id)}/channels`)).map((c) => c.id);
      if (listed.join() === expected.join()) break;
      assert.ok(i < 100, 'the service comes to list the order shown');
      await page.waitForTimeout(100);
    }
    // Whatever was still on its way has landed: the order holds and nothing was said.
    await page.waitForTimeout(1000);
    const listed = (await act(`/servers/${encodeURIComponent(server.id)}/channels`)).map((c) => c.id);
    assert.deepEqual(listed, expected);
    assert.equal(await page.$('.notice'), null);
    assert.deepEqual(failed, []);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('a server of 10,000 members keeps a few hundred nodes in its member list, scrolled anywhere', async () => {
  const server = await bulkServer('Толпа', 'bulk-members', 9999);
  const { context, page, problems } = await signedIn();
  try {
    await openServer(page, server.name);
    await page.waitForFunction(
      () => document.querySelector('.member-group-head')?.textContent === 'Участники — 10000',
      null,
      { timeout: 60_000 },
    );
    /** The member list's nodes and the names of the rows in sight, once the list has followed the scroll. */
    const seen = async (fraction) => {
      await page.evaluate((f) => {
        const panel = document.querySelector('.right-panel');
        panel.scrollTop = (panel.scrollHeight - panel.clientHeight) * f;
      }, fraction);
      await page.waitForTimeout(300);
      return page.evaluate(() => {
        const panel = document.querySelector('.right-panel').getBoundingClientRect();
        const names = [...document.querySelectorAll('.member-list > button')]
          .filter((b) => {
            const box = b.getBoundingClientRect();
            return box.bottom > panel.top && box.top < panel.bottom;
          })
          .map((b) => b.querySelector('.member-name-text').textContent);
        return { nodes: document.querySelector('.member-card').querySelectorAll('*').length, names };
      });
    };
    for (const fraction of [0, 0.5, 1]) {
      const { nodes, names } = await seen(fraction);
      assert.ok(nodes > 50 && nodes < 1000, `${nodes} nodes at ${fraction}`);
      assert.ok(names.length >= 10, `rows in sight at ${fraction}: ${names.length}`);
    }
    // At the end, the last member the service lists is in sight.
    const members = await suite.service.admin('act', {
      email: DEMO.email,
      method: 'GET',
      path: `/servers/${encodeURIComponent(server.id)}/members`,
    });
    assert.equal((await seen(1)).names.at(-1), members.at(-1).username);
    assert.deepEqual(problems, []);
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
    await openServerShowing(page, games);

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

test('an empty server’s "Текстовый канал" and "Голосовой канал" open the create-channel dialog of that type', async () => {
  const act = (method, path, body) => suite.service.admin('act', { email: DEMO.email, method, path, body });
  const cases = [
    { button: 'Текстовый канал', type: 'text', icon: 'lucide-hash', name: 'первый-текстовый' },
    { button: 'Голосовой канал', type: 'voice', icon: 'lucide-mic', name: 'Первый голосовой' },
  ];
  // One server without channels for each case: the first channel ends the empty state.
  for (const c of cases) {
    c.server = await act('POST', '/servers', { name: `Пустой ${c.type}` });
    for (const channel of await act('GET', `/servers/${encodeURIComponent(c.server.id)}/channels`))
      await act('DELETE', `/channels/${encodeURIComponent(channel.id)}`);
  }
  const { context, page, problems } = await signedIn();
  try {
    for (const c of cases) {
      await openServer(page, c.server.name);
      await page.waitForSelector('.channel-empty-state', { timeout: 10000 });
      if (c.type === 'text') await page.screenshot({ path: join(shots, 'empty-server.png') });
      await page.click(`.channel-empty-state button:has-text("${c.button}")`);
      await page.waitForSelector('.welcome-dialog', { timeout: 10000 });
      const dialog = await page.evaluate(() => ({
        title: document.querySelector('.welcome-dialog-title h2')?.textContent,
        icon: document.querySelector('.welcome-dialog-title svg')?.getAttribute('class'),
        focused: document.activeElement === document.querySelector('.welcome-dialog input:not([type=checkbox])'),
      }));
      assert.equal(dialog.title, c.button);
      assert.match(dialog.icon, new RegExp(`\\b${c.icon}\\b`));
      assert.ok(dialog.focused, 'the name field has the focus');
      await page.screenshot({ path: join(shots, `empty-server-create-${c.type}.png`) });
      await page.fill('.welcome-dialog input:not([type=checkbox])', c.name);
      await page.click('.welcome-dialog button[type=submit]');
      await page.waitForSelector('.welcome-dialog', { state: 'detached' });
      await page.waitForSelector(`.channel-row .channel-select[title="${c.name}"]`);
      await page.waitForSelector('.channel-empty-state', { state: 'detached' });
      // Created on the server the dialog was opened on, with the dialog's type, and opened at once.
      const held = await act('GET', `/servers/${encodeURIComponent(c.server.id)}/channels`);
      assert.deepEqual(
        held.map((ch) => [ch.name, ch.channel_type]),
        [[c.name, c.type]],
      );
      assert.equal(await activeRow(page), held[0].id);
    }
    assert.deepEqual(
      problems.filter((p) => p.startsWith('pageerror')),
      [],
    );
  } finally {
    await context.close();
  }
});

test('while a switch’s load is slow or has failed, no server shows the previous server’s marks and the chat sends nowhere', async (t) => {
  const world = await demoWorld();
  const lounge = world[LOUNGE];
  const games = world[GAMES];
  const path = `^/api/v1/servers/${games.id}/channels$`;
  // The slow load is held in the page until the checks are done, however slow the machine is.
  let release = null;
  const hold = async (page) => {
    let arrive;
    const arrived = new Promise((r) => (arrive = r));
    await page.route(`**/api/v1/servers/${games.id}/channels`, async (route) => {
      await new Promise((go) => arrive(go));
      await route.continue();
    });
    release = async () => (await arrived)();
  };
  const cases = [
    { name: 'a slow load', fault: hold },
    {
      name: 'a failed load',
      fault: () => suite.service.admin('fail', { method: 'GET', path, status: 500, message: 'Каналы недоступны' }),
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      release = null;
      const { context, page } = await signedIn();
      try {
        await openServerShowing(page, lounge);
        // The lounge's own mark (demo's unread mention in #оффтоп) shows on its pill while it is active.
        await page.waitForSelector(`${pill(LOUNGE)} strong`, { timeout: 10000 });
        await page.evaluate(() => {
          window.__marks = [];
          // Only while no channel of the active server is listed: once its load lands, its own marks may show.
          const check = () => {
            if (document.querySelector('.channel-list .channel-row')) return;
            for (const p of document.querySelectorAll('.server-rail .server-pill[data-server-id]'))
              if (p.querySelector('strong, .unread-dot')) window.__marks.push(p.title);
          };
          new MutationObserver(check).observe(document.querySelector('.server-rail'), {
            subtree: true,
            childList: true,
            characterData: true,
          });
        });
        const sent = [];
        page.on('request', (r) => {
          if (r.method() === 'POST' && /\/channels\/[^/]+\/messages$/.test(r.url())) sent.push(r.url());
        });
        await c.fault(page);
        const answered = page.waitForResponse((r) => r.url().endsWith(`/servers/${games.id}/channels`));
        // Awaited below; a check that fails first must not leave it unhandled.
        answered.catch(() => undefined);
        await page.click(pill(GAMES));
        await page.waitForFunction((n) => document.querySelector('.panel-header strong')?.textContent === n, GAMES);

        // While the load runs (and after it failed) the chat has no channel to send into.
        const chat = await page.evaluate(() => ({
          header: document.querySelector('.chat-header strong')?.textContent,
          field: document.querySelector('.composer input[type=text]')?.disabled,
          placeholder: document.querySelector('.composer input[type=text]')?.placeholder,
          rows: document.querySelectorAll('.message-row').length,
        }));
        assert.deepEqual(chat, { header: 'Канал не выбран', field: true, placeholder: 'Выберите канал', rows: 0 });
        await release?.();
        const answer = await answered;
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
        if (answer.status() === 200) {
          await listShows(
            page,
            games.channels.map((ch) => ch.id),
          );
        } else {
          await page.waitForSelector('.chat-panel .notice', { timeout: 10000 });
          assert.equal(await page.textContent('.chat-panel .notice'), 'Каналы недоступны');
          assert.equal(await page.$eval('.composer input[type=text]', (f) => f.disabled), true);
          assert.equal(await page.$$eval('.channel-list .channel-row', (rows) => rows.length), 0);
        }
        assert.deepEqual(await page.evaluate(() => window.__marks), []);
        assert.deepEqual(sent, []);
      } finally {
        await context.close();
      }
    });
  }
});

/** A page function: the boxes of the server header, its text block and its buttons. */
function headerBoxes() {
  const box = (el) => {
    const r = el.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height };
  };
  const header = document.querySelector('.channel-panel .panel-header');
  const style = getComputedStyle(header);
  return {
    header: box(header),
    minHeight: parseFloat(style.minHeight),
    frame: parseFloat(style.paddingTop) + parseFloat(style.paddingBottom) + parseFloat(style.borderBottomWidth),
    text: box(header.querySelector(':scope > div')),
    buttons: [...header.querySelectorAll(':scope > button')].map((b) => ({ title: b.title, ...box(b) })),
  };
}

/** The owner's header: its text and two 36 px buttons on one row, no taller than that row. */
function assertOneRowHeader({ header, minHeight, frame, text, buttons }, name) {
  const what = `${name}: ${JSON.stringify({ header, text, buttons })}`;
  assert.deepEqual(
    buttons.map((b) => b.title),
    ['Профиль сервера', 'Ещё действия'],
    what,
  );
  for (const b of buttons) {
    assert.equal(Math.round(b.height), 36, what);
    assert.ok(b.left >= text.right, `a button beside the text, not under it: ${what}`);
    assert.ok(b.top >= header.top && b.bottom <= header.bottom, what);
  }
  assert.ok(Math.abs(buttons[0].top - buttons[1].top) < 1, `the buttons share a row: ${what}`);
  const row = Math.max(text.height, 36);
  assert.ok(header.height <= Math.max(minHeight, row + frame) + 1, `the header is one row high: ${what}`);
}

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
      await page.waitForFunction(() => document.querySelector('.chat-header strong')?.textContent === 'общий');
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
        assertOneRowHeader(await page.evaluate(headerBoxes), name);
      }
      await page.screenshot({ path: join(shots, `${name}.png`) });
      if (!stored.zorvant_focus_mode) {
        await page.click('.panel-header button[title="Ещё действия"]');
        // The menu comes with a chunk of its own.
        await page.locator('.context-menu .context-menu-item').first().waitFor();
        const entries = await page.$$eval('.context-menu .context-menu-item', (items) =>
          items.map((i) => i.textContent),
        );
        assert.deepEqual(entries, ['Роли сервера', 'Создать приглашение', 'Забаненные участники', 'Журнал аудита']);
        const menu = await page.locator('.context-menu').boundingBox();
        assert.ok(menu.x + menu.width <= viewport.width && menu.y + menu.height <= viewport.height, 'menu inside');
        await page.screenshot({ path: join(shots, `${name}-header-tools.png`) });
      }
    } finally {
      await context.close();
    }
  }
});
