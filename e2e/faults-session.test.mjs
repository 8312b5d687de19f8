// A long session's faults, driven for real against the stand-in service in Chromium: the feed
// dropped, tokens expired, refreshes refused or unanswered, a send whose answer is lost, another
// account on the same client and a file name that reads backwards. Every case ends with nothing
// lost and the user told what happened. Run after `npx vite build`.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { newPage } from '../tools/harness/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import {
  loginTokens,
  signIn,
  submitSignIn,
  LOUNGE,
  openChannel,
  signInTo,
  WAIT,
  DEMO,
  VERA,
  LEV,
} from '../tools/harness/signin.mjs';
import { assertNoPageErrors, field, rowsWith } from './lib/chat.mjs';
import { poll, sleep } from '../tools/harness/wait.mjs';

const NO_CONNECTION = 'Нет связи с сервером';
const SESSION_EXPIRED = 'Сессия истекла — войдите заново';

const suite = webSuite({ reset: true });
let ids;

beforeEach(async () => {
  const state = await suite.service.admin('state');
  const lounge = state.servers.find((s) => s.name === LOUNGE);
  const channel = (name) => lounge.channels.find((c) => c.name === name).id;
  const user = (email) => state.users.find((u) => u.email === email);
  ids = { general: channel('общий'), offtop: channel('оффтоп'), demo: user(DEMO.email), vera: user(VERA.email) };
});

const storedSession = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('zorvant_session') ?? 'null'));

/** Waits until the service holds the page's feed socket on the page's current access token. */
async function feedLive(page, email) {
  // The token may move on meanwhile (a refresh): each try reads it again.
  await poll(
    async () => {
      const session = await storedSession(page);
      return session && (await suite.service.feedOpenOn(email, session.accessToken, { timeout: 500 }), true);
    },
    { timeout: 20_000, interval: 0, what: `the feed of ${email} to come back` },
  );
}

/** Counts the page's refresh requests from now on. */
function countRefreshes(page) {
  const seen = { count: 0 };
  page.on('request', (req) => {
    if (req.method() === 'POST' && req.url().endsWith('/auth/refresh')) seen.count += 1;
  });
  return seen;
}

const post = (email, channelId, content) =>
  suite.service.admin('post-message', { email, channel_id: channelId, content });
const notice = (page, text) => page.locator('.notice', { hasText: text });
const signInCard = (page) => page.locator('.auth-panel');

/** The channel's newest messages in the service with that content. */
async function storedCopies(channelId, content) {
  const { access_token } = await loginTokens(suite.service.url, VERA);
  const { json } = await suite.service.api('GET', `/channels/${channelId}/messages?limit=100`, {
    token: access_token,
  });
  return json.filter((m) => m.content === content);
}

const atBottom = (page) =>
  page.evaluate(() => {
    const list = document.querySelector('.message-list');
    return list.scrollHeight - list.scrollTop - list.clientHeight < 40;
  });

