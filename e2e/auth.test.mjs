// Signing up, in and out against the stand-in service: confirmation by the mailed code, the second
// factor, the service's own error texts, the session across reloads and token refreshes, the failed
// start-up loads and stored sessions that cannot be used. Run after `npx vite build`.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { newPage } from '../tools/harness/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import { signIn, submitSignIn, DEMO } from '../tools/harness/signin.mjs';
import { totpCode } from '../tools/service/main.mjs';

const OLEG = { email: 'oleg@zorvant.test', password: 'oleg-password' };
const TOTP = { email: 'totp@zorvant.test', password: 'totp-password', secret: 'ZORVANTTOTPDEMOSECRET234' };
const LOUNGE = 'Зорвант Лаунж';
const SESSION_EXPIRED = 'Сессия истекла — войдите заново';
const WAIT = { timeout: 20000 };

const suite = webSuite({ reset: true });

/** A fresh page; `session` is put into local storage before the page's script runs. */
async function openPage({ session, clock = false } = {}) {
  const page$ = await newPage(suite.browser);
  const { context, page } = page$;
  if (session !== undefined) {
    await page.addInitScript((text) => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem('zorvant_session', text);
      }
    }, session);
  }
  if (clock) await page.clock.install();
  await page.goto(`${suite.web.url}/index.html`);
  return { context, page, problems: page$.problems };
}

async function closePage({ context, problems }) {
  await context.close();
  assert.deepEqual(
    problems.filter((p) => p.startsWith('pageerror')),
    [],
    problems.join('\n'),
  );
}

async function apiCall(method, path, options) {
  const { status, json } = await suite.service.api(method, path, options);
  return { status, body: json };
}

async function loginPair(account) {
  const { status, body } = await apiCall('POST', '/auth/login', {
    body: { email: account.email, password: account.password },
  });
  assert.equal(status, 200);
  return { accessToken: body.access_token, refreshToken: body.refresh_token };
}

const storedSession = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('zorvant_session') ?? 'null'));

/** The e-mail of the user whom the page's stored session belongs to, as the service sees it. */
async function signedInEmail(page) {
  const session = await storedSession(page);
  assert.ok(session?.accessToken, 'a stored session');
  const me = await apiCall('GET', '/users/@me', { token: session.accessToken });
  assert.equal(me.status, 200);
  return me.body.email;
}

/** Records whether the loading panel or the sign-in screen ever replaced the main layout from now on. */
function watchForTearDown(page) {
  return page.evaluate(() => {
    window.__tornDown = [];
    const check = () => {
      if (document.querySelector('.welcome-panel.is-loading')) window.__tornDown.push('loading panel');
      if (document.querySelector('.auth-panel')) window.__tornDown.push('sign-in screen');
      if (!document.querySelector('.app-shell')) window.__tornDown.push('no main layout');
    };
    new MutationObserver(check).observe(document.body, { childList: true, subtree: true });
  });
}

const serverPills = (page) =>
  page.$$eval('.server-rail .server-pill[data-server-id]', (pills) => pills.map((p) => p.title).sort());

async function openLoungeChannel(page, name) {
  await page.click(`.server-rail .server-pill[title="${LOUNGE}"]`, WAIT);
  await page.click(`.channel-select[title="${name}"]`, WAIT);
  await page.waitForSelector('.message-row', WAIT);
}

test('a new account registers, confirms its e-mail with the mailed code, and later signs in with its password', async () => {
  const fresh = { username: 'novichok_2', email: 'fresh@zorvant.test', password: 'fresh-password' };
  const client = await openPage();
  const { page } = client;
  await page.click('.auth-panel .segmented button:nth-child(2)');
  await page.fill('.auth-panel input[name=username]', fresh.username);
  await page.fill('.auth-panel input[type=email]', fresh.email);
  await page.fill('.auth-panel input[type=password]', fresh.password);
  for (const box of await page.$$('.auth-panel .auth-terms-check input[type=checkbox]')) await box.check();
  await page.click('.auth-panel button[type=submit]');
  await page.waitForSelector('.auth-panel input[name=code]', WAIT);

  // Signing in before the confirmation is refused with the service's text.
  const unconfirmed = await apiCall('POST', '/auth/login', { body: { email: fresh.email, password: fresh.password } });
  assert.equal(unconfirmed.status, 403);

  const mail = await suite.service.admin(`mail?email=${encodeURIComponent(fresh.email)}&kind=verification`);
  await page.fill('.auth-panel input[name=code]', mail.code);
  await page.click('.auth-panel button[type=submit]');
  await page.waitForSelector('[data-view="onboarding"]', WAIT);
  assert.match(
    await page.textContent('[data-view="onboarding"] .welcome-copy small'),
    new RegExp(`^${fresh.username}#\\d{4}$`),
  );
  assert.equal(await signedInEmail(page), fresh.email);

  await page.click('[data-view="onboarding"] button[title="Выйти"]');
  await page.waitForSelector('.auth-panel', WAIT);
  await signIn(page, fresh.email, fresh.password);
  await page.waitForSelector('[data-view="onboarding"]', WAIT);
  assert.equal(await signedInEmail(page), fresh.email);
  await closePage(client);
});

