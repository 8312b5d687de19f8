import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { after, before, describe, openFeed, SEED_ACCOUNTS, startTestService, test } from './testkit.mjs';

let svc;

before(async () => {
  svc = await startTestService();
});
after(() => svc.close());

describe('CORS', () => {
  test('preflight is answered for the app origin and loopback origins only', async () => {
    const cases = [
      ['app://localhost', true],
      ['http://127.0.0.1:5173', true],
      ['http://localhost:4173', true],
      ['http://[::1]:8080', true],
      ['https://evil.example', false],
      ['http://127.0.0.1.evil.example', false],
      ['app://localhost.evil', false],
    ];
    for (const [origin, allowed] of cases) {
      const r = await svc.call('OPTIONS', '/api/v1/servers', {
        headers: {
          Origin: origin,
          'Access-Control-Request-Method': 'GET',
          'Access-Control-Request-Headers': 'authorization,content-type',
        },
      });
      assert.equal(r.status, 204, origin);
      assert.equal(r.headers.get('access-control-allow-origin'), allowed ? origin : null, origin);
      if (allowed) {
        assert.match(r.headers.get('access-control-allow-headers'), /Authorization/);
        assert.match(r.headers.get('access-control-allow-headers'), /Content-Type/);
        assert.match(r.headers.get('access-control-allow-methods'), /PATCH/);
      }
    }
  });

  test('ordinary answers and errors carry the header too', async () => {
    const r = await svc.api('GET', '/servers', { headers: { Origin: 'app://localhost' } });
    assert.equal(r.status, 401);
    assert.equal(r.headers.get('access-control-allow-origin'), 'app://localhost');
  });
});