test('a message pushed while the feed is down shows once it is back, with the history and the bottom kept', async () => {
  const demo = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
  const opened = Date.now();
  try {
    await feedLive(demo.page, DEMO.email);
    const rowsBefore = await demo.page.locator('.message-row').count();
    assert.ok(await atBottom(demo.page));
    assert.equal((await suite.service.admin('drop-sockets', { email: DEMO.email })).dropped, 1);
    await sleep(100);
    await post(VERA.email, ids.general, 'пока лента лежала');
    await post(VERA.email, ids.offtop, `<@${ids.demo.id}> упоминание, пока лента лежала`);
    await feedLive(demo.page, DEMO.email);
    // Within the first retry's second and the reload: no reopening of the channel.
    await rowsWith(demo.page, 'пока лента лежала').waitFor({ timeout: 6_000 });
    assert.equal(await rowsWith(demo.page, 'пока лента лежала').count(), 1);
    assert.ok((await demo.page.locator('.message-row').count()) >= rowsBefore);
    await demo.page.waitForFunction(() => {
      const list = document.querySelector('.message-list');
      return list.scrollHeight - list.scrollTop - list.clientHeight < 40;
    });
    // The mention counts were reloaded: the seeded mention in #оффтоп and the one sent meanwhile.
    await demo.page.waitForFunction(
      () => document.querySelector('.channel-select[title="оффтоп"] strong')?.textContent === '2',
      null,
      WAIT,
    );
    // And live frames go on.
    await post(VERA.email, ids.general, 'после возврата ленты');
    await rowsWith(demo.page, 'после возврата ленты').waitFor(WAIT);

    // A reader scrolled up stays where they read while the catch-up lands below. A channel just
    // opened settles at its bottom for a second and a half first, whatever scrolls it meanwhile.
    await sleep(Math.max(0, opened + 1_600 - Date.now()));
    const scrollTop = () => demo.page.evaluate(() => document.querySelector('.message-list').scrollTop);
    await demo.page.evaluate(() => {
      const list = document.querySelector('.message-list');
      list.scrollTop = list.scrollHeight - list.clientHeight - 700;
      list.dispatchEvent(new Event('scroll'));
    });
    await sleep(300);
    const reading = await scrollTop();
    const reloaded = demo.page.waitForResponse(
      (r) => r.url().endsWith(`/channels/${ids.general}/messages`) && r.request().method() === 'GET',
      WAIT,
    );
    await suite.service.admin('drop-sockets', { email: DEMO.email });
    await sleep(100);
    await post(VERA.email, ids.general, 'пока читатель выше');
    await feedLive(demo.page, DEMO.email);
    await reloaded;
    await sleep(500);
    assert.ok(Math.abs((await scrollTop()) - reading) < 2, `${await scrollTop()} against ${reading}`);
    await demo.page.click('.jump-to-bottom', WAIT);
    await rowsWith(demo.page, 'пока читатель выше').waitFor(WAIT);
    assert.equal(await rowsWith(demo.page, 'пока читатель выше').count(), 1);
    assertNoPageErrors(demo);
  } finally {
    await demo.context.close();
  }
});

test('the open conversation and the friends online list catch up after the feed is back', async () => {
  const demo = await newPage(suite.browser);
  const veraTag = `${ids.vera.username}#${ids.vera.discriminator}`;
  let lev;
  try {
    await demo.page.goto(`${suite.web.url}/index.html`);
    await signIn(demo.page, DEMO.email, DEMO.password);
    await demo.page.click(`.home-dm-item[title="${veraTag}"]`, WAIT);
    await demo.page.waitForSelector(`.dmv[aria-label="Диалог: ${veraTag}"]`, WAIT);
    await feedLive(demo.page, DEMO.email);
    const { json: dms } = await suite.service.api('GET', '/users/@me/dms', {
      token: (await loginTokens(suite.service.url, VERA)).access_token,
    });
    const conversation = dms.find((d) => d.friend_id === ids.demo.id);

    await suite.service.admin('drop-sockets', { email: DEMO.email });
    await suite.service.admin('act', {
      email: VERA.email,
      method: 'POST',
      path: `/users/@me/dms/${conversation.id}/messages`,
      body: { content: 'личное, пока лента лежала' },
    });
    // Лев comes online while demo's feed is down: the frame that says so is lost.
    const { access_token } = await loginTokens(suite.service.url, LEV);
    lev = new WebSocket(`${suite.service.url.replace('http', 'ws')}/ws?token=${encodeURIComponent(access_token)}`);
    await new Promise((resolve, reject) => {
      lev.once('open', resolve);
      lev.once('error', reject);
    });
    await feedLive(demo.page, DEMO.email);
    await demo.page.locator('.dmv-msg-text', { hasText: 'личное, пока лента лежала' }).waitFor({ timeout: 6_000 });
    assert.equal(await demo.page.locator('.dmv-msg-text', { hasText: 'личное, пока лента лежала' }).count(), 1);

    await demo.page.click('.home-friends-link', WAIT);
    const levRow = demo.page.locator('.friend-row', {
      has: demo.page.locator('.friend-name strong', { hasText: 'Лев' }),
    });
    await levRow.locator('.zv-avatar-dot.is-online').waitFor(WAIT);
    assertNoPageErrors(demo);
  } finally {
    lev?.close();
    await demo.context.close();
  }
});