test('sign-in with and without a second factor reaches the signed-in view as that user', async (t) => {
  const cases = [
    { name: 'no second factor', account: DEMO, code: async () => undefined },
    {
      name: 'the code mailed after a first attempt without one',
      account: TOTP,
      code: async (page) => {
        await submitSignIn(page, TOTP.email, TOTP.password);
        await page.waitForSelector('.auth-panel .notice', WAIT);
        const mail = await suite.service.admin(`mail?email=${encodeURIComponent(TOTP.email)}&kind=second-factor`);
        return mail.code;
      },
    },
    { name: 'a code of the authenticator secret', account: TOTP, code: async () => totpCode(TOTP.secret) },
    { name: 'a recovery code', account: TOTP, code: async () => 'RECOVERY-0002' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const client = await openPage();
      const { page } = client;
      await page.waitForSelector('.auth-panel', WAIT);
      const totp = await c.code(page);
      await signIn(page, c.account.email, c.account.password, { totp });
      assert.equal(await signedInEmail(page), c.account.email);
      await closePage(client);
    });
  }
});

test('a refused sign-in shows the service’s own message and stores no session', async (t) => {
  const cases = [
    { name: 'wrong password', form: { email: DEMO.email, password: 'not-the-password' } },
    { name: 'e-mail not confirmed', form: { email: 'new@zorvant.test', password: 'new-password' } },
    { name: 'second factor missing', form: { email: TOTP.email, password: TOTP.password } },
    { name: 'wrong second-factor code', form: { email: TOTP.email, password: TOTP.password, totp_code: '000000' } },
    {
      // A 401 to a call without a token is not an expired session.
      name: 'a 401 to the sign-in call',
      form: DEMO,
      fault: { method: 'POST', path: '/api/v1/auth/login', status: 401, message: 'Вход временно недоступен' },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      let expected;
      if (c.fault) {
        expected = c.fault.message;
        await suite.service.admin('fail', { ...c.fault, times: 1 });
      } else {
        const answer = await apiCall('POST', '/auth/login', {
          body: { email: c.form.email, password: c.form.password, totp_code: c.form.totp_code },
        });
        assert.ok(answer.status >= 400 && answer.status !== 401, `HTTP ${answer.status}`);
        expected = answer.body.error.message;
      }
      const client = await openPage();
      const { page } = client;
      await submitSignIn(page, c.form.email, c.form.password, { totp: c.form.totp_code });
      await page.waitForFunction(
        (text) => document.querySelector('.auth-panel .notice')?.textContent === text,
        expected,
        WAIT,
      );
      assert.notEqual(expected, SESSION_EXPIRED);
      assert.equal(await storedSession(page), null);
      await closePage(client);
    });
  }
});

test('the session survives a reload and still belongs to the same user', async () => {
  const client = await openPage();
  const { page } = client;
  await signIn(page, DEMO.email, DEMO.password);
  await page.waitForSelector('.app-shell', WAIT);
  const before = await storedSession(page);
  await page.reload();
  await page.waitForSelector('.app-shell', WAIT);
  assert.equal(await page.$('.auth-panel'), null);
  assert.equal(await signedInEmail(page), DEMO.email);
  // The start-up refresh rotates the pair; the one from before the reload is spent.
  await page.waitForFunction(
    (old) => JSON.parse(localStorage.getItem('zorvant_session')).refreshToken !== old,
    before.refreshToken,
    WAIT,
  );
  assert.equal((await apiCall('POST', '/auth/refresh', { body: { refresh_token: before.refreshToken } })).status, 401);
  await closePage(client);
});