describe('failures and delays on request', () => {
  test('a failure rule answers its status and message the given number of times', async () => {
    await svc.admin('fail', {
      method: 'GET',
      path: '/client/bootstrap',
      status: 503,
      message: 'Сервис на обслуживании',
      times: 2,
    });
    for (let i = 0; i < 2; i++) {
      const r = await svc.api('GET', '/client/bootstrap');
      assert.equal(r.status, 503);
      assert.deepEqual(r.json, { error: { message: 'Сервис на обслуживании' } });
    }
    assert.equal((await svc.api('GET', '/client/bootstrap')).status, 200);
  });

  test('rules match by regular expression and method; a null message gives no body', async () => {
    const { access_token } = await svc.login('demo');
    await svc.admin('fail', { method: 'POST', path: '^/channels/[^/]+/messages$', status: 500, message: null });
    const get = await svc.api('GET', `/channels/${svc.seeded.channels.general.id}/messages?limit=1`, {
      token: access_token,
    });
    assert.equal(get.status, 200, 'another method is not affected');
    const post = await svc.api('POST', `/channels/${svc.seeded.channels.general.id}/messages`, {
      token: access_token,
      body: { content: 'x' },
    });
    assert.equal(post.status, 500);
    assert.equal(post.text, '');
    assert.equal((await svc.admin('faults')).json.faults.length, 0);
  });

  test('a delay rule holds the call and is then used up; -1 keeps a rule until cleared', async () => {
    await svc.admin('delay', { path: '/api/v1/client/bootstrap', ms: 20 });
    assert.equal((await svc.admin('faults')).json.delays.length, 1);
    assert.equal((await svc.api('GET', '/client/bootstrap')).status, 200);
    assert.equal((await svc.admin('faults')).json.delays.length, 0);

    await svc.admin('fail', { path: '/games/lookup', status: 502, times: -1 });
    for (let i = 0; i < 3; i++) assert.equal((await svc.api('GET', '/games/lookup?name=Dota%202')).status, 502);
    await svc.admin('clear-faults', {});
    assert.equal((await svc.api('GET', '/games/lookup?name=Dota%202')).status, 200);
  });

  test('a lost answer: the call is carried out (stored, pushed), the connection closes without an answer', async () => {
    const { access_token } = await svc.login('demo');
    const channel = svc.seeded.channels.general.id;
    await svc.admin('lose-answer', { method: 'POST', path: '^/channels/[^/]+/messages$' });
    assert.equal((await svc.admin('faults')).json.losses.length, 1);
    const body = { content: 'потерянный ответ', client_nonce: 'n-lost' };
    await assert.rejects(svc.api('POST', `/channels/${channel}/messages`, { token: access_token, body }));
    const newest = await svc.api('GET', `/channels/${channel}/messages?limit=1`, { token: access_token });
    assert.equal(newest.json[0].content, 'потерянный ответ');
    // The same nonce again gives back the stored message instead of a second one.
    const again = await svc.api('POST', `/channels/${channel}/messages`, { token: access_token, body });
    assert.equal(again.json.id, newest.json[0].id);
  });

  test('an answer lost before the call reaches the routes leaves nothing behind', async () => {
    const { access_token } = await svc.login('demo');
    const channel = svc.seeded.channels.general.id;
    const before = await svc.api('GET', `/channels/${channel}/messages?limit=1`, { token: access_token });
    await svc.admin('lose-answer', { method: 'POST', path: `/channels/${channel}/messages`, when: 'before' });
    await assert.rejects(
      svc.api('POST', `/channels/${channel}/messages`, { token: access_token, body: { content: 'не дошло' } }),
    );
    const after = await svc.api('GET', `/channels/${channel}/messages?limit=1`, { token: access_token });
    assert.equal(after.json[0].id, before.json[0].id);
    assert.equal((await svc.admin('faults')).json.losses.length, 0);
  });

  test('an answer rule gives the matching calls a chosen status and body instead of the route', async () => {
    const { access_token } = await svc.login('demo');
    await svc.admin('answer', { method: 'GET', path: '/servers', body: null, times: 2 });
    await svc.admin('answer', { path: '/users/@me', status: 200, text: '{"id":' });
    assert.equal((await svc.admin('faults')).json.answers.length, 2);
    const servers = await svc.api('GET', '/servers', { token: access_token });
    assert.deepEqual([servers.status, servers.text], [200, 'null']);
    // Without a token too: the answer stands in for the whole route.
    assert.equal((await svc.api('GET', '/servers')).text, 'null');
    assert.equal((await svc.api('GET', '/servers', { token: access_token })).json.length > 0, true);
    assert.equal((await svc.api('GET', '/users/@me', { token: access_token })).text, '{"id":');
    assert.equal((await svc.admin('answer', { path: '/x' })).status, 400);
  });

  test('a pushed frame reaches the user’s open feed as it is, JSON or not', async () => {
    const { access_token } = await svc.login('demo');
    const ws = new WebSocket(`${svc.url.replace(/^http/, 'ws')}/ws?token=${encodeURIComponent(access_token)}`);
    const received = [];
    ws.on('message', (data) => received.push(String(data)));
    await new Promise((resolve, reject) => {
      ws.once('open', resolve);
      ws.once('error', reject);
    });
    const big = 'a'.repeat(1_500_000);
    const sends = [
      await svc.admin('push-frame', {
        email: SEED_ACCOUNTS.demo.email,
        frame: { op: 'message.create', d: { message: 1 } },
      }),
      await svc.admin('push-frame', { email: SEED_ACCOUNTS.demo.email, text: 'not json' }),
      await svc.admin('push-frame', { email: SEED_ACCOUNTS.vera.email, text: 'for someone else' }),
      await svc.admin('push-frame', { frame: { op: 'friend.request', d: { from_username: big } } }),
    ];
    assert.deepEqual(
      sends.map((r) => r.json.sent),
      [1, 1, 0, 1],
    );
    await new Promise((resolve) => {
      const wait = () => (received.length >= 3 ? resolve() : setTimeout(wait, 10));
      wait();
    });
    ws.close();
    assert.deepEqual(received.slice(0, 2), ['{"op":"message.create","d":{"message":1}}', 'not json']);
    assert.equal(JSON.parse(received[2]).d.from_username.length, big.length);
    assert.equal((await svc.admin('push-frame', {})).status, 400);
  });

  test('malformed rules are refused', async () => {
    for (const body of [{}, { path: '^(' }, { path: '/x', times: 0 }]) {
      assert.equal((await svc.admin('fail', body)).status, 400, JSON.stringify(body));
    }
    assert.equal((await svc.admin('lose-answer', { path: '/x', when: 'later' })).status, 400);
  });

  test('admin calls need a JSON body type, so a plain form post cannot reach them', async () => {
    const r = await svc.call('POST', '/__admin/reset', { raw: '{}', headers: { 'Content-Type': 'text/plain' } });
    assert.equal(r.status, 415);
  });
});

