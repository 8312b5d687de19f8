import assert from 'node:assert/strict';
import { after, before, describe, openFeed, startTestService, test } from './testkit.mjs';
import { SEED_INVITES } from './seed.mjs';

let svc;
let tok; // access tokens by seed account
let seed;

before(async () => {
  svc = await startTestService();
  seed = svc.seeded;
  tok = {};
  for (const who of ['demo', 'vera', 'lev', 'oleg', 'mila']) tok[who] = (await svc.login(who)).access_token;
});
after(() => svc.close());

describe('first load', () => {
  test('bootstrap, me, servers and mention counts as the client reads them', async () => {
    const boot = await svc.api('GET', '/client/bootstrap');
    assert.ok(Array.isArray(boot.json.announcements));
    assert.ok('feature_flags' in boot.json);

    const servers = (await svc.api('GET', '/servers', { token: tok.demo })).json;
    assert.deepEqual(
      servers.map((s) => s.name),
      ['Зорвант Лаунж', 'Игровая'],
    );
    for (const f of [
      'id',
      'name',
      'slug',
      'description',
      'icon_url',
      'banner_url',
      'owner_id',
      'verified',
      'discoverable',
      'category',
      'tag',
      'tag_icon_url',
    ]) {
      assert.ok(f in servers[0], f);
    }

    const mentions = (await svc.api('GET', '/users/@me/mentions', { token: tok.demo })).json;
    assert.deepEqual(mentions, [{ channel_id: seed.channels.offtop.id, count: 1 }]);
  });

  test('the channel list is in position order with categories, text and voice channels', async () => {
    const list = (await svc.api('GET', `/servers/${seed.servers.lounge.id}/channels`, { token: tok.demo })).json;
    const types = new Set(list.map((c) => c.channel_type));
    for (const t of ['category', 'text', 'voice', 'welcome', 'rules']) assert.ok(types.has(t), t);
    assert.deepEqual(
      list.map((c) => c.position),
      [...list.map((c) => c.position)].sort((a, b) => a - b),
    );
    assert.equal(list.find((c) => c.channel_type === 'text').name, 'общий', 'the first text channel is #общий');
  });
});

describe('access', () => {
  test('a non-member learns nothing of a server and cannot read or write its channels', async () => {
    const server = seed.servers.lounge.id;
    const channel = seed.channels.general.id;
    const cases = [
      ['GET', `/servers/${server}/channels`],
      ['GET', `/servers/${server}/members`],
      ['GET', `/servers/${server}/roles`],
      ['GET', `/channels/${channel}/messages`],
      ['GET', `/channels/${channel}/pins`],
      ['POST', `/channels/${channel}/messages`, { content: 'пусти' }],
      ['POST', `/channels/${channel}/typing`],
      ['PATCH', `/servers/${server}`, { name: 'мой' }],
    ];
    for (const [method, path, body] of cases) {
      const r = await svc.api(method, path, { token: tok.oleg, body });
      assert.equal(r.status, 404, `${method} ${path}`);
    }
  });

  test('a private channel is hidden from members without its role', async () => {
    const list = (await svc.api('GET', `/servers/${seed.servers.lounge.id}/channels`, { token: tok.lev })).json;
    assert.equal(
      list.some((c) => c.id === seed.channels.modroom.id),
      false,
    );
    assert.equal(
      (await svc.api('GET', `/channels/${seed.channels.modroom.id}/messages`, { token: tok.lev })).status,
      403,
    );
    assert.equal(
      (await svc.api('GET', `/channels/${seed.channels.modroom.id}/messages`, { token: tok.vera })).status,
      200,
    );
  });

  test('managing needs the right permission', async () => {
    const server = seed.servers.lounge.id;
    const cases = [
      ['lev', 'POST', `/servers/${server}/channels`, { name: 'мой', channel_type: 'text' }, 403],
      ['lev', 'POST', `/servers/${server}/roles`, { name: 'VIP' }, 403],
      ['lev', 'GET', `/servers/${server}/audit-log`, undefined, 403],
      ['lev', 'DELETE', `/servers/${server}/members/${seed.users.mila.id}`, undefined, 403],
      ['vera', 'DELETE', `/servers/${server}`, undefined, 403],
      ['vera', 'DELETE', `/servers/${server}/members/${seed.users.demo.id}`, undefined, 403],
      ['vera', 'GET', `/servers/${server}/audit-log`, undefined, 200],
    ];
    for (const [who, method, path, body, status] of cases) {
      assert.equal((await svc.api(method, path, { token: tok[who], body })).status, status, `${who} ${method} ${path}`);
    }
  });
});