test('a token refresh keeps the user signed in without tearing down the main view', async (t) => {
  const cases = [
    {
      name: 'a call refused with 401 after the access token expired',
      clock: false,
      refused: true,
      trigger: async (ids) => {
        await suite.service.admin('expire-tokens', { email: DEMO.email });
        // A message elsewhere makes the page reload its mention counts with the expired token.
        await suite.service.admin('post-message', {
          email: 'vera@zorvant.test',
          channel_id: ids.offtop,
          content: 'где все?',
        });
      },
    },
    {
      name: 'the periodic refresh',
      clock: true,
      refused: false,
      trigger: async (ids, page) => page.clock.fastForward('45:00'),
    },
  ];
  const state = await suite.service.admin('state');
  const lounge = state.servers.find((s) => s.name === LOUNGE);
  const channel = (name) => lounge.channels.find((ch) => ch.name === name).id;
  const ids = { general: channel('общий'), offtop: channel('оффтоп') };

  for (const c of cases) {
    await t.test(c.name, async () => {
      const client = await openPage({ clock: c.clock });
      const { page } = client;
      await signIn(page, DEMO.email, DEMO.password);
      await openLoungeChannel(page, 'общий');
      const draft = 'недописанная мысль';
      await page.fill('.composer input[type=text]', draft);
      await page.evaluate(() => {
        window.__shell = document.querySelector('.app-shell');
        window.__field = document.querySelector('.composer input[type=text]');
      });
      await watchForTearDown(page);
      const before = await storedSession(page);
      // The 401 case's trigger is a frame of the feed, so the feed must be open first.
      await suite.service.feedOpenOn(DEMO.email, before.accessToken);
      const refused = [];
      page.on('response', (r) => {
        if (r.status() === 401 && r.url().includes('/api/v1/')) refused.push(new URL(r.url()).pathname);
      });
      const reloaded = page.waitForResponse((r) => r.url().endsWith('/api/v1/users/@me') && r.status() === 200, WAIT);

      await c.trigger(ids, page);
      await page.waitForFunction(
        (old) => JSON.parse(localStorage.getItem('zorvant_session') ?? 'null')?.refreshToken !== old,
        before.refreshToken,
        WAIT,
      );
      await reloaded;
      // The view still works on the new token: a live message arrives in the open channel, once the
      // feed is open on that token (a frame published before would reach no socket of the page).
      await suite.service.feedOpenOn(DEMO.email, (await storedSession(page)).accessToken);
      const live = `после обновления ${c.clock ? 'по таймеру' : 'после 401'}`;
      await suite.service.admin('post-message', { email: 'vera@zorvant.test', channel_id: ids.general, content: live });
      await page.locator('.message-row .message-content', { hasText: live }).waitFor(WAIT);

      const view = await page.evaluate(() => ({
        tornDown: window.__tornDown,
        sameShell: window.__shell === document.querySelector('.app-shell') && window.__shell.isConnected,
        sameField: window.__field === document.querySelector('.composer input[type=text]'),
        text: window.__field.value,
        zone: document.querySelector('.app-shell')?.dataset.zone,
      }));
      assert.deepEqual(view, { tornDown: [], sameShell: true, sameField: true, text: draft, zone: 'server' });
      assert.equal(refused.length > 0, c.refused, refused.join());
      const after = await storedSession(page);
      assert.notEqual(after.accessToken, before.accessToken);
      assert.equal(await signedInEmail(page), DEMO.email);
      assert.equal(
        (await apiCall('POST', '/auth/refresh', { body: { refresh_token: before.refreshToken } })).status,
        401,
      );
      await closePage(client);
    });
  }
});

test('sign-out returns to the sign-in screen and leaves nothing of the account for the next one', async () => {
  const client = await openPage();
  const { page } = client;
  await signIn(page, DEMO.email, DEMO.password);
  await openLoungeChannel(page, 'общий');
  const demoSession = await storedSession(page);

  await page.click('.account-bar .account-avatar-button');
  await page.click('.account-menu-items button:has-text("Выйти")');
  await page.waitForSelector('.auth-panel', WAIT);
  assert.equal(await page.$('.server-rail'), null);
  const kept = await page.evaluate(() =>
    ['zorvant_session', 'zorvant_active_server_id', 'zorvant_active_channel_id'].map((k) => localStorage.getItem(k)),
  );
  assert.deepEqual(kept, [null, null, null]);
  // The service ended the session too.
  assert.equal(
    (await apiCall('POST', '/auth/refresh', { body: { refresh_token: demoSession.refreshToken } })).status,
    401,
  );

  const olegServers = await suite.service.admin('act', { email: OLEG.email, method: 'GET', path: '/servers' });
  const expected = olegServers.map((s) => s.name).sort();
  assert.ok(!expected.includes(LOUNGE));
  await signIn(page, OLEG.email, OLEG.password);
  await page.waitForSelector('.server-rail .server-pill[data-server-id]', WAIT);
  assert.deepEqual(await serverPills(page), expected);
  await page.click(`.server-rail .server-pill[title="${expected[0]}"]`);
  await page.waitForSelector('.channel-select', WAIT);
  const olegChannels = await suite.service.admin('act', {
    email: OLEG.email,
    method: 'GET',
    path: `/servers/${encodeURIComponent(olegServers[0].id)}/channels`,
  });
  const shown = await page.$$eval('.channel-list .channel-row', (rows) => rows.map((r) => r.dataset.channelId));
  assert.ok(shown.length > 0 && shown.every((id) => olegChannels.some((ch) => ch.id === id)), shown.join());
  assert.equal(await signedInEmail(page), OLEG.email);
  await closePage(client);
});