test('with an expired token a dropped feed refreshes once on 4001 and comes back on the new token', async () => {
  const demo = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
  try {
    await feedLive(demo.page, DEMO.email);
    // Let the start-up refresh and loads end, so that only the feed meets the expired token.
    await demo.page.waitForLoadState('networkidle');
    const before = await storedSession(demo.page);
    const refreshes = countRefreshes(demo.page);
    await suite.service.admin('expire-tokens', { email: DEMO.email });
    await suite.service.admin('drop-sockets', { email: DEMO.email });
    await post(VERA.email, ids.general, 'пока токен истёк');
    await demo.page.waitForFunction(
      (old) => JSON.parse(localStorage.getItem('zorvant_session')).accessToken !== old,
      before.accessToken,
      WAIT,
    );
    await feedLive(demo.page, DEMO.email);
    assert.equal(refreshes.count, 1);
    await rowsWith(demo.page, 'пока токен истёк').waitFor(WAIT);
    await post(VERA.email, ids.general, 'на новом токене');
    await rowsWith(demo.page, 'на новом токене').waitFor(WAIT);
    assert.equal(refreshes.count, 1);
    assertNoPageErrors(demo);
  } finally {
    await demo.context.close();
  }
});

test('the service ending the session (4003) signs the page out and says so; the draft stays for the next sign-in', async () => {
  const demo = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
  try {
    await feedLive(demo.page, DEMO.email);
    await field(demo.page).fill('недописанное');
    const { refreshToken } = await storedSession(demo.page);
    // A sign-out of this session from elsewhere: the service closes its feed with 4003.
    await suite.service.api('POST', '/auth/logout', { body: { refresh_token: refreshToken } });
    await signInCard(demo.page).waitFor(WAIT);
    await signInCard(demo.page).locator('.notice', { hasText: 'Сессия завершена — войдите заново' }).waitFor(WAIT);
    assert.equal(await storedSession(demo.page), null);
    await signIn(demo.page, DEMO.email, DEMO.password);
    await demo.page.click(`.server-rail [title="${LOUNGE}"]`, WAIT);
    await openChannel(demo.page, 'общий');
    assert.equal(await field(demo.page).inputValue(), 'недописанное');
  } finally {
    await demo.context.close();
  }
});

test('a refused refresh is a way out: the sign-in screen says the session expired, every account datum is gone', async () => {
  for (const [what, refuse] of [
    ['refused with 401', () => suite.service.admin('fail', { path: '/auth/refresh', status: 401, times: -1 })],
    ['refused with 403', () => suite.service.admin('fail', { path: '/auth/refresh', status: 403, times: -1 })],
    [
      'refused with 400 invalid_grant',
      () => suite.service.admin('fail', { path: '/auth/refresh', status: 400, message: 'invalid_grant', times: -1 }),
    ],
  ]) {
    const demo = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
    try {
      await feedLive(demo.page, DEMO.email);
      await demo.page.waitForLoadState('networkidle');
      await refuse();
      await suite.service.admin('expire-tokens', { email: DEMO.email });
      // The frame makes the page reload its mention counts: the 401 asks for a refresh, refused.
      await post(VERA.email, ids.offtop, `для ${what}`);
      await signInCard(demo.page).waitFor(WAIT);
      assert.equal(await signInCard(demo.page).locator('.notice').textContent(), SESSION_EXPIRED, what);
      assert.equal(await storedSession(demo.page), null, what);
      assert.equal(await demo.page.evaluate(() => localStorage.getItem('zorvant_active_channel_id')), null);
      await suite.service.admin('clear-faults', {});
      // Signing in again works as on a first start.
      await signIn(demo.page, DEMO.email, DEMO.password);
      assertNoPageErrors(demo);
    } finally {
      await demo.context.close();
    }
  }
});

test('a service restart that forgot the tokens ends the session through the feed and tells the user', async () => {
  const demo = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
  try {
    await feedLive(demo.page, DEMO.email);
    // A fresh world: every token is unknown, every socket cut; the feed's retry meets 4001.
    await suite.service.admin('reset', {});
    await signInCard(demo.page).waitFor({ timeout: 20_000 });
    assert.equal(await signInCard(demo.page).locator('.notice').textContent(), SESSION_EXPIRED);
    assert.equal(await storedSession(demo.page), null);
  } finally {
    await demo.context.close();
  }
});

