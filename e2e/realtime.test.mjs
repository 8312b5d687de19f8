// The realtime feed of the built client against the stand-in service: live messages, reconnects,
// back-off, token refresh, idle presence and the notification rules. Run after `npx vite build`.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { fromPageScript, newPage } from '../tools/harness/browser.mjs';
import { webSuite } from './lib/suite.mjs';
import { loginTokens, DEMO } from '../tools/harness/signin.mjs';
import { digest } from '../tools/service/util.mjs';
import { poll, sleep } from '../tools/harness/wait.mjs';

const VERA = 'vera@zorvant.test';
const LEV = 'lev@zorvant.test';

let ids;

const suite = webSuite();

beforeEach(async () => {
  await suite.service.admin('reset', {});
  const state = await suite.service.admin('state');
  const lounge = state.servers.find((s) => s.name === 'Зорвант Лаунж');
  const channel = (name) => lounge.channels.find((c) => c.name === name).id;
  ids = {
    lounge: lounge.id,
    general: channel('общий'),
    offtop: channel('оффтоп'),
    news: channel('новости'),
    memes: channel('мемы'),
  };
});

async function signIn() {
  const pair = await loginTokens(suite.service.url, DEMO);
  return { accessToken: pair.access_token, refreshToken: pair.refresh_token };
}

/**
 * A signed-in page with the given stored preferences, whose sounds and browser notifications are
 * recorded in `window.__sounds` and `window.__notes`, and whose console lines are collected.
 * `routeFeed` sees every feed socket before the page does (to refuse some).
 */
async function openClient(prefs = {}, { clock = false, routeFeed } = {}) {
  const session = await signIn();
  const { context, page } = await newPage(suite.browser);
  // The client's own console lines; the engine's network lines are not the client's to mask.
  const lines = [];
  page.on('console', (msg) => {
    if (fromPageScript(msg)) lines.push(msg.text());
  });
  const presence = [];
  page.on('request', (req) => {
    if (req.method() === 'POST' && req.url().endsWith('/users/@me/presence')) presence.push(JSON.parse(req.postData()));
  });
  await page.addInitScript(
    ({ session, prefs }) => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem('zorvant_session', JSON.stringify(session));
        for (const [k, v] of Object.entries(prefs)) localStorage.setItem(k, v);
      }
      window.__sounds = [];
      HTMLMediaElement.prototype.play = function play() {
        window.__sounds.push(this.src);
        return Promise.resolve();
      };
      window.__notes = [];
      window.Notification = class {
        static permission = 'granted';
        static requestPermission = async () => 'granted';
        constructor(title, options) {
          window.__notes.push({ title, ...options });
        }
        close() {}
      };
    },
    { session, prefs },
  );
  if (clock) await page.clock.install();
  if (routeFeed) await page.routeWebSocket(/\/ws\?token=/, routeFeed);
  await page.goto(`${suite.web.url}/index.html`);
  // The active server's channels are loaded once the active channel has been chosen and stored.
  await page.waitForFunction(() => !!localStorage.getItem('zorvant_active_channel_id'), null, { timeout: 15000 });
  return { context, page, lines, presence, session };
}

const connects = (lines) => lines.filter((l) => l.startsWith('[realtime] connecting to'));
const lastIndex = (lines, prefix) => lines.findLastIndex((l) => l.startsWith(prefix));
/** Open after the latest connect: the feed is live again. */
const isLive = (lines) => {
  const c = lastIndex(lines, '[realtime] connecting to');
  return c >= 0 && lastIndex(lines, '[realtime] connected') > c;
};

const waitFor = (check, what, timeout = 10000) => poll(check, { timeout, interval: 50, what });

/**
 * The feed applies its frames just before the page's next animation frame (or after a short timer),
 * both the fake clock's: on a paused clock the notification comes only as the clock moves.
 */
const notifiedOnPausedClock = (page, body) =>
  waitFor(
    async () => {
      await page.clock.runFor(100);
      return page.evaluate((b) => window.__notes.some((n) => n.body === b), body);
    },
    `the notification «${body}»`,
    30_000,
  );

const storedToken = (page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem('zorvant_session') ?? 'null')?.accessToken);

/**
 * The start's refresh has brought a new token pair and the feed is live on it alone. The start sends
 * its refresh before the feed opens, so the feed usually opens once, on the new token; a slow refresh
 * opens it on the old one first and then moves it.
 */
async function feedOnRefreshedToken(page, lines, session) {
  await waitFor(async () => {
    if (!isLive(lines)) return false;
    const stored = await storedToken(page);
    return stored !== session.accessToken && (await onlyOneSocketOn(stored));
  }, 'the feed on the refreshed token');
  return storedToken(page);
}

const WAIT = { timeout: 10000 };
const rowsWith = (page, text) => page.locator('.message-row .message-content', { hasText: text });

const post = (email, channelId, content) =>
  suite.service.admin('post-message', { email, channel_id: channelId, content });