describe('server lifecycle', () => {
  test('create, rename, invite, join, leave and delete', async () => {
    const created = await svc.api('POST', '/servers', { token: tok.lev, body: { name: 'Клуб Льва' } });
    assert.equal(created.status, 200);
    const id = created.json.id;
    assert.equal(created.json.owner_id, seed.users.lev.id);
    const channels = (await svc.api('GET', `/servers/${id}/channels`, { token: tok.lev })).json;
    assert.deepEqual(
      channels.map((c) => [c.name, c.channel_type]),
      [['общий', 'text']],
    );

    const renamed = await svc.api('PATCH', `/servers/${id}`, {
      token: tok.lev,
      body: { name: 'Клуб', slug: 'lev-club', description: 'Для своих' },
    });
    assert.equal(renamed.json.name, 'Клуб');
    assert.equal(renamed.json.slug, 'lev-club');

    const invite = (await svc.api('POST', `/servers/${id}/invites`, { token: tok.lev, body: {} })).json;
    assert.match(invite.code, /^[A-Za-z0-9_-]+$/);
    const joined = await svc.api('POST', `/invites/${invite.code}/join`, { token: tok.oleg });
    assert.equal(joined.json.id, id);
    assert.ok((await svc.api('GET', '/servers', { token: tok.oleg })).json.some((s) => s.id === id));

    assert.equal((await svc.api('DELETE', `/servers/${id}/members/@me`, { token: tok.oleg })).status, 204);
    assert.equal((await svc.api('GET', `/servers/${id}/channels`, { token: tok.oleg })).status, 404);
    assert.equal(
      (await svc.api('DELETE', `/servers/${id}/members/@me`, { token: tok.lev })).status,
      400,
      'the owner cannot leave',
    );

    assert.equal((await svc.api('DELETE', `/servers/${id}`, { token: tok.lev })).status, 204);
    assert.equal(
      (await svc.api('GET', '/servers', { token: tok.lev })).json.some((s) => s.id === id),
      false,
    );
  });

  test('joining by an unknown, malformed or banned invite is refused with a message', async () => {
    assert.equal(
      (await svc.api('POST', '/invites/nosuchcode/join', { token: tok.oleg })).json.error.message,
      'Приглашение не найдено или устарело',
    );
    assert.equal(
      (await svc.api('POST', `/invites/${encodeURIComponent('a/b')}/join`, { token: tok.oleg })).status,
      400,
    );

    const ban = await svc.api('PUT', `/servers/${seed.servers.lounge.id}/bans/${seed.users.oleg.id}`, {
      token: tok.demo,
      body: { reason: 'спам' },
    });
    assert.equal(ban.status, 204);
    const r = await svc.api('POST', `/invites/${SEED_INVITES.lounge}/join`, { token: tok.oleg });
    assert.equal(r.status, 403);
    assert.equal(r.json.error.message, 'Вы забанены на этом сервере');
    const bans = (await svc.api('GET', `/servers/${seed.servers.lounge.id}/bans`, { token: tok.demo })).json;
    assert.deepEqual(
      bans.map((b) => [b.username, b.reason]),
      [['Олег', 'спам']],
    );
    const audit = (await svc.api('GET', `/servers/${seed.servers.lounge.id}/audit-log`, { token: tok.demo })).json;
    assert.equal(audit[0].action, 'member.ban');
    await svc.api('DELETE', `/servers/${seed.servers.lounge.id}/bans/${seed.users.oleg.id}`, { token: tok.demo });
    assert.equal((await svc.api('POST', `/invites/${SEED_INVITES.lounge}/join`, { token: tok.oleg })).status, 200);
  });

  test('a server built step by step lists its channels in the order they were made, after «общий»', async () => {
    const { id } = (await svc.api('POST', '/servers', { token: tok.mila, body: { name: 'Шаблон' } })).json;
    for (const [name, channel_type] of [
      ['мемы', 'text'],
      ['Игровая', 'voice'],
      ['вопросы', 'text'],
    ]) {
      const made = await svc.api('POST', `/servers/${id}/channels`, { token: tok.mila, body: { name, channel_type } });
      assert.equal(made.status, 200);
    }
    const listed = (await svc.api('GET', `/servers/${id}/channels`, { token: tok.mila })).json;
    assert.deepEqual(
      listed.map((c) => [c.name, c.channel_type]),
      [
        ['общий', 'text'],
        ['мемы', 'text'],
        ['Игровая', 'voice'],
        ['вопросы', 'text'],
      ],
    );
    const invite = await svc.api('POST', `/servers/${id}/invites`, { token: tok.mila, body: {} });
    assert.equal(invite.status, 200);
    assert.notEqual(
      invite.json.code,
      (await svc.api('POST', `/servers/${id}/invites`, { token: tok.mila, body: {} })).json.code,
    );
  });

  test('joining by invite posts one member_join into the welcome channel and pushes it to its readers', async () => {
    const { id } = (await svc.api('POST', '/servers', { token: tok.mila, body: { name: 'С приветом' } })).json;
    const welcome = (
      await svc.api('POST', `/servers/${id}/channels`, {
        token: tok.mila,
        body: { name: 'привет', channel_type: 'welcome', topic: 'Привет, {user}!' },
      })
    ).json;
    assert.equal(welcome.topic, 'Привет, {user}!');
    const { code } = (await svc.api('POST', `/servers/${id}/invites`, { token: tok.mila, body: {} })).json;
    const owner = await openFeed(svc.url, tok.mila);
    try {
      assert.equal((await svc.api('POST', `/invites/${code}/join`, { token: tok.oleg })).status, 200);
      const pushed = await owner.next('message.create', (d) => d.message.channel_id === welcome.id);
      assert.equal(pushed.d.message.system_kind, 'member_join');
      assert.equal(pushed.d.message.author_id, seed.users.oleg.id);
      // A member joining again, or a server without a welcome channel, posts nothing.
      assert.equal((await svc.api('POST', `/invites/${code}/join`, { token: tok.oleg })).status, 200);
      const joins = (await svc.api('GET', `/channels/${welcome.id}/messages`, { token: tok.mila })).json;
      assert.deepEqual(
        joins.map((m) => [m.system_kind, m.author_id]),
        [['member_join', seed.users.oleg.id]],
      );
      const members = (await svc.api('GET', `/servers/${id}/members`, { token: tok.mila })).json;
      assert.ok(members.some((m) => m.user_id === seed.users.oleg.id && m.username === 'Олег'));
    } finally {
      await owner.close();
    }
  });

  test('deleting a server takes it from every member, with its channels and invites', async () => {
    const { id } = (await svc.api('POST', '/servers', { token: tok.mila, body: { name: 'На снос' } })).json;
    const general = (await svc.api('GET', `/servers/${id}/channels`, { token: tok.mila })).json[0];
    const { code } = (await svc.api('POST', `/servers/${id}/invites`, { token: tok.mila, body: {} })).json;
    await svc.api('POST', `/invites/${code}/join`, { token: tok.oleg });
    assert.equal((await svc.api('DELETE', `/servers/${id}`, { token: tok.oleg })).status, 403, 'a member cannot');
    assert.equal((await svc.api('DELETE', `/servers/${id}`, { token: tok.mila })).status, 204);
    for (const who of ['mila', 'oleg'])
      assert.equal(
        (await svc.api('GET', '/servers', { token: tok[who] })).json.some((s) => s.id === id),
        false,
        who,
      );
    assert.equal((await svc.api('GET', `/channels/${general.id}/messages`, { token: tok.mila })).status, 404);
    assert.equal((await svc.api('POST', `/invites/${code}/join`, { token: tok.lev })).status, 404);
    assert.equal((await svc.api('DELETE', `/servers/${id}`, { token: tok.mila })).status, 404, 'twice');
  });

  test('channels and categories: create, move, rename, delete; welcome and rules stay', async () => {
    const server = seed.servers.games.id;
    const cat = (
      await svc.api('POST', `/servers/${server}/channels`, {
        token: tok.vera,
        body: { name: 'Архив', channel_type: 'category' },
      })
    ).json;
    const text = (
      await svc.api('POST', `/servers/${server}/channels`, {
        token: tok.vera,
        body: { name: 'старое', channel_type: 'text' },
      })
    ).json;
    assert.ok(text.position > cat.position);
    // The client reorders by writing 0 to n-1 over the whole list.
    const before = (await svc.api('GET', `/servers/${server}/channels`, { token: tok.vera })).json;
    const order = [text, ...before.filter((c) => c.id !== text.id)];
    for (const [position, c] of order.entries()) {
      const r = await svc.api('PATCH', `/channels/${c.id}`, { token: tok.vera, body: { position } });
      assert.equal(r.json.position, position);
    }
    const list = (await svc.api('GET', `/servers/${server}/channels`, { token: tok.vera })).json;
    assert.deepEqual(
      list.map((c) => c.id),
      order.map((c) => c.id),
    );
    const edited = await svc.api('PATCH', `/channels/${text.id}`, {
      token: tok.vera,
      body: { topic: 'Тема', slowmode_seconds: 5 },
    });
    assert.equal(edited.json.slowmode_seconds, 5);
    assert.equal(edited.json.topic, 'Тема');

    assert.equal(
      (await svc.api('PATCH', `/channels/${text.id}`, { token: tok.vera, body: { slowmode_seconds: -1 } })).status,
      400,
    );
    assert.equal(
      (
        await svc.api('POST', `/servers/${server}/channels`, {
          token: tok.vera,
          body: { name: 'x', channel_type: 'stage' },
        })
      ).status,
      400,
    );
    assert.equal((await svc.api('DELETE', `/channels/${text.id}`, { token: tok.vera })).status, 204);
    assert.equal((await svc.api('GET', `/channels/${text.id}/messages`, { token: tok.vera })).status, 404);

    const rules = (await svc.api('GET', `/servers/${seed.servers.lounge.id}/channels`, { token: tok.demo })).json.find(
      (c) => c.channel_type === 'rules',
    );
    assert.equal(
      (await svc.api('DELETE', `/channels/${rules.id}`, { token: tok.demo })).json.error.message,
      'Этот канал нельзя удалить',
    );
  });

  test('roles: create, assign, and the new permission takes effect', async () => {
    const server = seed.servers.lounge.id;
    const role = (
      await svc.api('POST', `/servers/${server}/roles`, {
        token: tok.demo,
        body: { name: 'Аудитор', color: '#123456' },
      })
    ).json;
    await svc.api('PATCH', `/servers/${server}/roles/${role.id}`, { token: tok.demo, body: { permissions: 8192 } });
    assert.equal((await svc.api('GET', `/servers/${server}/audit-log`, { token: tok.lev })).status, 403);
    assert.equal(
      (await svc.api('PUT', `/servers/${server}/members/${seed.users.lev.id}/roles/${role.id}`, { token: tok.demo }))
        .status,
      204,
    );
    assert.equal((await svc.api('GET', `/servers/${server}/audit-log`, { token: tok.lev })).status, 200);
    const lev = (await svc.api('GET', `/servers/${server}/members`, { token: tok.demo })).json.find(
      (m) => m.user_id === seed.users.lev.id,
    );
    assert.ok(lev.role_ids.includes(role.id));
    assert.equal(
      (await svc.api('PATCH', `/servers/${server}/roles/${role.id}`, { token: tok.demo, body: { color: 'red' } }))
        .status,
      400,
    );
    const everyone = (await svc.api('GET', `/servers/${server}/roles`, { token: tok.demo })).json.find(
      (r) => r.name === '@everyone',
    );
    assert.equal((await svc.api('DELETE', `/servers/${server}/roles/${everyone.id}`, { token: tok.demo })).status, 400);
  });
});

test('members carry the fields the member list and the message rows read', async () => {
  const members = (await svc.api('GET', `/servers/${seed.servers.lounge.id}/members`, { token: tok.demo })).json;
  for (const f of [
    'user_id',
    'username',
    'discriminator',
    'nickname',
    'avatar_url',
    'role_ids',
    'verified',
    'server_muted',
    'server_deafened',
  ]) {
    assert.ok(f in members[0], f);
  }
  assert.equal(members.find((m) => m.user_id === seed.users.vera.id).nickname, 'Верочка');
});