test('two tabs of one account: the tab whose refresh token the other used up goes on with the stored pair', async () => {
  const first = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
  try {
    await feedLive(first.page, DEMO.email);
    await first.page.waitForLoadState('networkidle');
    const used = (await storedSession(first.page)).refreshToken;
    // The second tab starts from the stored session and refreshes it at once: the first tab's
    // refresh token is used up.
    const second = await first.context.newPage();
    await second.goto(`${suite.web.url}/index.html`);
    await second.waitForSelector('.app-shell', WAIT);
    await second.waitForFunction(
      (old) => JSON.parse(localStorage.getItem('zorvant_session')).refreshToken !== old,
      used,
      WAIT,
    );
    await second.waitForLoadState('networkidle');
    // The first tab's next 401 (its typing notice) asks for a refresh with the used-up token.
    const refused = first.page.waitForResponse((r) => r.url().endsWith('/auth/refresh') && r.status() === 401, WAIT);
    // Then it asks the service whose the stored pair is, and goes on with it.
    const checked = first.page.waitForResponse((r) => r.url().endsWith('/users/@me') && r.status() === 200, WAIT);
    await suite.service.admin('fail', { method: 'POST', path: `/channels/${ids.general}/typing`, status: 401 });
    await field(first.page).fill('текст в первой вкладке');
    await refused;
    await checked;
    await feedLive(first.page, DEMO.email);
    // The session goes on: its tokens expire and both feeds drop; each tab refreshes what it holds.
    await suite.service.admin('expire-tokens', { email: DEMO.email });
    await suite.service.admin('drop-sockets', { email: DEMO.email });
    await post(VERA.email, ids.general, 'видят обе вкладки');
    await rowsWith(first.page, 'видят обе вкладки').waitFor({ timeout: 20_000 });
    // Still signed in, in the same channel with the typed text: no way out, no reload.
    assert.equal(await signInCard(first.page).count(), 0);
    assert.equal(await signInCard(second).count(), 0);
    assert.equal(await field(first.page).inputValue(), 'текст в первой вкладке');
    assertNoPageErrors(first);
  } finally {
    await first.context.close();
  }
});

test('two tabs of one profile stay signed in across 10 rounds of expiry and dropped feeds; the stored pair is the newest', async () => {
  const first = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
  try {
    await feedLive(first.page, DEMO.email);
    await first.page.waitForLoadState('networkidle');
    const second = await first.context.newPage();
    await second.goto(`${suite.web.url}/index.html`);
    await second.waitForSelector('.app-shell', WAIT);
    await second.waitForLoadState('networkidle');
    await second.click(`.server-rail [title="${LOUNGE}"]`, WAIT);
    await openChannel(second, 'общий');
    const tabs = [first.page, second];
    for (let round = 1; round <= 10; round++) {
      // Both feeds meet the expired token at once, and so do both refreshes of the one stored pair.
      await suite.service.admin('expire-tokens', { email: DEMO.email });
      await suite.service.admin('drop-sockets', { email: DEMO.email });
      await post(VERA.email, ids.general, `раунд ${round}`);
      for (const tab of tabs) await rowsWith(tab, `раунд ${round}`).waitFor({ timeout: 30_000 });
      for (const tab of tabs) assert.equal(await signInCard(tab).count(), 0, `round ${round}`);
    }
    await Promise.all(tabs.map((tab) => tab.waitForLoadState('networkidle')));
    const stored = await storedSession(first.page);
    assert.ok(stored, 'the stored session is gone');
    assertNoPageErrors(first);
    await first.context.close();
    // The stored refresh token is the session's current one: a pair that is not the newest is refused.
    const { status } = await suite.service.api('POST', '/auth/refresh', {
      body: { refresh_token: stored.refreshToken },
    });
    assert.equal(status, 200);
  } finally {
    await first.context.close().catch(() => undefined);
  }
});