/** Only demo holds sockets, one, on that token. */
const onlyOneSocketOn = async (token) => {
  const { counts, tokens } = await suite.service.admin('sockets');
  return JSON.stringify([counts, tokens]) === JSON.stringify([{ [DEMO.email]: 1 }, { [DEMO.email]: [digest(token)] }]);
};

test('a message posted by another user arrives live, and the refresh at start moves the feed to the new token', async () => {
  const { context, page, lines, session } = await openClient({
    zorvant_notification_mode: 'all',
    zorvant_active_server_id: ids.lounge,
  });
  try {
    // The page refreshes its token pair at start; the feed ends up on the new token alone. The
    // page's open and the service's are two ends of one handshake, not one event: a frame published
    // before the service holds the socket reaches nobody.
    const stored = await feedOnRefreshedToken(page, lines, session);
    for (const line of lines) {
      assert.ok(!line.includes(session.accessToken) && !line.includes(stored), `no token in "${line}"`);
    }
    assert.ok(connects(lines).every((l) => l.endsWith('token=***')));

    await post(VERA, ids.offtop, 'Привет из оффтопа');
    await page.waitForFunction(
      (id) => JSON.parse(localStorage.getItem('zorvant_unread_channels') ?? '[]').includes(id),
      ids.offtop,
    );
    await page.waitForFunction(() => window.__notes.length === 1);
    const [note] = await page.evaluate(() => window.__notes);
    assert.deepEqual(note, { title: '#оффтоп', body: 'Привет из оффтопа', tag: `zorvant:${ids.offtop}` });
    assert.ok((await page.evaluate(() => window.__sounds)).every((s) => s.includes('message')));

    await page.click('.server-rail [title="Зорвант Лаунж"]', WAIT);
    await page.click('.channel-select[title="общий"]', WAIT);
    await page.waitForSelector('.message-row', WAIT);
    await post(VERA, ids.general, 'Живое сообщение в открытом канале');
    await rowsWith(page, 'Живое сообщение в открытом канале').waitFor(WAIT);
    assert.equal(await rowsWith(page, 'Живое сообщение в открытом канале').count(), 1);
  } finally {
    await context.close();
  }
});

test('after the service drops the socket the client reconnects after 1,000 ms and goes on receiving', async () => {
  const { context, page, lines, session } = await openClient(
    { zorvant_notification_mode: 'all', zorvant_active_server_id: ids.lounge },
    { clock: true },
  );
  try {
    await feedOnRefreshedToken(page, lines, session);
    // From here the page's timers only move when the test moves them.
    await page.clock.pauseAt(Date.now() + 5_000);
    for (let round = 0; round < 2; round += 1) {
      const before = connects(lines).length;
      assert.equal((await suite.service.admin('drop-sockets', { email: DEMO.email })).dropped, 1);
      await waitFor(
        () => lastIndex(lines, '[realtime] closed') > lastIndex(lines, '[realtime] connected'),
        'the close',
      );
      await page.clock.runFor(999);
      await sleep(200);
      assert.equal(connects(lines).length, before, 'no reconnect before 1,000 ms');
      await page.clock.runFor(1);
      await waitFor(() => connects(lines).length === before + 1 && isLive(lines), 'the reconnect');
      // The socket stays up for 3 s: the feed counts as back, and the next drop waits 1,000 ms again.
      await page.clock.runFor(3_000);
    }
    await post(VERA, ids.news, 'После обрыва');
    await notifiedOnPausedClock(page, 'После обрыва');
  } finally {
    await context.close();
  }
});

test('while the feed is refused the retries wait 1, 2, 4, 8, 15 and 15 seconds; the next open receives again', async () => {
  let refusing = false;
  const { context, page, lines, session } = await openClient(
    { zorvant_notification_mode: 'all', zorvant_active_server_id: ids.lounge },
    {
      clock: true,
      // A refused attempt closes before it opens, as a failed handshake does.
      routeFeed: async (ws) => {
        if (refusing) await ws.close({ code: 4000, reason: 'refused' });
        else ws.connectToServer();
      },
    },
  );
  const closes = () => lines.filter((l) => l.startsWith('[realtime] closed')).length;
  try {
    await feedOnRefreshedToken(page, lines, session);
    await page.clock.pauseAt(Date.now() + 5_000);
    refusing = true;
    const closedBefore = closes();
    assert.equal((await suite.service.admin('drop-sockets', { email: DEMO.email })).dropped, 1);
    await waitFor(() => closes() === closedBefore + 1, 'the close of the dropped socket');
    for (const [attempt, delay] of [1_000, 2_000, 4_000, 8_000, 15_000, 15_000, 15_000].entries()) {
      const before = connects(lines).length;
      await page.clock.runFor(delay - 1);
      await sleep(200);
      assert.equal(connects(lines).length, before, `attempt ${attempt + 1} not before ${delay} ms`);
      if (attempt === 6) refusing = false;
      const closed = closes();
      await page.clock.runFor(1);
      await waitFor(() => connects(lines).length === before + 1, `attempt ${attempt + 1} at ${delay} ms`);
      if (refusing) await waitFor(() => closes() === closed + 1, `the refusal of attempt ${attempt + 1}`);
    }
    await waitFor(() => isLive(lines), 'the feed open again');
    // The page's socket goes through the route: its open and the service's are not one event.
    const token = await page.evaluate(() => JSON.parse(localStorage.getItem('zorvant_session')).accessToken);
    await waitFor(() => onlyOneSocketOn(token), 'the one socket open again');
    await post(VERA, ids.news, 'После отказов');
    await notifiedOnPausedClock(page, 'После отказов');
  } finally {
    await context.close();
  }
});

