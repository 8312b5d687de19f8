// Odd records from the service, each fed into the real page in Chromium as a feed frame and as a
// REST answer: the view stays mounted and working, no view falls back to its error line and the page
// throws nothing. Run after `npx vite build`.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webSuite } from './lib/suite.mjs';
import { DEMO, LOUNGE, VERA, WAIT, openChannel, signInTo } from '../tools/harness/signin.mjs';
import { assertNoPageErrors, field, rowsWith } from './lib/chat.mjs';

const PROFILE_LOAD_FAILED = 'Не удалось загрузить профиль';

let ids;
const suite = webSuite({
  setUp: async ({ service }) => {
    const state = await service.admin('state');
    const lounge = state.servers.find((s) => s.name === LOUNGE);
    const channel = (name) => lounge.channels.find((c) => c.name === name).id;
    const user = (email) => state.users.find((u) => u.email === email);
    ids = { lounge: lounge.id, general: channel('общий'), vera: user(VERA.email).id };
  },
});

const post = (content) => suite.service.admin('post-message', { email: VERA.email, channel_id: ids.general, content });
const push = (body) => suite.service.admin('push-frame', { email: DEMO.email, ...body });
const nested = (depth) => '['.repeat(depth) + ']'.repeat(depth);

/** No view fell back to its error line, and the page threw nothing. */
async function assertWhole(side, what) {
  assert.equal(await side.page.locator('.view-error').count(), 0, `${what}: a view failed`);
  assert.equal(await side.page.locator('.app-shell').count(), 1, `${what}: the window is gone`);
  assertNoPageErrors(side);
}

/** Waits until the service holds the page's feed socket on the page's current access token. */
async function feedLive(page) {
  const end = Date.now() + 20_000;
  for (;;) {
    const session = await page.evaluate(() => JSON.parse(localStorage.getItem('zorvant_session') ?? 'null'));
    try {
      if (session) return await suite.service.feedOpenOn(DEMO.email, session.accessToken, { timeout: 500 });
    } catch {
      // the token may move on meanwhile (a refresh): read it again
    }
    if (Date.now() > end) throw new Error('the feed did not open');
  }
}

/** The feed still applies frames and the open channel still draws them. */
async function stillLive(side, what) {
  await feedLive(side.page);
  const marker = `жив после: ${what}`;
  await post(marker);
  await rowsWith(side.page, marker).waitFor(WAIT);
}

test('odd feed frames are dropped or kept as far as they fit; the window stays whole and live', async () => {
  const demo = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
  try {
    await feedLive(demo.page);
    const { id: existing } = await post('исходное сообщение');
    await rowsWith(demo.page, 'исходное сообщение').waitFor(WAIT);
    let n = 0;
    const message = (over) => ({
      id: `odd-${++n}`,
      channel_id: ids.general,
      author_id: ids.vera,
      content: `странный ${n}`,
      created_at: new Date().toISOString(),
      attachments: [],
      ...over,
    });
    const create = (over) => ({ frame: { op: 'message.create', d: { message: message(over) } } });
    const cases = [
      [
        'a message with only its ids',
        { frame: { op: 'message.create', d: { message: { id: 'bare', channel_id: ids.general } } } },
      ],
      ['a message whose text is a number', create({ content: 42 })],
      ['a message whose text is null', create({ content: null })],
      [
        'a message whose text is arrays 5,000 deep',
        {
          text: `{"op":"message.create","d":{"message":{"id":"deep","channel_id":"${ids.general}","author_id":"${ids.vera}","created_at":"${new Date().toISOString()}","content":${nested(5000)}}}}`,
        },
      ],
      ['a message without its author', create({ author_id: undefined })],
      [
        'an update without its text',
        { frame: { op: 'message.update', d: { message: { id: existing, channel_id: ids.general } } } },
      ],
      [
        'an update whose text is null',
        { frame: { op: 'message.update', d: { message: message({ id: existing, content: null }) } } },
      ],
      ['a deletion without its message', { frame: { op: 'message.delete', d: {} } }],
      ['a pin of nothing', { frame: { op: 'message.pin', d: { pinned_message: 7 } } }],
      ['a friend request without its user', { frame: { op: 'friend.request', d: {} } }],
      ['a presence of a numbered user', { frame: { op: 'presence.update', d: { user_id: 5, status: ['online'] } } }],
      ['typing of nobody', { frame: { op: 'typing.start', d: { channel_id: ids.general, user_id: null } } }],
      [
        'a conversation message without its conversation',
        { frame: { op: 'dm.message.create', d: { message: message({}) } } },
      ],
      ['a frame that is no JSON', { text: 'не json {' }],
      ['a frame that is a list', { frame: [1, 2, 3] }],
      ['a frame whose op is a number', { frame: { op: 5, d: {} } }],
      ['a frame whose data is null', { frame: { op: 'message.create', d: null } }],
      ['an unknown op', { frame: { op: 'something.new', d: { anything: [1, { two: 2 }] } } }],
    ];
    for (const [what, body] of cases) {
      await push(body);
      await stillLive(demo, what);
      await assertWhole(demo, what);
    }
    // None of the dropped records drew a row; the one that was there keeps its text.
    for (const text of ['странный 1', 'странный 2', 'странный 3', 'странный 5'])
      assert.equal(await rowsWith(demo.page, text).count(), 0, text);
    assert.equal(await rowsWith(demo.page, 'исходное сообщение').count(), 1);
    assert.equal(await demo.page.locator('.notice', { hasText: 'хочет добавить вас в друзья' }).count(), 0);

    // A record whose extra parts do not fit keeps its good ones: an attachment of nothing is dropped.
    await push(create({ content: 'вложение без полей', attachments: [{}], updated_at: 5 }));
    await rowsWith(demo.page, 'вложение без полей').waitFor(WAIT);
    // A message for a channel that exists nowhere leaves no unread mark.
    await push(create({ channel_id: 'nowhere', content: 'в никуда' }));
    await stillLive(demo, 'a message for a channel nobody knows');
    const unread = await demo.page.evaluate(() => localStorage.getItem('zorvant_unread_channels') ?? '[]');
    assert.ok(!unread.includes('nowhere'), unread);

    // A one-megabyte name: the notice is one line, cut with an ellipsis, and the page goes on at once.
    await push({
      frame: { op: 'friend.request', d: { from_username: 'Я'.repeat(1_000_000), from_discriminator: '0001' } },
    });
    const noticeLine = demo.page.locator('.notice', { hasText: 'хочет добавить вас в друзья' });
    await noticeLine.waitFor(WAIT);
    const shown = await noticeLine.evaluate((el) => ({
      text: el.textContent,
      height: el.getBoundingClientRect().height,
    }));
    assert.ok(shown.text.length < 200, `${shown.text.length} characters`);
    assert.ok(shown.text.includes('…'), shown.text);
    assert.ok(shown.height < 80, `${shown.height} px`);
    await stillLive(demo, 'a one-megabyte name');

    await field(demo.page).fill('после всех кадров');
    await field(demo.page).press('Enter');
    await rowsWith(demo.page, 'после всех кадров').waitFor(WAIT);
    await assertWhole(demo, 'the end');
  } finally {
    await demo.context.close();
  }
});