test('a refresh outage with an expired token: feed opens and refreshes keep to their back-offs, the catch-up waits for the feed', async (t) => {
  const demo = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
  try {
    await feedLive(demo.page, DEMO.email);
    await demo.page.waitForLoadState('networkidle');
    // The page's timers from here on are a fake clock's, stepped one second at a time; the sockets
    // and requests are real, and each step waits for the ones under way (on a loaded machine a
    // socket's close could come after several fake seconds, which no real network takes).
    await demo.page.clock.install();
    const opens = { count: 0 };
    const liveSockets = new Set();
    demo.page.on('websocket', (ws) => {
      opens.count += 1;
      liveSockets.add(ws);
      ws.on('close', () => liveSockets.delete(ws));
    });
    const refreshing = new Set();
    demo.page.on('request', (req) => req.url().endsWith('/auth/refresh') && refreshing.add(req));
    demo.page.on('requestfinished', (req) => refreshing.delete(req));
    demo.page.on('requestfailed', (req) => refreshing.delete(req));
    const step = async ({ sockets }) => {
      // At most 5 s: a step goes on with a request still under way rather than fail.
      await poll(() => refreshing.size === 0 && !(sockets && liveSockets.size > 0), {
        timeout: 5_000,
        interval: 50,
        what: 'the requests under way',
      }).catch(() => undefined);
      await sleep(100);
      await demo.page.clock.runFor(1000);
    };
    const refreshes = countRefreshes(demo.page);
    const channelLoads = { count: 0 };
    demo.page.on('request', (req) => {
      // The open channel's newest page: only the catch-up asks for it once the channel is drawn.
      if (req.method() === 'GET' && new URL(req.url()).pathname.endsWith(`/channels/${ids.general}/messages`))
        channelLoads.count += 1;
    });
    await suite.service.admin('fail', { path: '/auth/refresh', status: 503, message: null, times: -1 });
    await suite.service.admin('expire-tokens', { email: DEMO.email });
    await suite.service.admin('drop-sockets', { email: DEMO.email });
    for (let second = 0; second < 30; second++) await step({ sockets: true });
    await sleep(500);
    // The feed's waits are 1, 2, 4, 8 and 15 s: five opens in 30 s, each closed at once on the
    // expired token. The refresh's are 1, 2, 4, 8 and 16 s, and every 401 and close meanwhile joins
    // the pending try: about as many refreshes. Without the back-offs it was 28 opens and 38 refreshes.
    t.diagnostic(`30 s of outage: ${opens.count} feed opens, ${refreshes.count} refreshes`);
    assert.ok(opens.count >= 4 && opens.count <= 6, `${opens.count} feed opens`);
    assert.ok(refreshes.count >= 4 && refreshes.count <= 6, `${refreshes.count} refreshes`);
    // No feed was back and no token came: the open channel was not loaded again.
    assert.equal(channelLoads.count, 0, `${channelLoads.count} loads of the open channel`);
    assert.equal(await signInCard(demo.page).count(), 0);
    await notice(demo.page, 'HTTP 503').waitFor(WAIT);
    // The service comes back: the next try refreshes, the feed opens and the catch-up runs once.
    await suite.service.admin('clear-faults', {});
    await post(VERA.email, ids.general, 'пока обновление не проходило');
    for (let second = 0; second < 35 && channelLoads.count === 0; second++) await step({ sockets: false });
    // A little more fake time: a catch-up that ran again would show now.
    for (let second = 0; second < 5; second++) await step({ sockets: false });
    // Once for the new token and once by the catch-up, then never again.
    assert.ok(channelLoads.count >= 1 && channelLoads.count <= 2, `${channelLoads.count} loads of the open channel`);
    await rowsWith(demo.page, 'пока обновление не проходило').waitFor(WAIT);
    await notice(demo.page, 'HTTP 503').waitFor({ state: 'detached', timeout: 20_000 });
    assertNoPageErrors(demo);
  } finally {
    await demo.context.close();
  }
});

test('a refresh without an answer or with a 5xx keeps the view, says the service cannot be reached and tries again', async () => {
  // No answer is the lost connection; an answer is told in the service's own words.
  for (const [what, fault, told] of [
    [
      'no answer',
      () => suite.service.admin('lose-answer', { path: '/auth/refresh', when: 'before', times: -1 }),
      NO_CONNECTION,
    ],
    [
      '503',
      () =>
        suite.service.admin('fail', {
          path: '/auth/refresh',
          status: 503,
          message: 'Сервис на обслуживании',
          times: -1,
        }),
      'Сервис на обслуживании',
    ],
    [
      '503 without a text',
      () => suite.service.admin('fail', { path: '/auth/refresh', status: 503, message: null, times: -1 }),
      'HTTP 503',
    ],
  ]) {
    const demo = await signInTo(suite.browser, suite.web.url, DEMO, 'общий', { clock: true });
    try {
      await feedLive(demo.page, DEMO.email);
      await demo.page.waitForLoadState('networkidle');
      const refreshes = countRefreshes(demo.page);
      await fault();
      await suite.service.admin('expire-tokens', { email: DEMO.email });
      await post(VERA.email, ids.offtop, `для ${what}`);
      await notice(demo.page, told).waitFor(WAIT);
      // It tries again on its own (after 1 s, then 2 s): the view stays as it was meanwhile. The
      // page's clock moves through those seconds in steps, each once the last try had its answer.
      await demo.page.clock.pauseAt(Date.now() + 500);
      await poll(
        async () => {
          if (refreshes.count >= 3) return true;
          await demo.page.clock.runFor(250);
          return false;
        },
        { what: `three refreshes (${what})` },
      );
      assert.ok(refreshes.count >= 3, `${what}: ${refreshes.count} refreshes`);
      assert.equal(await signInCard(demo.page).count(), 0);
      assert.equal(await demo.page.locator('.app-shell').count(), 1);
      await demo.page.clock.resume();
      await suite.service.admin('clear-faults', {});
      // The next try gets through: the notice goes and the session goes on with a new token.
      await notice(demo.page, told).waitFor({ state: 'detached', timeout: 20_000 });
      await post(VERA.email, ids.general, `после сбоя: ${what}`);
      await rowsWith(demo.page, `после сбоя: ${what}`).waitFor(WAIT);
      assertNoPageErrors(demo);
    } finally {
      await demo.context.close();
    }
  }
});