test('reset brings back the seeded world and ends old tokens', async () => {
  const { access_token } = await svc.login('demo');
  await svc.api('POST', '/servers', { token: access_token, body: { name: 'Временный' } });
  assert.equal((await svc.admin('reset', {})).status, 204);
  assert.equal((await svc.api('GET', '/servers', { token: access_token })).status, 401);
  const fresh = (await svc.login('demo')).access_token;
  assert.deepEqual(
    (await svc.api('GET', '/servers', { token: fresh })).json.map((s) => s.name),
    ['Зорвант Лаунж', 'Игровая'],
  );
});

test('the catalogue route replaces the announcements and the ads until the next reset', async () => {
  const seeded = (await svc.api('GET', '/client/bootstrap')).json.announcements;
  assert.equal(seeded.length, 1);
  const announcements = [{ id: 'a1', title: 'Т', body: 'Б', severity: 'warning' }];
  assert.equal((await svc.admin('catalogue', { announcements, ads: [] })).status, 204);
  assert.deepEqual((await svc.api('GET', '/client/bootstrap')).json.announcements, announcements);
  assert.deepEqual((await svc.api('GET', '/site/ads?placement=client_home')).json, []);
  assert.equal((await svc.admin('catalogue', { ads: 'нет' })).status, 400);

  await svc.admin('reset', {});
  assert.deepEqual((await svc.api('GET', '/client/bootstrap')).json.announcements, seeded);
  assert.equal((await svc.api('GET', '/site/ads?placement=client_home')).json.length, 1);
});

describe('update manifest', () => {
  test('the manifest has the agreed form and its version follows the admin route', async () => {
    const first = (await svc.call('GET', '/updates/latest.json')).json;
    assert.deepEqual(Object.keys(first).sort(), ['notes', 'platforms', 'pub_date', 'version']);
    assert.ok(first.platforms['linux-x86_64'].url);

    const pkg = Buffer.from('архив').toString('base64');
    await svc.admin('update', { version: '0.3.0', notes: 'Новое: папки', package_base64: pkg, signature: 'c2ln' });
    const next = (await svc.call('GET', '/updates/latest.json')).json;
    assert.equal(next.version, '0.3.0');
    assert.equal(next.notes, 'Новое: папки');
    assert.equal(next.platforms['linux-x86_64'].signature, 'c2ln');
    const download = await fetch(next.platforms['linux-x86_64'].url);
    assert.equal(Buffer.from(await download.arrayBuffer()).toString(), 'архив');
    assert.equal((await svc.admin('update', { version: 'latest' })).status, 400);
  });

  test('a package too large for a JSON body is published in-process and served byte for byte', async () => {
    const bytes = Buffer.alloc(3 * 1024 * 1024 + 7, 0x5a);
    bytes[12345] = 0;
    const manifest = await svc.publishUpdate({ version: '0.3.1', notes: 'Большой', bytes, signature: 'c2ln' });
    assert.equal((await svc.call('GET', '/updates/latest.json')).json.version, '0.3.1');
    const download = await fetch(manifest.platforms['linux-x86_64'].url);
    assert.equal(download.headers.get('content-length'), String(bytes.length));
    assert.ok(Buffer.from(await download.arrayBuffer()).equals(bytes));
  });

  test('a signing hook given at start signs the package', async () => {
    const signed = await startTestService({
      seed: false,
      signUpdate: (bytes, version) => Buffer.from(`${version}:${bytes.length}`).toString('base64'),
    });
    try {
      const m = (
        await signed.admin('update', { version: '1.0.0', package_base64: Buffer.from('abc').toString('base64') })
      ).json;
      assert.equal(Buffer.from(m.platforms['linux-x86_64'].signature, 'base64').toString(), '1.0.0:3');
    } finally {
      await signed.close();
    }
  });
});