test('a reload refused with 401 or 403 signs out silently; the next account sees and asks for nothing of the first', async (t) => {
  const act = (account, path) => suite.service.admin('act', { email: account.email, method: 'GET', path });
  for (const status of [401, 403]) {
    await t.test(`refused with ${status}`, async () => {
      await suite.service.admin('clear-faults', {});
      const demo = await act(DEMO, '/users/@me');
      const olegServers = await act(OLEG, '/servers');
      const demoOnly = (await act(DEMO, '/servers')).filter((s) => !olegServers.some((o) => o.id === s.id));
      assert.ok(demoOnly.some((s) => s.name === LOUNGE));
      const channelIds = [];
      for (const server of demoOnly)
        for (const c of await act(DEMO, `/servers/${encodeURIComponent(server.id)}/channels`)) channelIds.push(c.id);

      const client = await openPage();
      const { page } = client;
      const tokens = new Set();
      const requests = [];
      page.on('request', (r) => {
        const bearer = r.headers().authorization?.replace(/^Bearer /, '');
        if (bearer) tokens.add(bearer);
        requests.push({ url: r.url(), bearer });
      });
      const sockets = [];
      page.on('websocket', (ws) => sockets.push(ws.url()));
      await signIn(page, DEMO.email, DEMO.password);
      await openLoungeChannel(page, 'общий');
      const messageIds = await page.$$eval('.message-row[data-message-id]', (rows) =>
        rows.map((r) => r.dataset.messageId),
      );
      assert.ok(messageIds.length > 0);

      // The next reload of the user is refused: after the refresh that the expired token brings.
      await suite.service.admin('fail', { method: 'GET', path: '/api/v1/users/@me', status, message: null, times: -1 });
      await suite.service.admin('expire-tokens', { email: DEMO.email });
      await page.click('.channel-select[title="оффтоп"]', WAIT);
      await page.waitForSelector('.auth-panel', WAIT);
      assert.equal(await page.$('.auth-panel .notice'), null);
      assert.equal(await storedSession(page), null);
      await suite.service.admin('clear-faults', {});
      for (const r of requests) if (r.bearer) tokens.add(r.bearer);
      for (const url of sockets) tokens.add(new URL(url).searchParams.get('token'));
      const demoTokens = [...tokens];
      requests.length = 0;
      sockets.length = 0;

      // From the next sign-in on, the page records anything of the first account that ever shows.
      const marks = {
        ids: [...demoOnly.map((s) => s.id), ...channelIds, ...messageIds, demo.id],
        texts: [...demoOnly.map((s) => s.name), `${demo.username}#${demo.discriminator}`],
      };
      await page.evaluate(({ ids, texts }) => {
        window.__shown = [];
        const attributes = ['data-server-id', 'data-channel-id', 'data-message-id', 'data-user-id'];
        const check = () => {
          for (const name of attributes)
            for (const el of document.querySelectorAll(`[${name}]`))
              if (ids.includes(el.getAttribute(name))) window.__shown.push(`${name}=${el.getAttribute(name)}`);
          const text = document.body.textContent;
          for (const t of texts) if (text.includes(t)) window.__shown.push(t);
        };
        new MutationObserver(check).observe(document.body, { childList: true, subtree: true, characterData: true });
      }, marks);
      await signIn(page, OLEG.email, OLEG.password);
      await page.waitForSelector('.server-rail .server-pill[data-server-id]', WAIT);
      assert.deepEqual(await serverPills(page), olegServers.map((s) => s.name).sort());
      await page.click(`.server-rail .server-pill[title="${olegServers[0].name}"]`);
      await page.waitForSelector('.channel-select', WAIT);
      await page.waitForSelector('.message-row, .channel-empty-state', WAIT);
      assert.equal(await signedInEmail(page), OLEG.email);

      assert.deepEqual(await page.evaluate(() => [...new Set(window.__shown)]), []);
      const asked = requests.filter(
        (r) => marks.ids.some((id) => r.url.includes(encodeURIComponent(id))) || demoTokens.includes(r.bearer),
      );
      assert.deepEqual(asked, []);
      assert.ok(requests.length > 0 && sockets.length > 0);
      for (const url of sockets) assert.ok(!demoTokens.includes(new URL(url).searchParams.get('token')), url);
      await closePage(client);
    });
  }
});

