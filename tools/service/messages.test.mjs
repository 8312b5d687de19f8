import assert from 'node:assert/strict';
import { after, before, describe, startTestService, test } from './testkit.mjs';

let svc;
let seed;
let tok;

before(async () => {
  svc = await startTestService();
  seed = svc.seeded;
  tok = {};
  for (const who of ['demo', 'vera', 'lev']) tok[who] = (await svc.login(who)).access_token;
});
after(() => svc.close());

const list = (channel, query = '', who = 'demo') =>
  svc.api('GET', `/channels/${channel}/messages${query}`, { token: tok[who] });
const send = (channel, body, who = 'demo') =>
  svc.api('POST', `/channels/${channel}/messages`, { token: tok[who], body });

describe('history and paging', () => {
  test('the seeded channel holds a few hundred messages with replies, mentions and markdown', () => {
    const all = svc.state.messages.get(seed.channels.general.id);
    assert.ok(all.length >= 250);
    assert.ok(all.some((m) => m.reply_to_message_id));
    assert.ok(all.some((m) => /<@usr_\w+>/.test(m.content)));
    assert.ok(all.some((m) => m.content.includes('```')));
  });

  test('newest first, `limit`, `before` and `after` walk the history without gaps or overlaps', async () => {
    const channel = seed.channels.general.id;
    const all = svc.state.messages.get(channel).map((m) => m.id);
    const first = (await list(channel)).json;
    assert.equal(first.length, 50);
    assert.deepEqual(
      first.map((m) => m.id),
      all.slice(-50).reverse(),
    );

    const older = (await list(channel, `?before=${first.at(-1).id}&limit=30`)).json;
    assert.deepEqual(
      older.map((m) => m.id),
      all.slice(-80, -50).reverse(),
    );

    const newer = (await list(channel, `?after=${all[9]}&limit=5`)).json;
    assert.deepEqual(
      newer.map((m) => m.id),
      all.slice(10, 15).reverse(),
    );

    const oldest = (await list(channel, `?before=${all[2]}`)).json;
    assert.deepEqual(
      oldest.map((m) => m.id),
      [all[1], all[0]],
    );
  });

  test('bad paging arguments are refused', async () => {
    for (const q of ['?limit=0', '?limit=101', '?limit=abc', '?before=msg_nope']) {
      assert.equal((await list(seed.channels.general.id, q)).status, 400, q);
    }
  });

  test('message records carry the fields the list reads', async () => {
    const [m] = (await list(seed.channels.general.id, '?limit=1')).json;
    for (const f of [
      'id',
      'channel_id',
      'author_id',
      'reply_to_message_id',
      'content',
      'system_kind',
      'attachments',
      'created_at',
      'updated_at',
      'deleted_at',
    ]) {
      assert.ok(f in m, f);
    }
    const joins = (await list(seed.channels.welcome.id)).json;
    assert.ok(joins.length > 0 && joins.every((x) => x.system_kind === 'member_join'));
  });
});

describe('sending', () => {
  test('send, reply, edit and delete; the same client nonce never makes a second message', async () => {
    const channel = seed.channels.offtop.id;
    const nonce = 'f7d1c2e4-0000-4000-8000-000000000001';
    const a = await send(channel, {
      content: 'Привет, **мир**',
      client_nonce: nonce,
      reply_to_message_id: null,
      attachments: [],
    });
    assert.equal(a.status, 200);
    assert.equal(a.json.author_id, seed.users.demo.id);
    const again = await send(channel, { content: 'Привет, **мир**', client_nonce: nonce });
    assert.equal(again.json.id, a.json.id);

    const reply = await send(channel, { content: 'Ответ', client_nonce: 'n2', reply_to_message_id: a.json.id }, 'vera');
    assert.equal(reply.json.reply_to_message_id, a.json.id);

    const edited = await svc.api('PATCH', `/messages/${a.json.id}`, {
      token: tok.demo,
      body: { content: 'Исправлено' },
    });
    assert.equal(edited.json.content, 'Исправлено');
    assert.ok(edited.json.updated_at);
    assert.equal(
      (await svc.api('PATCH', `/messages/${a.json.id}`, { token: tok.vera, body: { content: 'чужое' } })).status,
      403,
    );

    assert.equal((await svc.api('DELETE', `/messages/${a.json.id}`, { token: tok.lev })).status, 403);
    assert.equal((await svc.api('DELETE', `/messages/${a.json.id}`, { token: tok.demo })).status, 204);
    assert.equal(
      (await list(channel, '?limit=5')).json.some((m) => m.id === a.json.id),
      false,
    );
  });

  test('refused sends carry a reason', async () => {
    const other = svc.state.messages.get(seed.channels.news.id)[0].id;
    const cases = [
      [{ content: '   ' }, 400, 'Сообщение не может быть пустым'],
      [{ content: 'x'.repeat(4001) }, 400, 'Сообщение не длиннее 4000 символов'],
      [{ content: 'ответ', reply_to_message_id: other }, 404, 'Сообщение не найдено'],
      [{ content: 42 }, 400, 'Поле content должно быть строкой'],
    ];
    for (const [body, status, message] of cases) {
      const r = await send(seed.channels.general.id, body);
      assert.equal(r.status, status, JSON.stringify(body).slice(0, 60));
      assert.equal(r.json.error.message, message);
    }
  });

  test('slow mode holds back a regular member but not a moderator', async () => {
    const memes = seed.channels.memes.id;
    assert.equal((await send(memes, { content: 'раз' }, 'lev')).status, 200);
    const second = await send(memes, { content: 'два' }, 'lev');
    assert.equal(second.status, 429);
    assert.match(second.json.error.message, /^Медленный режим: подождите \d+ с$/);
    assert.equal((await send(memes, { content: 'раз' }, 'vera')).status, 200);
    assert.equal((await send(memes, { content: 'два' }, 'vera')).status, 200);
  });

  test('attachments are kept with the message', async () => {
    const att = {
      file_name: 'кот.png',
      content_type: 'image/png',
      size_bytes: 10,
      storage_url: 'http://127.0.0.1/media/x/file.png',
      kind: 'image',
    };
    const r = await send(seed.channels.offtop.id, { content: '', attachments: [att] });
    assert.equal(r.status, 200);
    assert.equal(r.json.attachments[0].file_name, 'кот.png');
    assert.ok(r.json.attachments[0].id);
  });
});