test('a token refresh in the middle of a session moves the feed to the new token', async () => {
  const { context, page, lines, session } = await openClient({
    zorvant_notification_mode: 'all',
    zorvant_active_server_id: ids.lounge,
  });
  try {
    await feedOnRefreshedToken(page, lines, session);
    // Let the start-up loads finish, so that the one call below is what meets the expired token.
    await page.waitForLoadState('networkidle');
    const first = await storedToken(page);
    // An expired token opens a socket that the service closes at once, so a feed left on it would not stay live.
    await suite.service.admin('expire-tokens', { email: DEMO.email });
    const before = connects(lines).length;
    // The frame makes the client reload mention counts; their 401 runs the refresh.
    await post(VERA, ids.offtop, 'до обновления');
    await waitFor(async () => (await storedToken(page)) !== first, 'the refreshed pair');
    const second = await storedToken(page);
    await waitFor(() => connects(lines).length > before && isLive(lines), 'the feed on the new token');
    await suite.service.feedOpenOn(DEMO.email, second);
    // A socket on the expired token would be closed with 4001 at once and retried a second later:
    // the live message below takes longer than that close, and the connects stay as they are now.
    const settled = connects(lines).length;
    await post(VERA, ids.news, 'после обновления');
    await page.waitForFunction(() => window.__notes.some((n) => n.body === 'после обновления'));
    assert.equal(connects(lines).length, settled, lines.join('\n'));
    assert.ok(isLive(lines));
    assert.ok(!lines.some((l) => l.startsWith('[realtime] closed') && l.includes('4001')), lines.join('\n'));
    assert.equal(await storedToken(page), second);
    // The one open socket is on the new token: the old one was closed, not left behind.
    const { counts, tokens } = await suite.service.admin('sockets');
    assert.deepEqual([counts[DEMO.email], tokens[DEMO.email]], [1, [digest(second)]]);
    for (const line of lines) {
      for (const token of [session.accessToken, first, second])
        assert.ok(!line.includes(token), `no token in "${line}"`);
    }
  } finally {
    await context.close();
  }
});

test('an idle page reports idle after ten minutes and online again at the next input', async () => {
  const { context, page, lines, presence } = await openClient({}, { clock: true });
  try {
    await waitFor(() => isLive(lines) && presence.length > 0, 'the first presence update');
    await page.clock.pauseAt(Date.now() + 1_000);
    assert.equal(presence.at(-1).status, 'online');
    await page.clock.runFor(590_000);
    assert.notEqual(presence.at(-1).status, 'idle');
    await page.clock.runFor(40_000);
    await waitFor(() => presence.at(-1).status === 'idle', 'the idle update');
    assert.deepEqual(presence.at(-1), { activity_name: null, streaming: false, status: 'idle' });
    await page.mouse.move(200, 200);
    await page.mouse.move(240, 260);
    await waitFor(() => presence.at(-1).status === 'online', 'the online update');
  } finally {
    await context.close();
  }
});

test('a muted channel stays silent; a mention in an only-mentions server sounds and notifies', async () => {
  const { context, page, lines, session } = await openClient({
    zorvant_notification_mode: 'all',
    zorvant_active_server_id: ids.lounge,
    zorvant_server_notification_overrides: JSON.stringify({ [ids.lounge]: 'mentions' }),
    zorvant_mutes: JSON.stringify({ [ids.offtop]: 0 }),
  });
  try {
    await feedOnRefreshedToken(page, lines, session);
    await post(VERA, ids.offtop, '@demo в заглушённом канале');
    await post(VERA, ids.news, 'просто новость без упоминания');
    await post(LEV, ids.news, '@demo посмотри новости');
    await page.waitForFunction(() => window.__notes.length >= 1);
    await page.waitForFunction(
      (id) => JSON.parse(localStorage.getItem('zorvant_unread_channels') ?? '[]').includes(id),
      ids.offtop,
    );
    const { notes, sounds } = await page.evaluate(() => ({ notes: window.__notes, sounds: window.__sounds }));
    assert.deepEqual(notes, [{ title: '#новости', body: '@demo посмотри новости', tag: `zorvant:${ids.news}` }]);
    assert.equal(sounds.length, 1);
    assert.match(sounds[0], /mention/);
  } finally {
    await context.close();
  }
});