test('a send whose answer is lost comes back as failed; its resend keeps the nonce, so the service keeps one copy', async () => {
  const demo = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
  try {
    await feedLive(demo.page, DEMO.email);
    const text = `ответ потерялся ${Date.now()}`;
    // Every answer is lost until cleared: the engine repeats a request once by itself when a reused
    // connection closes before answering, and that repeat must not get through either.
    await suite.service.admin('lose-answer', { method: 'POST', path: `/channels/${ids.general}/messages`, times: -1 });
    await field(demo.page).fill(text);
    await field(demo.page).press('Enter');
    await notice(demo.page, NO_CONNECTION).waitFor(WAIT);
    await suite.service.admin('clear-faults', {});
    await demo.page.waitForFunction((t) => document.querySelector('.composer input[type=text]').value === t, text);
    // The stored copy arrives through the feed.
    await rowsWith(demo.page, text).waitFor(WAIT);
    await field(demo.page).press('Enter');
    await demo.page.waitForFunction(() => document.querySelector('.composer input[type=text]').value === '');
    await sleep(500);
    assert.equal(await rowsWith(demo.page, text).count(), 1);
    assert.equal((await storedCopies(ids.general, text)).length, 1);

    // An answered error, then the same text: a new message (the first was not stored).
    const second = `ответ с ошибкой ${Date.now()}`;
    await suite.service.admin('fail', { method: 'POST', path: `/channels/${ids.general}/messages`, status: 500 });
    await field(demo.page).fill(second);
    await field(demo.page).press('Enter');
    await notice(demo.page, 'Сбой сервиса (тест)').waitFor(WAIT);
    await field(demo.page).press('Enter');
    await rowsWith(demo.page, second).waitFor(WAIT);
    assert.equal((await storedCopies(ids.general, second)).length, 1);
    assertNoPageErrors(demo);
  } finally {
    await demo.context.close();
  }
});

test('a conversation message whose answer is lost is kept once on its resend', async () => {
  const demo = await newPage(suite.browser);
  const title = `${ids.vera.username}#${ids.vera.discriminator}`;
  try {
    await demo.page.goto(`${suite.web.url}/index.html`);
    await signIn(demo.page, DEMO.email, DEMO.password);
    await demo.page.click(`.home-dm-item[title="${title}"]`, WAIT);
    await demo.page.waitForSelector(`.dmv[aria-label="Диалог: ${title}"]`, WAIT);
    await feedLive(demo.page, DEMO.email);
    const text = `личное без ответа ${Date.now()}`;
    await suite.service.admin('lose-answer', {
      method: 'POST',
      path: '^/api/v1/users/@me/dms/[^/]+/messages$',
      times: -1,
    });
    await demo.page.fill('.dmv-composer input', text);
    await demo.page.press('.dmv-composer input', 'Enter');
    await notice(demo.page, NO_CONNECTION).waitFor(WAIT);
    await suite.service.admin('clear-faults', {});
    assert.equal(await demo.page.inputValue('.dmv-composer input'), text);
    await demo.page.press('.dmv-composer input', 'Enter');
    await demo.page.waitForFunction(() => document.querySelector('.dmv-composer input').value === '', null, WAIT);
    await sleep(500);
    assert.equal(await demo.page.locator('.dmv-msg-text', { hasText: text }).count(), 1);
    const { access_token } = await loginTokens(suite.service.url, VERA);
    const { json: dms } = await suite.service.api('GET', '/users/@me/dms', { token: access_token });
    const conversation = dms.find((d) => d.friend_id === ids.demo.id);
    const { json: messages } = await suite.service.api('GET', `/users/@me/dms/${conversation.id}/messages`, {
      token: access_token,
    });
    assert.equal(messages.filter((m) => m.content === text).length, 1);
  } finally {
    await demo.context.close();
  }
});