describe('mentions', () => {
  test('a mention counts for the mentioned reader until the channel is read; @everyone counts for all', async () => {
    const channel = seed.channels.general.id;
    const count = async (who) =>
      (await svc.api('GET', '/users/@me/mentions', { token: tok[who] })).json.find((c) => c.channel_id === channel)
        ?.count ?? 0;
    for (const who of ['lev', 'vera']) await list(channel, '', who);
    await send(channel, { content: `<@${seed.users.lev.id}> глянь` }, 'vera');
    await send(channel, { content: `<@&${seed.roles.regular.id}> собрание` }, 'vera');
    assert.equal(await count('lev'), 2);
    await send(channel, { content: `Сам себе <@${seed.users.vera.id}>` }, 'vera');
    assert.equal(await count('vera'), 0, 'an own mention does not count');

    await list(channel, '?before=' + svc.state.messages.get(channel)[5].id, 'lev');
    assert.equal(await count('lev'), 2, 'paging back is not reading the channel');
    await list(channel, '', 'lev');
    assert.equal(await count('lev'), 0);

    await list(channel, '', 'demo');
    await send(channel, { content: '@everyone созвон через час' }, 'vera');
    assert.equal(await count('lev'), 1);
    assert.equal(await count('demo'), 1);
    await svc.api('POST', `/channels/${channel}/read`, { token: tok.demo });
    assert.equal(await count('demo'), 0);
  });

  test('a mention in a private channel does not count for someone who cannot read it', async () => {
    await send(seed.channels.modroom.id, { content: `<@${seed.users.lev.id}> ты тут?` }, 'vera');
    const counts = (await svc.api('GET', '/users/@me/mentions', { token: tok.lev })).json;
    assert.equal(
      counts.some((c) => c.channel_id === seed.channels.modroom.id),
      false,
    );
  });
});

describe('pins and reactions', () => {
  test('pin, list and unpin; only with the right to manage messages', async () => {
    const channel = seed.channels.offtop.id;
    const m = (await send(channel, { content: 'Закрепите меня' }, 'lev')).json;
    assert.equal((await svc.api('PUT', `/channels/${channel}/messages/${m.id}/pin`, { token: tok.lev })).status, 403);
    const pin = await svc.api('PUT', `/channels/${channel}/messages/${m.id}/pin`, { token: tok.vera });
    assert.equal(pin.json.message_id, m.id);
    const pins = (await svc.api('GET', `/channels/${channel}/pins`, { token: tok.lev })).json;
    assert.equal(pins[0].message_id, m.id);
    assert.equal(
      (await svc.api('DELETE', `/channels/${channel}/messages/${m.id}/pin`, { token: tok.vera })).status,
      204,
    );
    assert.equal(
      (await svc.api('GET', `/channels/${channel}/pins`, { token: tok.lev })).json.some((p) => p.message_id === m.id),
      false,
    );
  });

  test('reactions: add, list all with "_", users, remove', async () => {
    const channel = seed.channels.offtop.id;
    const m = (await send(channel, { content: 'Реакции?' })).json;
    const base = `/channels/${channel}/messages/${m.id}/reactions`;
    const fire = encodeURIComponent('🔥');
    await svc.api('PUT', `${base}/${fire}`, { token: tok.demo });
    const after2 = (await svc.api('PUT', `${base}/${fire}`, { token: tok.vera })).json;
    assert.deepEqual(after2, [{ emoji_name: '🔥', count: 2, reacted_by_me: true }]);
    const all = (await svc.api('GET', `${base}/_`, { token: tok.lev })).json;
    assert.deepEqual(all, [{ emoji_name: '🔥', count: 2, reacted_by_me: false }]);
    const users = (await svc.api('GET', `${base}/${fire}/users`, { token: tok.lev })).json;
    assert.deepEqual(
      users.map((u) => u.username),
      ['demo', 'Вера'],
    );
    assert.deepEqual((await svc.api('DELETE', `${base}/${fire}`, { token: tok.demo })).json, [
      { emoji_name: '🔥', count: 1, reacted_by_me: false },
    ]);
  });
});

test('voice and screen tokens only for voice channels', async () => {
  const voice = svc.state.channelsOf(seed.servers.lounge.id).find((c) => c.channel_type === 'voice');
  const v = await svc.api('POST', `/channels/${voice.id}/voice-token`, { token: tok.lev });
  assert.ok(v.json.url && v.json.token);
  const s = await svc.api('POST', `/channels/${voice.id}/screen-token`, { token: tok.lev });
  assert.equal(typeof s.json.max_height, 'number');
  assert.equal(typeof s.json.max_fps, 'number');
  assert.equal(
    (await svc.api('POST', `/channels/${seed.channels.general.id}/voice-token`, { token: tok.lev })).status,
    400,
  );
});