describe('public odds and ends', () => {
  test('game lookup knows a few titles, any letter case, and answers 404 otherwise', async () => {
    const hit = await svc.api('GET', '/games/lookup?name=minecraft');
    assert.equal(hit.json.name, 'Minecraft');
    assert.match(hit.json.cover_url, /^http:\/\/127\.0\.0\.1:\d+\/static\/games\/minecraft\.svg$/);
    assert.equal((await fetch(hit.json.cover_url)).headers.get('content-type'), 'image/svg+xml');
    assert.equal((await svc.api('GET', '/games/lookup?name=Nope')).status, 404);
  });

  test('an upload is kept and served back at its address, never sniffed into a page', async () => {
    const { access_token } = await svc.login('demo');
    const bytes = Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
    const r = await svc.api('POST', '/uploads', {
      token: access_token,
      raw: bytes,
      headers: { 'Content-Type': 'image/png' },
    });
    assert.equal(r.status, 200);
    assert.match(r.json.url, /^\/media\/[\w-]+\/file\.png$/);
    const back = await svc.call('GET', r.json.url);
    assert.equal(back.headers.get('content-type'), 'image/png');
    assert.equal(back.headers.get('x-content-type-options'), 'nosniff');

    assert.equal(
      (await svc.api('POST', '/uploads', { raw: bytes, headers: { 'Content-Type': 'image/png' } })).status,
      401,
    );
    const foreign = await svc.api('POST', `/uploads?server_id=${svc.seeded.servers.books.id}`, {
      token: access_token,
      raw: bytes,
      headers: { 'Content-Type': 'image/png' },
    });
    assert.equal(foreign.status, 404, 'an upload for a server one is not in');
  });

  test('the mailbox answers 404 for an address without mail', async () => {
    assert.equal((await svc.admin(`mail?email=${encodeURIComponent('quiet@zorvant.test')}`)).status, 404);
  });
});

describe('friends and conversations', () => {
  test('the seeded demo has friends, a pending request and a conversation with Вера', async () => {
    const { access_token: token } = await svc.login('demo');
    const friends = (await svc.api('GET', '/users/@me/friends', { token })).json;
    assert.ok(friends.some((f) => f.username === 'Вера'));
    const requests = (await svc.api('GET', '/users/@me/friend-requests', { token })).json;
    assert.equal(requests[0].recipient_id, svc.seeded.users.demo.id);
    const dms = (await svc.api('GET', '/users/@me/dms', { token })).json;
    assert.equal(dms[0].friend_username, 'Вера');
    const msgs = (await svc.api('GET', `/users/@me/dms/${dms[0].id}/messages`, { token })).json;
    assert.ok(msgs.length >= 5);
    assert.ok(msgs[0].created_at > msgs.at(-1).created_at, 'newest first');
  });

  test('request by tag, accept, open a conversation, write; strangers cannot read it', async () => {
    const oleg = (await svc.login('oleg')).access_token;
    const mila = (await svc.login('mila')).access_token;
    const tag = `Мила#${svc.seeded.users.mila.discriminator}`;
    const req = await svc.api('POST', '/users/@me/friend-requests', { token: oleg, body: { username: tag } });
    assert.equal(req.status, 200);
    assert.equal(
      (await svc.api('POST', '/users/@me/friend-requests', { token: oleg, body: { username: tag } })).json.error
        .message,
      'Заявка уже отправлена',
    );
    assert.equal(
      (await svc.api('POST', `/users/@me/friend-requests/${req.json.id}/accept`, { token: oleg })).status,
      404,
      'the sender cannot accept',
    );
    const friends = (await svc.api('POST', `/users/@me/friend-requests/${req.json.id}/accept`, { token: mila })).json;
    assert.ok(friends.some((f) => f.id === svc.seeded.users.oleg.id));

    const dm = (await svc.api('POST', '/users/@me/dms', { token: oleg, body: { friend_id: svc.seeded.users.mila.id } }))
      .json;
    assert.equal(dm.friend_username, 'Мила');
    const sent = await svc.api('POST', `/users/@me/dms/${dm.id}/messages`, {
      token: oleg,
      body: { content: 'Привет!', client_nonce: 'a' },
    });
    assert.equal(sent.json.content, 'Привет!');
    const lev = (await svc.login('lev')).access_token;
    assert.equal((await svc.api('GET', `/users/@me/dms/${dm.id}/messages`, { token: lev })).status, 404);
    assert.equal(
      (await svc.api('POST', '/users/@me/dms', { token: lev, body: { friend_id: svc.seeded.users.oleg.id } })).status,
      403,
    );
  });

  test('friend requests that make no sense are refused', async () => {
    const demo = (await svc.login('demo')).access_token;
    const cases = [
      [{ email: SEED_ACCOUNTS.demo.email }, 400],
      [{ email: SEED_ACCOUNTS.vera.email }, 409],
      [{ email: 'nobody@zorvant.test' }, 404],
      [{ username: 'без-тега' }, 400],
    ];
    for (const [body, status] of cases)
      assert.equal(
        (await svc.api('POST', '/users/@me/friend-requests', { token: demo, body })).status,
        status,
        JSON.stringify(body),
      );
  });
});