test('a request without any answer says "Нет связи с сервером", on the sign-in card too', async () => {
  const { context, page } = await newPage(suite.browser);
  try {
    await page.goto(`${suite.web.url}/index.html`);
    await suite.service.admin('lose-answer', { method: 'POST', path: '/auth/login', when: 'before', times: -1 });
    await submitSignIn(page, DEMO.email, DEMO.password);
    await signInCard(page).locator('.notice', { hasText: NO_CONNECTION }).waitFor(WAIT);
    assert.doesNotMatch(await page.locator('body').innerText(), /Failed to fetch|NetworkError/);
  } finally {
    await context.close();
  }
});

test("drafts are each account's: the next account on the client does not see them, the old plain one is claimed", async () => {
  const { context, page } = await newPage(suite.browser);
  const general = ids.general;
  const signOut = async () => {
    await page.click('.account-avatar-button');
    await page.click('.account-menu-items button:has-text("Выйти")');
    await signInCard(page).waitFor(WAIT);
  };
  const toGeneral = async (account) => {
    await signIn(page, account.email, account.password);
    await page.click(`.server-rail [title="${LOUNGE}"]`, WAIT);
    await openChannel(page, 'общий');
  };
  try {
    // A draft stored by an older build: by channel only.
    await page.addInitScript((key) => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem(key, 'старый черновик');
      }
    }, `zorvant_draft_${general}`);
    await page.goto(`${suite.web.url}/index.html`);
    await toGeneral(DEMO);
    assert.equal(await field(page).inputValue(), 'старый черновик');
    await field(page).fill('черновик демо');
    await signOut();
    await toGeneral(VERA);
    assert.equal(await field(page).inputValue(), '');
    await field(page).fill('черновик веры');
    await signOut();
    await toGeneral(DEMO);
    assert.equal(await field(page).inputValue(), 'черновик демо');
    const stored = await page.evaluate((key) => JSON.parse(localStorage.getItem(key)), `zorvant_draft_${general}`);
    assert.deepEqual(Object.values(stored.accounts).sort(), ['черновик веры', 'черновик демо']);
  } finally {
    await context.close();
  }
});

test('a notice set before a sign-out does not show on the sign-in card', async () => {
  const demo = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
  try {
    await suite.service.admin('fail', {
      method: 'POST',
      path: `/channels/${ids.general}/messages`,
      status: 500,
      message: 'Камера недоступна (тест)',
    });
    await field(demo.page).fill('вызовет ошибку');
    await field(demo.page).press('Enter');
    await notice(demo.page, 'Камера недоступна (тест)').waitFor(WAIT);
    await demo.page.click('.account-avatar-button');
    await demo.page.click('.account-menu-items button:has-text("Выйти")');
    await signInCard(demo.page).waitFor(WAIT);
    await sleep(300);
    assert.equal(await signInCard(demo.page).locator('.notice').count(), 0);
  } finally {
    await demo.context.close();
  }
});

test('a file name with a right-to-left override shows as it is named, in the tray and on the card; the service keeps it', async () => {
  const demo = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
  const name = '\u202Egpj.exe';
  try {
    await demo.page.setInputFiles('.composer input[type=file]', [
      { name, mimeType: 'application/octet-stream', buffer: Buffer.from('MZ not really') },
    ]);
    const chip = demo.page.locator('.attachment-chip');
    await demo.page.waitForSelector('.attachment-chip:not(.is-uploading)', WAIT);
    assert.equal(await chip.locator('span').first().textContent(), 'gpj.exe');
    const caption = `файл ${Date.now()}`;
    await field(demo.page).fill(caption);
    await field(demo.page).press('Enter');
    const card = rowsWith(demo.page, caption).locator('.attachment-file');
    await card.waitFor(WAIT);
    assert.match(await card.textContent(), /^gpj\.exe/);
    assert.equal(await card.getAttribute('download'), 'gpj.exe');
    const [stored] = await storedCopies(ids.general, caption);
    assert.equal(stored.attachments[0].file_name, name);
    assertNoPageErrors(demo);
  } finally {
    await demo.context.close();
  }
});
