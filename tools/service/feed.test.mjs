import assert from 'node:assert/strict';
import {
  after,
  afterEach,
  before,
  describe,
  feedCloseCode,
  openFeed,
  SEED_ACCOUNTS,
  startTestService,
  test,
} from './testkit.mjs';
import { CLOSE_SESSION_ENDED, CLOSE_UNAUTHORIZED } from './feed.mjs';
import { digest } from './util.mjs';

let svc;
let seed;
let pairs;
const feeds = [];

before(async () => {
  svc = await startTestService();
  seed = svc.seeded;
  pairs = {};
  for (const who of ['demo', 'vera', 'lev', 'oleg', 'mila']) pairs[who] = await svc.login(who);
});
afterEach(async () => {
  // Every test starts with no sockets open, so first-socket and last-socket frames are its own.
  for (const f of feeds.splice(0)) if (!f.isClosed) await f.close();
});
after(() => svc.close());

const feed = async (who) => {
  const f = await openFeed(svc.url, pairs[who].access_token);
  feeds.push(f);
  return f;
};
const post = (who, channel, content) =>
  svc
    .api('POST', `/channels/${channel}/messages`, { token: pairs[who].access_token, body: { content } })
    .then((r) => r.json);

test('an invalid or expired token is refused with the unauthorised close code', async () => {
  assert.equal(await feedCloseCode(svc.url, 'not-a-token'), CLOSE_UNAUTHORIZED);
  const stale = await svc.login('arina');
  await svc.admin('expire-tokens', { email: SEED_ACCOUNTS.arina.email });
  assert.equal(await feedCloseCode(svc.url, stale.access_token), CLOSE_UNAUTHORIZED);
});

describe('message frames', () => {
  test('message.create reaches the channel’s readers and the sender, not outsiders', async () => {
    const [demo, vera, oleg, lev] = await Promise.all(['demo', 'vera', 'oleg', 'lev'].map(feed));
    const lounge = await post('demo', seed.channels.general.id, 'Всем привет из теста');
    const secret = await post('vera', seed.channels.modroom.id, 'Только для модераторов');
    const games = await post('demo', seed.channels.gamesGeneral.id, 'А это в Игровой');

    assert.equal(
      (await vera.next('message.create', (d) => d.message.id === lounge.id)).d.message.content,
      'Всем привет из теста',
    );
    await demo.next('message.create', (d) => d.message.id === lounge.id);
    await vera.next('message.create', (d) => d.message.id === secret.id);

    // Frames go out in order, so once the later frame has arrived the earlier one would have too.
    await oleg.next('message.create', (d) => d.message.id === games.id);
    assert.equal(
      oleg.frames.some((f) => f.d.message?.id === lounge.id),
      false,
      'a non-member gets nothing of the server',
    );
    await lev.next('message.create', (d) => d.message.id === lounge.id);
    await post('demo', seed.channels.general.id, 'метка');
    await lev.next('message.create', (d) => d.message.content === 'метка');
    assert.equal(
      lev.frames.some((f) => f.d.message?.id === secret.id),
      false,
      'a private channel stays private',
    );
  });

  test('edits, deletions, pins and typing are pushed too', async () => {
    const [demo, vera] = await Promise.all(['demo', 'vera'].map(feed));
    const m = await post('demo', seed.channels.offtop.id, 'исходный текст');
    await svc.api('PATCH', `/messages/${m.id}`, { token: pairs.demo.access_token, body: { content: 'новый текст' } });
    assert.equal((await vera.next('message.update', (d) => d.message.id === m.id)).d.message.content, 'новый текст');

    await svc.api('PUT', `/channels/${seed.channels.offtop.id}/messages/${m.id}/pin`, {
      token: pairs.vera.access_token,
    });
    assert.equal(
      (await demo.next('message.pin', (d) => d.pinned_message.message_id === m.id)).d.pinned_message.channel_id,
      seed.channels.offtop.id,
    );
    await svc.api('DELETE', `/channels/${seed.channels.offtop.id}/messages/${m.id}/pin`, {
      token: pairs.vera.access_token,
    });
    await demo.next('message.unpin', (d) => d.message_id === m.id && d.channel_id === seed.channels.offtop.id);

    await svc.api('DELETE', `/messages/${m.id}`, { token: pairs.demo.access_token });
    assert.equal(
      (await vera.next('message.delete', (d) => d.message.id === m.id)).d.message.channel_id,
      seed.channels.offtop.id,
    );

    await svc.api('POST', `/channels/${seed.channels.offtop.id}/typing`, { token: pairs.vera.access_token });
    const typing = await demo.next('typing.start');
    assert.deepEqual(typing.d, { channel_id: seed.channels.offtop.id, user_id: seed.users.vera.id, username: 'Вера' });
    await post('demo', seed.channels.offtop.id, 'метка');
    await vera.next('message.create', (d) => d.message.content === 'метка');
    assert.equal(
      vera.frames.some((f) => f.op === 'typing.start'),
      false,
      'nobody is told about their own typing',
    );
  });

  test('the admin route posts as a user and the post goes out like any other', async () => {
    const demo = await feed('demo');
    const r = await svc.admin('post-message', {
      email: SEED_ACCOUNTS.vera.email,
      channel_id: seed.channels.general.id,
      content: 'Через админку',
    });
    assert.equal(r.status, 200);
    assert.equal(
      (await demo.next('message.create', (d) => d.message.id === r.json.id)).d.message.author_id,
      seed.users.vera.id,
    );
  });
});