test('unknown API paths answer a JSON 404, a known path with another method 405', async () => {
  const r = await svc.api('GET', '/nope');
  assert.equal(r.status, 404);
  assert.equal(typeof r.json.error.message, 'string');
  assert.equal((await svc.api('PUT', '/client/bootstrap')).status, 405);
  assert.equal(
    (await svc.api('POST', '/auth/login', { raw: '{bad', headers: { 'Content-Type': 'application/json' } })).status,
    400,
  );
});

test('the request log never holds a token, a feed address or a ticket key', async () => {
  const lines = [];
  const logged = await startTestService({ quiet: false, logger: (line) => lines.push(line) });
  try {
    const pair = await logged.login('demo');
    const ticket = (
      await logged.api('POST', '/support/tickets', {
        body: { email: 'a@b.ru', name: 'А', category: 'general', subject: 'Тема', message: 'Текст' },
      })
    ).json;
    const key = ticket.ticket.public_token;
    assert.equal((await logged.api('GET', `/support/tickets/${key}`)).status, 200);
    await logged.api('POST', '/auth/refresh', { body: { refresh_token: pair.refresh_token } });
    const feed = await openFeed(logged.url, pair.access_token);
    await feed.close();
    assert.ok(lines.some((l) => l.includes('/support/tickets/***')));
    for (const secret of [pair.access_token, pair.refresh_token, key]) {
      assert.equal(
        lines.some((l) => l.includes(secret)),
        false,
      );
    }
  } finally {
    await logged.close();
  }
});