test('odd REST answers at the start: lists keep their good entries, an unusable user or server list fails the load with its retry', async () => {
  const demo = await signInTo(suite.browser, suite.web.url, DEMO, 'общий');
  const server = `/servers/${ids.lounge}`;
  const channel = `/channels/${ids.general}`;
  // [what, path, body, what the start ends in]
  const cases = [
    ['the server list as null', '/servers', null, 'load failure'],
    ['the server list as a text', '/servers', 'строка', 'load failure'],
    ['the server list as an object', '/servers', {}, 'load failure'],
    ['the server list of an empty record', '/servers', [{}], 'load failure'],
    ['the user as an empty record', '/users/@me', {}, 'load failure'],
    ['the user as null', '/users/@me', null, 'load failure'],
    ['the channels as null', `${server}/channels`, null, 'shell'],
    ['the channels of an empty record', `${server}/channels`, [{}], 'shell'],
    ['the members as null', `${server}/members`, null, 'live'],
    ['the members of an empty record', `${server}/members`, [{}], 'live'],
    ['the roles as null', `${server}/roles`, null, 'live'],
    ['the roles of an empty record', `${server}/roles`, [{}], 'live'],
    ['the messages of an empty record', `${channel}/messages`, [{}], 'live'],
    ['the messages as a text', `${channel}/messages`, 'строка', 'live'],
    ['the pins as null', `${channel}/pins`, null, 'live'],
    ['the friends as null', '/users/@me/friends', null, 'live'],
    ['the friend requests as a text', '/users/@me/friend-requests', 'строка', 'live'],
    ['the conversations as null', '/users/@me/dms', null, 'live'],
    ['the mention counts as a text', '/users/@me/mentions', 'строка', 'live'],
    ['the mention counts of odd entries', '/users/@me/mentions', [{ channel_id: 5, count: 'x' }, null], 'live'],
  ];
  try {
    for (const [what, path, body, ends] of cases) {
      await suite.service.admin('answer', { method: 'GET', path, body, times: -1 });
      await demo.page.reload();
      if (ends === 'load failure') {
        const panel = demo.page.locator('.welcome-panel.is-loading');
        await panel.locator('p', { hasText: PROFILE_LOAD_FAILED }).waitFor(WAIT);
        await suite.service.admin('clear-faults', {});
        await panel.locator('button', { hasText: 'Повторить' }).click();
        await demo.page.locator('.app-shell').waitFor(WAIT);
      } else {
        await demo.page.locator('.app-shell').waitFor(WAIT);
        // The rest of the window works: the zones switch.
        await demo.page.click('.server-rail [title="Домой"]', WAIT);
        await demo.page.waitForSelector('.app-shell[data-zone="home"]', WAIT);
        await demo.page.click(`.server-rail [title="${LOUNGE}"]`, WAIT);
        await demo.page.waitForSelector('.app-shell[data-zone="server"]', WAIT);
        if (ends === 'live') {
          await openChannel(demo.page, 'общий').catch(() => undefined);
          await stillLive(demo, what);
        }
        await suite.service.admin('clear-faults', {});
      }
      await assertWhole(demo, what);
    }
    // Once the answers are right again, a reload is the whole view.
    await demo.page.reload();
    await demo.page.click(`.server-rail [title="${LOUNGE}"]`, WAIT);
    await openChannel(demo.page, 'общий');
    await stillLive(demo, 'the answers mended');
    await assertWhole(demo, 'the end');
  } finally {
    await suite.service.admin('clear-faults', {});
    await demo.context.close();
  }
});