describe('people frames', () => {
  test('friend.request goes to the recipient; presence reaches friends', async () => {
    const mila = await feed('mila');
    const lev = await feed('lev');
    const r = await svc.api('POST', '/users/@me/friend-requests', {
      token: pairs.lev.access_token,
      body: { email: SEED_ACCOUNTS.mila.email },
    });
    assert.equal(r.status, 200);
    const frame = await mila.next('friend.request');
    assert.equal(frame.d.from_username, 'Лев');
    assert.equal(frame.d.from_discriminator, seed.users.lev.discriminator);

    await svc.api('POST', '/users/@me/presence', {
      token: pairs.mila.access_token,
      body: { status: 'dnd', activity_name: 'Terraria', streaming: false },
    });
    const p = await mila.next('presence.update', (d) => d.user_id === seed.users.mila.id);
    assert.deepEqual(p.d, { user_id: seed.users.mila.id, activity_name: 'Terraria', streaming: false, status: 'dnd' });
    await lev.next('presence.update', (d) => d.user_id === seed.users.mila.id);
  });

  test('presence.online when a friend’s first socket opens and the last one closes', async () => {
    // Тимур opens a feed in no other test, so this socket is surely his first.
    const vera = await feed('vera');
    const timur = await openFeed(svc.url, (await svc.login('timur')).access_token);
    await vera.next('presence.online', (d) => d.user_id === seed.users.timur.id && d.online === true);
    await timur.close();
    await vera.next('presence.online', (d) => d.user_id === seed.users.timur.id && d.online === false);
  });

  test('server.verified and user.verified reach the members', async () => {
    const lev = await feed('lev');
    await svc.admin('verify', { server_id: seed.servers.lounge.id, verified: false });
    assert.deepEqual((await lev.next('server.verified')).d, { server_id: seed.servers.lounge.id, verified: false });
    await svc.admin('verify', { email: SEED_ACCOUNTS.mila.email, verified: true });
    assert.equal((await lev.next('user.verified')).d.user_id, seed.users.mila.id);
  });
});

describe('conversation frames', () => {
  const dmOf = async (who) => (await svc.api('GET', '/users/@me/dms', { token: pairs[who].access_token })).json[0];
  const sendDm = (who, dm, body) =>
    svc.api('POST', `/users/@me/dms/${dm.id}/messages`, { token: pairs[who].access_token, body });

  test('a conversation message reaches its members, the author too, once per nonce', async () => {
    const [demo, vera, lev] = await Promise.all(['demo', 'vera', 'lev'].map(feed));
    const dm = await dmOf('demo');
    const body = { content: 'Созвон в семь?', client_nonce: 'n-1' };
    const sent = (await sendDm('demo', dm, body)).json;
    for (const side of [demo, vera]) {
      const frame = await side.next('dm.message.create', (d) => d.message.id === sent.id);
      assert.deepEqual(frame.d.message, sent);
      assert.equal(frame.d.message.conversation_id, dm.id);
    }
    assert.equal((await sendDm('demo', dm, body)).json.id, sent.id, 'a repeated nonce returns the first message');
    // The feed is ordered: once Вера has the next message, a second frame for the repeat would be there.
    const next = (await sendDm('vera', dm, { content: 'Да', client_nonce: 'n-2' })).json;
    await vera.next('dm.message.create', (d) => d.message.id === next.id);
    assert.equal(vera.frames.filter((f) => f.d.message?.id === sent.id).length, 1);
    assert.equal(
      lev.frames.some((f) => f.op === 'dm.message.create'),
      false,
    );
  });

  test('a conversation message takes up to 4,000 characters', async () => {
    const dm = await dmOf('demo');
    assert.equal((await sendDm('demo', dm, { content: 'я'.repeat(4000) })).status, 200);
    assert.equal((await sendDm('demo', dm, { content: 'я'.repeat(4001) })).status, 400);
  });

  test('accepting a request tells each new friend that the other is online (Лев idle counts)', async () => {
    const [oleg, lev] = await Promise.all(['oleg', 'lev'].map(feed));
    // Олег's client has not reported a status yet; a friend with the status offline is not shown online.
    await svc.api('POST', '/users/@me/presence', { token: pairs.oleg.access_token, body: { status: 'online' } });
    const r = await svc.api('POST', '/users/@me/friend-requests', {
      token: pairs.oleg.access_token,
      body: { username: `Лев#${seed.users.lev.discriminator}` },
    });
    await svc.api('POST', `/users/@me/friend-requests/${r.json.id}/accept`, { token: pairs.lev.access_token });
    await oleg.next('presence.online', (d) => d.user_id === seed.users.lev.id && d.online === true);
    await lev.next('presence.online', (d) => d.user_id === seed.users.oleg.id && d.online === true);
  });
});

describe('socket control', () => {
  test('the admin route counts and drops sockets; logout closes that session’s socket', async () => {
    // Арина's only other socket was refused outright, so the count is this test's alone.
    const pair = await svc.login('arina');
    const email = SEED_ACCOUNTS.arina.email;
    const first = await openFeed(svc.url, pair.access_token);
    const open = (await svc.admin('sockets')).json;
    assert.equal(open.counts[email], 1);
    // The socket's token shows as its digest only.
    assert.deepEqual(open.tokens[email], [digest(pair.access_token)]);
    assert.ok(!JSON.stringify(open).includes(pair.access_token));
    assert.equal((await svc.admin('drop-sockets', { email })).json.dropped, 1);
    await first.closed();
    assert.equal((await svc.admin('sockets')).json.counts[email], undefined);

    const again = await openFeed(svc.url, pair.access_token);
    await svc.api('POST', '/auth/logout', { body: { refresh_token: pair.refresh_token } });
    assert.equal(await again.closed(), CLOSE_SESSION_ENDED);
  });
});