describe('bulk messages', () => {
  test('writes a dated history by the channel readers, listed newest first like any other', async () => {
    const channel = svc.seeded.channels.lfg;
    const before = svc.state.messages.get(channel.id).length;
    const r = await svc.admin('bulk-messages', { email: 'demo@zorvant.test', channel_id: channel.id, count: 300 });
    assert.equal(r.status, 200);
    assert.deepEqual(r.json, { added: 300 });
    const list = svc.state.messages.get(channel.id);
    assert.equal(list.length, before + 300);
    const added = list.slice(before);
    const times = added.map((m) => Date.parse(m.created_at));
    assert.ok(
      times.every((t, i) => i === 0 || t > times[i - 1]),
      'strictly later one after another',
    );
    assert.ok(times.at(-1) < Date.now());
    const readers = new Set(svc.state.readersOf(channel));
    assert.ok(added.every((m) => readers.has(m.author_id)));
    assert.ok(new Set(added.map((m) => m.author_id)).size > 1);
    const { access_token } = await svc.login('demo');
    const page = await svc.api('GET', `/channels/${channel.id}/messages`, { token: access_token });
    assert.equal(page.json.length, 50);
    assert.equal(page.json[0].id, added.at(-1).id);
  });

  test('with reactions: the same messages, each with reactions of the readers, as the reactions route lists them', async () => {
    const { access_token } = await svc.login('demo');
    const write = async (reactions) => {
      const created = await svc.admin('act', {
        email: 'demo@zorvant.test',
        method: 'POST',
        path: `/servers/${svc.seeded.servers.lounge.id}/channels`,
        body: { name: `реакции-${reactions}`, channel_type: 'text' },
      });
      const r = await svc.admin('bulk-messages', {
        email: 'demo@zorvant.test',
        channel_id: created.json.id,
        count: 40,
        reactions,
      });
      assert.deepEqual(r.json, { added: 40 });
      return svc.state.messages.get(created.json.id);
    };
    const plain = await write(false);
    const reacted = await write(true);
    const shape = (list) =>
      list.map((m) => [m.author_id, m.content, Date.parse(m.created_at) - Date.parse(list[0].created_at)]);
    assert.deepEqual(shape(reacted), shape(plain));
    assert.ok(plain.every((m) => m.reactions.size === 0));
    const readers = new Set(svc.state.readersOf(svc.state.channels.get(reacted[0].channel_id)));
    let mine = 0;
    for (const m of reacted) {
      const listed = await svc.api('GET', `/channels/${m.channel_id}/messages/${m.id}/reactions/_`, {
        token: access_token,
      });
      assert.equal(listed.status, 200);
      assert.ok(listed.json.length >= 1 && listed.json.length <= 3, JSON.stringify(listed.json));
      assert.ok(listed.json.every((r) => r.count >= 1));
      assert.ok([...m.reactions.values()].every((holders) => [...holders].every((id) => readers.has(id))));
      mine += listed.json.filter((r) => r.reacted_by_me).length;
    }
    assert.ok(mine > 0 && mine < reacted.length * 3, `demo holds ${mine} of them`);
    const bad = await svc.admin('bulk-messages', {
      email: 'demo@zorvant.test',
      channel_id: reacted[0].channel_id,
      count: 5,
      reactions: 'yes',
    });
    assert.equal(bad.status, 400);
  });

  test('refuses a bad count, a hidden channel and an outsider', async () => {
    const ch = svc.seeded.channels;
    const bad = await svc.admin('bulk-messages', { email: 'demo@zorvant.test', channel_id: ch.lfg.id, count: 0 });
    assert.equal(bad.status, 400);
    const huge = await svc.admin('bulk-messages', { email: 'demo@zorvant.test', channel_id: ch.lfg.id, count: 1e9 });
    assert.equal(huge.status, 400);
    const hidden = await svc.admin('bulk-messages', { email: 'lev@zorvant.test', channel_id: ch.modroom.id, count: 5 });
    assert.equal(hidden.status, 403);
    const outsider = await svc.admin('bulk-messages', {
      email: 'oleg@zorvant.test',
      channel_id: ch.general.id,
      count: 5,
    });
    assert.equal(outsider.status, 404);
  });
});

