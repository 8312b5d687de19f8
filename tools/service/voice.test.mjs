// Voice and screen tokens: LiveKit tokens for the channel's room, and the channel's user limit.
import assert from 'node:assert/strict';
import { TrackSource } from '@livekit/protocol';
import { after, before, describe, startTestService, test } from './testkit.mjs';
import { verifyToken } from '../media/tokens.mjs';

const credentials = { apiKey: 'service-test', apiSecret: 'service-test-secret-thirty-two-chars!' };
const occupants = new Map(); // room → identities, as the media server would report them
const media = { url: 'ws://127.0.0.1:7999', credentials, occupants: (room) => occupants.get(room) ?? [] };

let svc;
let tok;
let ids;
let voice;

before(async () => {
  svc = await startTestService({ media });
  tok = {};
  ids = {};
  for (const who of ['demo', 'vera', 'lev']) {
    const pair = await svc.login(who);
    tok[who] = pair.access_token;
    ids[who] = (await svc.api('GET', '/users/@me', { token: pair.access_token })).json.id;
  }
  voice = svc.state.channelsOf(svc.seeded.servers.lounge.id).find((c) => c.channel_type === 'voice');
});
after(() => svc.close());

const request = (kind, who = 'lev', channel = voice.id) =>
  svc.api('POST', `/channels/${channel}/${kind}-token`, { token: tok[who] });

describe('tokens', () => {
  test('a voice token lets the user join the channel room as itself, publishing and subscribing', async () => {
    occupants.clear();
    const { status, json } = await request('voice');
    assert.equal(status, 200);
    assert.equal(json.url, `${media.url}/room/${encodeURIComponent(voice.id)}`);
    const grant = await verifyToken(credentials, json.token, { room: voice.id });
    assert.equal(grant.identity, ids.lev);
    assert.equal(grant.name, 'Лев');
    assert.equal(grant.canSubscribe, true);
    assert.deepEqual(
      new Set(grant.sources),
      new Set([TrackSource.MICROPHONE, TrackSource.CAMERA, TrackSource.SCREEN_SHARE, TrackSource.SCREEN_SHARE_AUDIO]),
    );
    assert.ok(grant.expiresAt - Date.now() <= 600_000 && grant.expiresAt - Date.now() > 590_000);
  });

  test("a screen token joins as the user's screen, publishes only the screen and its sound, receives nothing", async () => {
    const { json } = await request('screen');
    assert.equal(json.max_height, 1080);
    assert.equal(json.max_fps, 30);
    const grant = await verifyToken(credentials, json.token, { room: voice.id });
    assert.equal(grant.identity, `${ids.lev}:screen`);
    assert.equal(grant.name, 'Лев (экран)');
    assert.equal(grant.canSubscribe, false);
    assert.deepEqual(grant.sources, [TrackSource.SCREEN_SHARE, TrackSource.SCREEN_SHARE_AUDIO]);
  });

  test('a token is signed with the media key pair only', async () => {
    const { json } = await request('voice');
    await assert.rejects(
      verifyToken({ ...credentials, apiSecret: 'another-secret-of-thirty-two-chars!!' }, json.token),
    );
  });
});

describe('user limit', () => {
  // [limit of the channel, who is in the room (by account or raw identity), token kind, expected status]
  const cases = [
    [2, [], 'voice', 200],
    [2, ['demo'], 'voice', 200],
    [2, ['demo', 'vera'], 'voice', 403],
    [2, ['demo', 'lev'], 'voice', 200], // the user's own earlier session makes no extra place
    [2, ['demo', 'demo:screen'], 'voice', 200], // a native share is not a participant of its own
    [2, ['demo', 'vera'], 'screen', 200],
    [1, ['vera'], 'voice', 403],
    [null, Array.from({ length: 98 }, (_, i) => `usr_x${i}`), 'voice', 200],
    [null, Array.from({ length: 99 }, (_, i) => `usr_x${i}`), 'voice', 403],
  ];
  for (const [limit, inRoom, kind, status] of cases) {
    test(`limit ${limit ?? 'none (99)'}, ${inRoom.length <= 3 ? inRoom.join(', ') || 'nobody' : `${inRoom.length} others`} in the room: ${kind} token → ${status}`, async () => {
      voice.user_limit = limit;
      occupants.set(
        voice.id,
        inRoom.map((who) => (who.includes(':') ? `${ids[who.split(':')[0]]}:screen` : (ids[who] ?? who))),
      );
      const res = await request(kind);
      assert.equal(res.status, status);
      if (status === 403) assert.equal(res.json.error.message, `Канал заполнен: лимит ${limit ?? 99} участников`);
    });
  }

  test('another channel is not counted', async () => {
    voice.user_limit = 1;
    occupants.clear();
    occupants.set('chn_other', [ids.demo]);
    assert.equal((await request('voice')).status, 200);
  });
});