test('a failed load of the user shows its text with retry and sign-out, and retry recovers', async (t) => {
  const cases = [
    { name: 'with the service’s message', message: 'Профиль на обслуживании', shown: 'Профиль на обслуживании' },
    { name: 'without a message', message: null, shown: 'HTTP 500' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      await suite.service.admin('clear-faults', {});
      await suite.service.admin('fail', {
        method: 'GET',
        path: '/api/v1/users/@me',
        status: 500,
        message: c.message,
        times: -1,
      });
      const client = await openPage({ session: JSON.stringify(await loginPair(DEMO)) });
      const { page } = client;
      await page.waitForFunction(
        (text) => document.querySelector('.welcome-panel.is-loading p')?.textContent === text,
        c.shown,
        WAIT,
      );
      const buttons = await page.$$eval('.welcome-panel-actions button', (b) => b.map((x) => x.textContent));
      assert.deepEqual(buttons, ['Повторить', 'Выйти']);
      await suite.service.admin('clear-faults', {});
      await page.click('.welcome-panel-actions button:has-text("Повторить")');
      await page.waitForSelector('.app-shell', WAIT);
      assert.equal(await signedInEmail(page), DEMO.email);
      await closePage(client);
    });
  }
});

test('a failed client bootstrap blocks neither the sign-in screen nor the sign-in', async () => {
  await suite.service.admin('fail', {
    method: 'GET',
    path: '/api/v1/client/bootstrap',
    status: 500,
    message: 'Сервис перегружен',
    times: -1,
  });
  const client = await openPage();
  const { page } = client;
  const failed = page.waitForResponse((r) => r.url().endsWith('/api/v1/client/bootstrap'), WAIT);
  await page.reload();
  assert.equal((await failed).status(), 500);
  await page.waitForSelector('.auth-panel', WAIT);
  assert.equal(await page.$('.auth-panel .notice'), null);
  await signIn(page, DEMO.email, DEMO.password);
  await page.waitForSelector('.app-shell', WAIT);
  assert.equal(await page.evaluate(() => localStorage.getItem('zorvant_client_feature_flags')), null);
  await closePage(client);
});

test('a stored session that is not two non-empty tokens leads to the sign-in screen', async (t) => {
  const cases = [
    ['an empty object', '{}'],
    ['a number', '42'],
    ['an empty text', ''],
    ['empty token strings', JSON.stringify({ accessToken: '', refreshToken: '' })],
    ['one empty token', JSON.stringify({ accessToken: 'a-token', refreshToken: '' })],
    ['tokens that are not strings', JSON.stringify({ accessToken: 1, refreshToken: true })],
    ['null', 'null'],
    ['a list', '["a", "b"]'],
    ['text that is not JSON', '{accessToken'],
    // Well-formed but unknown to the service: the refresh is refused, and the user is told the session
    // expired, as the page cannot tell such a pair from one whose refresh answer was lost.
    [
      'tokens the service does not know',
      JSON.stringify({ accessToken: 'stale-access', refreshToken: 'stale-refresh' }),
      SESSION_EXPIRED,
    ],
  ];
  for (const [name, stored, notice = null] of cases) {
    await t.test(name, async () => {
      const client = await openPage({ session: stored });
      const { page } = client;
      await page.waitForSelector('.auth-panel', WAIT);
      assert.equal(await page.$('.welcome-panel.is-loading'), null);
      const shown = await page.$('.auth-panel .notice');
      assert.equal(shown && (await shown.textContent()), notice);
      // The screen works: the same page signs in.
      await signIn(page, DEMO.email, DEMO.password);
      assert.equal(await signedInEmail(page), DEMO.email);
      await closePage(client);
    });
  }
});