describe('bulk members and channels', () => {
  const newServer = async (name) =>
    (await svc.admin('act', { email: 'demo@zorvant.test', method: 'POST', path: '/servers', body: { name } })).json;

  test('members join the server in order, every third under one of its roles in turn, listed like any other', async () => {
    const server = await newServer('Толпа');
    const roles = [];
    for (const name of ['Старшие', 'Младшие']) {
      const r = await svc.admin('act', {
        email: 'demo@zorvant.test',
        method: 'POST',
        path: `/servers/${server.id}/roles`,
        body: { name },
      });
      roles.push(r.json.id);
    }
    const r = await svc.admin('bulk-members', { email: 'demo@zorvant.test', server_id: server.id, count: 12 });
    assert.deepEqual(r.json, { added: 12 });
    const { access_token } = await svc.login('demo');
    const listed = (await svc.api('GET', `/servers/${server.id}/members`, { token: access_token })).json;
    assert.equal(listed.length, 13);
    const added = listed.slice(1);
    assert.equal(new Set(added.map((m) => m.user_id)).size, 12);
    const held = added.map((m) => m.role_ids.filter((id) => roles.includes(id)));
    assert.deepEqual(
      held.map((ids) => ids.length),
      [1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0],
    );
    assert.deepEqual([held[0][0], held[3][0], held[6][0]], [roles[0], roles[1], roles[0]]);
    // No password opens a bulk member's account.
    const email = [...svc.state.users.values()].find((u) => u.id === added[0].user_id).email;
    const login = await svc.api('POST', '/auth/login', { body: { email, password: 'any-password-at-all' } });
    assert.equal(login.status, 400);
  });

  test('channels follow the server’s own, a category every 25, in the listed order', async () => {
    const server = await newServer('Каналы');
    const { access_token } = await svc.login('demo');
    const list = async () => (await svc.api('GET', `/servers/${server.id}/channels`, { token: access_token })).json;
    const own = await list();
    const r = await svc.admin('bulk-channels', { email: 'demo@zorvant.test', server_id: server.id, count: 60 });
    assert.deepEqual(r.json, { added: 60 });
    const after = await list();
    assert.equal(after.length, own.length + 60);
    assert.deepEqual(
      after.slice(0, own.length).map((c) => c.id),
      own.map((c) => c.id),
    );
    const added = after.slice(own.length);
    assert.deepEqual(
      added.map((c, i) => c.channel_type === 'category' && i),
      added.map((_, i) => i % 25 === 0 && i),
    );
    assert.ok(added.some((c) => c.channel_type === 'voice'));
    assert.ok(after.every((c, i) => i === 0 || c.position > after[i - 1].position));
  });

  test('refuses a bad count and a server the caller is not in', async () => {
    const lounge = svc.seeded.servers.lounge.id;
    for (const route of ['bulk-members', 'bulk-channels']) {
      for (const count of [0, 1.5, 1e9, '3']) {
        const r = await svc.admin(route, { email: 'demo@zorvant.test', server_id: lounge, count });
        assert.equal(r.status, 400, `${route} ${count}`);
      }
      const outsider = await svc.admin(route, { email: 'oleg@zorvant.test', server_id: lounge, count: 2 });
      assert.equal(outsider.status, 404, route);
    }
  });
});

describe('push', () => {
  test('sends the frames in turn to the account’s sockets, numbered, and refuses a bad list', async () => {
    const { access_token } = await svc.login('demo');
    const feed = await openFeed(svc.url, access_token);
    try {
      const r = await svc.admin('push', {
        email: 'demo@zorvant.test',
        frames: [
          { op: 'presence.update', d: { user_id: 'u{i}', status: 'online' } },
          { op: 'typing.start', d: { channel_id: 'c1', user_id: 'u{i}', username: 'имя {i}' } },
        ],
        count: 5,
        rate: 1000,
      });
      assert.equal(r.status, 200);
      assert.equal(r.json.sent, 5);
      await feed.next('presence.update', (d) => d.user_id === 'u4');
      const pushed = feed.frames.filter((f) => f.op === 'presence.update' || f.op === 'typing.start');
      assert.deepEqual(
        pushed.map((f) => [f.op, f.d.user_id]),
        [
          ['presence.update', 'u0'],
          ['typing.start', 'u1'],
          ['presence.update', 'u2'],
          ['typing.start', 'u3'],
          ['presence.update', 'u4'],
        ],
      );
      assert.equal(pushed[1].d.username, 'имя 1');
      for (const bad of [
        { frames: [] },
        { frames: [{ d: {} }] },
        { frames: [{ op: 'x' }], count: 0 },
        { frames: [{ op: 'x' }], rate: 0 },
      ]) {
        const refused = await svc.admin('push', { email: 'demo@zorvant.test', ...bad });
        assert.equal(refused.status, 400, JSON.stringify(bad));
      }
    } finally {
      await feed.close();
    }
  });
});
