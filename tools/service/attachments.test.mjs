// Uploads, reactions in every encoded form, and the sticker packs, as the chat client uses them.
import assert from 'node:assert/strict';
import { after, before, describe, startTestService, test } from './testkit.mjs';

let svc;
let tok;

before(async () => {
  svc = await startTestService();
  tok = {};
  for (const who of ['demo', 'vera']) tok[who] = (await svc.login(who)).access_token;
});
after(() => svc.close());

const upload = (bytes, type, who = 'demo') =>
  svc.api('POST', `/uploads?server_id=${svc.seeded.servers.lounge.id}`, {
    token: tok[who],
    raw: bytes,
    headers: { 'Content-Type': type },
  });

describe('uploads', () => {
  for (const [type, ext] of [
    ['image/png', 'png'],
    ['application/pdf', 'pdf'],
    ['video/webm', 'webm'],
    ['audio/ogg', 'ogg'],
    ['text/plain; charset=utf-8', 'txt'],
    ['application/x-unknown', 'bin'],
    ['not a type', 'bin'],
  ]) {
    test(`a ${type} file is stored as file.${ext} and served back with its type`, async () => {
      const r = await upload(Buffer.from('bytes'), type);
      assert.equal(r.status, 200);
      assert.match(r.json.url, new RegExp(`^/media/[\\w-]+/file\\.${ext}$`));
      const back = await svc.call('GET', r.json.url);
      const served = type === 'not a type' ? 'application/octet-stream' : type.split(';')[0];
      assert.equal(back.headers.get('content-type'), served);
      assert.match(back.headers.get('content-security-policy'), /sandbox/);
    });
  }

  test('an empty file is kept too', async () => {
    const r = await upload(Buffer.alloc(0), 'text/plain');
    assert.equal(r.status, 200);
    assert.equal(r.json.size_bytes, 0);
    assert.equal((await svc.call('GET', r.json.url)).status, 200);
  });

  test('a message naming uploaded files shows them to the other reader', async () => {
    const channel = svc.seeded.channels.offtop.id;
    const image = (await upload(Buffer.from([0x89, 0x50]), 'image/png')).json.url;
    const pdf = (await upload(Buffer.from('%PDF'), 'application/pdf')).json.url;
    const sent = await svc.api('POST', `/channels/${channel}/messages`, {
      token: tok.demo,
      body: {
        content: '',
        client_nonce: 'att-1',
        attachments: [
          {
            file_name: 'кот.png',
            content_type: 'image/png',
            size_bytes: 2,
            storage_url: svc.url + image,
            kind: 'image',
          },
          {
            file_name: 'отчёт.pdf',
            content_type: 'application/pdf',
            size_bytes: 4,
            storage_url: svc.url + pdf,
            kind: 'file',
          },
        ],
      },
    });
    assert.equal(sent.status, 200);
    const [seen] = (await svc.api('GET', `/channels/${channel}/messages?limit=1`, { token: tok.vera })).json;
    assert.deepEqual(
      seen.attachments.map((a) => [a.file_name, a.kind, a.storage_url]),
      [
        ['кот.png', 'image', svc.url + image],
        ['отчёт.pdf', 'file', svc.url + pdf],
      ],
    );
  });
});

describe('reactions by their encoded names', () => {
  for (const [label, encoded, name] of [
    ['thumbs up', '%F0%9F%91%8D', '\u{1F44D}'],
    ['red heart with its selector', '%E2%9D%A4%EF%B8%8F', '\u2764\uFE0F'],
    ['a server emoji by name', '%3Awave%3A', ':wave:'],
  ]) {
    test(`${label}: added, listed, named and taken back`, async () => {
      const channel = svc.seeded.channels.offtop.id;
      const m = (await svc.api('POST', `/channels/${channel}/messages`, { token: tok.vera, body: { content: label } }))
        .json;
      const base = `/channels/${channel}/messages/${m.id}/reactions`;
      const added = await svc.api('PUT', `${base}/${encoded}`, { token: tok.demo });
      assert.deepEqual(added.json, [{ emoji_name: name, count: 1, reacted_by_me: true }]);
      const seen = await svc.api('GET', `${base}/_`, { token: tok.vera });
      assert.deepEqual(seen.json, [{ emoji_name: name, count: 1, reacted_by_me: false }]);
      const users = await svc.api('GET', `${base}/${encoded}/users`, { token: tok.vera });
      assert.deepEqual(
        users.json.map((u) => `${u.username}#${u.discriminator}`),
        [`demo#${svc.state.users.get(svc.seeded.users.demo.id).discriminator}`],
      );
      assert.deepEqual((await svc.api('DELETE', `${base}/${encoded}`, { token: tok.demo })).json, []);
    });
  }
});

test('sticker packs name stickers by absolute addresses that this host serves', async () => {
  const packs = (await svc.api('GET', '/stickers/packs', { token: tok.demo })).json;
  assert.ok(packs.length >= 1);
  for (const pack of packs) {
    assert.equal(typeof pack.id, 'string');
    assert.equal(typeof pack.name, 'string');
    assert.ok(pack.stickers.length > 0);
    for (const s of pack.stickers) {
      assert.match(s.image_url, /^http:\/\/127\.0\.0\.1:\d+\/static\/stickers\/[\w-]+\.svg$/);
      const image = await fetch(s.image_url);
      assert.equal(image.headers.get('content-type'), 'image/svg+xml');
    }
  }
  assert.equal((await svc.api('GET', '/stickers/packs')).status, 401);
});
