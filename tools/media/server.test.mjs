// The media server against a LiveKit-protocol client of its own (werift in Node): joining,
// participant updates, forwarding, mute, speakers, leaving, and what it refuses.
import assert from 'node:assert/strict';
import {
  DisconnectReason,
  LeaveRequest_Action,
  ParticipantInfo_State,
  SignalResponse,
  TrackSource,
} from '@livekit/protocol';
import { after, afterEach, before, describe, test } from '../service/testkit.mjs';
import { startMediaServer } from './server.mjs';
import { mintToken, SOURCES } from './tokens.mjs';
import { joinRoom, openSignal, until } from './testkit.mjs';

const credentials = { apiKey: 'test-key', apiSecret: 'test-secret-of-at-least-thirty-two-chars' };
let media;
let clients = [];

before(async () => {
  media = await startMediaServer({ port: 0, quiet: true, credentials, maxParticipantsPerRoom: 3 });
  // A process's first DTLS handshakes are slow (code not yet compiled, keys made); werift's
  // handshake fails when the other side repeats a flight meanwhile. Warm up before the tests.
  for (let attempt = 0; attempt < 3; attempt++) {
    const warm = await joinRoom(
      `${media.url}/room/warm-up`,
      await mintToken(credentials, { room: 'warm-up', identity: 'warm-up' }),
    );
    const ok = await warm.connected().then(
      () => true,
      () => false,
    );
    await warm.close();
    if (ok) break;
  }
  await until(() => media.rooms.size === 0, 'the warm-up room to go');
});
after(async () => {
  await media.close();
});
afterEach(async () => {
  await Promise.all(clients.map((c) => c.close().catch(() => {})));
  clients = [];
  await until(() => media.rooms.size === 0, 'rooms to empty');
});

const token = (identity, { room = 'room-1', ...rest } = {}) =>
  mintToken(credentials, { room, identity, name: `имя ${identity}`, ...rest });
const roomUrl = (room = 'room-1') => `${media.url}/room/${encodeURIComponent(room)}`;
async function join(identity, options = {}) {
  const client = await joinRoom(roomUrl(options.room), await token(identity, options), options);
  clients.push(client);
  return client;
}

const PATHS = [
  ['one peer connection', { singlePeerConnection: true }],
  ['two peer connections', { singlePeerConnection: false }],
];

describe('joining', () => {
  for (const [path, options] of PATHS) {
    test(`${path}: the join response names the room, the participant and those already in; the others are told`, async () => {
      const a = await join('usr_a', options);
      assert.equal(a.join.room.name, 'room-1');
      assert.equal(a.join.participant.identity, 'usr_a');
      assert.equal(a.join.participant.name, 'имя usr_a');
      assert.deepEqual(a.join.otherParticipants, []);
      assert.equal(a.join.subscriberPrimary, !options.singlePeerConnection);
      assert.ok(a.join.serverInfo.version && a.join.pingInterval > 0 && a.join.pingTimeout > a.join.pingInterval);
      assert.deepEqual(a.join.participant.permission.canPublishSources, SOURCES.voice);
      await a.connected();
      const b = await join('usr_b', options);
      assert.deepEqual(
        b.join.otherParticipants.map((p) => p.identity),
        ['usr_a'],
      );
      const seen = await a.participantUpdate('usr_b');
      assert.equal(seen.sid, b.join.participant.sid);
      await b.connected();
      await a.participantUpdate('usr_b', (p) => p.state === ParticipantInfo_State.ACTIVE);
      assert.deepEqual(media.occupants('room-1'), ['usr_a', 'usr_b']);
    });
  }

  test('each participant gets a fresh token for its session', async () => {
    const a = await join('usr_a');
    const { value } = await a.next('refreshToken');
    const fresh = await joinRoom(roomUrl(), value);
    clients.push(fresh);
    assert.equal(fresh.join.participant.identity, 'usr_a');
  });

  test('a second session of the same identity replaces the first', async () => {
    const first = await join('usr_a');
    const second = await join('usr_a');
    const { value } = await first.next('leave');
    assert.equal(value.reason, DisconnectReason.DUPLICATE_IDENTITY);
    assert.equal(value.action, LeaveRequest_Action.DISCONNECT);
    await until(() => first.closed, 'the first socket to close');
    assert.deepEqual(media.occupants('room-1'), ['usr_a']);
    assert.equal(second.join.otherParticipants.length, 0);
  });

  test('a resumption is answered with a leave asking for a new session', async () => {
    let first;
    const arrived = new Promise((resolve) => (first = resolve));
    const ws = await openSignal(
      `${roomUrl()}/rtc?access_token=${encodeURIComponent(await token('usr_a'))}&reconnect=1&sid=PA_x`,
      first,
    );
    const response = SignalResponse.fromBinary(new Uint8Array(await arrived));
    assert.equal(response.message.case, 'leave');
    assert.equal(response.message.value.action, LeaveRequest_Action.RECONNECT);
    ws.close();
  });

  test('ping is answered with the ping time', async () => {
    const a = await join('usr_a');
    a.ping();
    const { value } = await a.next('pongResp');
    assert.equal(value.lastPingTimestamp, 1234n);
  });
});

describe('media', () => {
  const pairs = [
    ['one connection each', { singlePeerConnection: true }, { singlePeerConnection: true }],
    ['two connections each', { singlePeerConnection: false }, { singlePeerConnection: false }],
    ['one and two', { singlePeerConnection: true }, { singlePeerConnection: false }],
  ];
  for (const [how, optionsA, optionsB] of pairs) {
    test(`${how}: audio published by one reaches the other`, async () => {
      const a = await join('usr_a', optionsA);
      const b = await join('usr_b', optionsB);
      await Promise.all([a.connected(), b.connected()]);
      const mic = await a.publishAudio();
      const update = await b.participantUpdate('usr_a', (p) => p.tracks.length === 1);
      assert.equal(update.tracks[0].sid, mic.info.sid);
      assert.equal(update.tracks[0].source, TrackSource.MICROPHONE);
      await until(() => {
        mic.send();
        return (b.received.get(mic.info.sid) ?? 0) >= 5;
      }, 'packets at the subscriber');
      assert.equal(a.received.size, 0, 'nobody receives their own track');
    });
  }

  test('a participant who joins later receives what was published before', async () => {
    const a = await join('usr_a');
    await a.connected();
    const mic = await a.publishAudio();
    const b = await join('usr_b', { receiveSections: 0 });
    assert.equal(b.join.otherParticipants[0].tracks[0].sid, mic.info.sid);
    await b.connected();
    await until(() => {
      mic.send();
      return (b.received.get(mic.info.sid) ?? 0) >= 5;
    }, 'packets at the late subscriber');
    // It had offered no receive section: the server asked for one.
    assert.ok(b.messages.some((m) => m.case === 'mediaSectionsRequirement' && m.value.numAudios === 1));
  });

  test('muting is told to the others; so is unmuting', async () => {
    const a = await join('usr_a');
    const b = await join('usr_b');
    await a.connected();
    const mic = await a.publishAudio();
    a.mute(mic.info.sid, true);
    await b.participantUpdate('usr_a', (p) => p.tracks[0]?.muted === true);
    a.mute(mic.info.sid, false);
    await b.participantUpdate('usr_a', (p) => p.tracks[0]?.muted === false);
  });

  test('loud audio makes the publisher an active speaker for everyone, newcomers too; muting ends it', async () => {
    const a = await join('usr_a');
    const b = await join('usr_b');
    await Promise.all([a.connected(), b.connected()]);
    const mic = await a.publishAudio();
    const sid = a.join.participant.sid;
    const timer = setInterval(() => mic.send(10), 20);
    try {
      for (const client of [a, b])
        await client.next('speakersChanged', (v) => v.speakers.some((s) => s.sid === sid && s.active));
      // Who comes in meanwhile learns it at once.
      const c = await join('usr_c');
      await c.next('speakersChanged', (v) => v.speakers.some((s) => s.sid === sid && s.active), 1000);
      a.mute(mic.info.sid, true);
      await b.next('speakersChanged', (v) => v.speakers.some((s) => s.sid === sid && !s.active));
    } finally {
      clearInterval(timer);
    }
  });

  test('a source the token does not grant is not published', async () => {
    const a = await join('usr_a:screen', { sources: SOURCES.screen, canSubscribe: false });
    await a.connected();
    const { published } = await a.publishAudio({ source: TrackSource.MICROPHONE, offer: false });
    const outcome = await Promise.race([
      published.then(() => 'published'),
      new Promise((r) => setTimeout(() => r('refused'), 500)),
    ]);
    assert.equal(outcome, 'refused');
  });
});

describe('leaving', () => {
  for (const [how, end] of [
    ['a leave request', (c) => c.leave()],
    ['a closed socket', (c) => c.ws.close()],
  ]) {
    test(`${how}: the others see the participant disconnected, and an empty room goes away`, async () => {
      const a = await join('usr_a');
      const b = await join('usr_b');
      await a.connected();
      await a.publishAudio();
      await end(a);
      const gone = await b.participantUpdate('usr_a', (p) => p.state === ParticipantInfo_State.DISCONNECTED);
      assert.deepEqual(gone.tracks, []);
      assert.deepEqual(media.occupants('room-1'), ['usr_b']);
      await b.leave();
      await until(() => !media.rooms.has('room-1'), 'the room to go');
      assert.deepEqual(media.occupants('room-1'), []);
    });
  }
});

describe('refusals', () => {
  const http = (url) => url.replace(/^ws/, 'http');
  const cases = [
    [
      'a token signed with another secret',
      async () => [
        roomUrl(),
        await mintToken({ apiKey: 'test-key', apiSecret: 'x'.repeat(40) }, { room: 'room-1', identity: 'u' }),
      ],
      401,
      'Подпись токена не сходится',
    ],
    [
      'a token of another room',
      async () => [roomUrl('room-2'), await token('u')],
      401,
      'Токен выдан для другой комнаты',
    ],
    ['no token', async () => [roomUrl(), ''], 401, 'Нет токена доступа'],
  ];
  for (const [why, make, status, message] of cases) {
    test(`${why}: the upgrade is refused with ${status} and the check says why`, async () => {
      const [url, tok] = await make();
      const query = `access_token=${encodeURIComponent(tok)}`;
      await assert.rejects(openSignal(`${url}/rtc?${query}`), (e) => e.status === status && e.body === message);
      const res = await fetch(`${http(url)}/rtc/validate?${query}`);
      assert.equal(res.status, status);
      assert.equal(res.headers.get('access-control-allow-origin'), '*');
      assert.equal(await res.text(), message);
    });
  }

  test('the check passes a good token', async () => {
    const res = await fetch(`${http(roomUrl())}/rtc/validate?access_token=${encodeURIComponent(await token('u'))}`);
    assert.deepEqual([res.status, await res.text()], [200, 'success']);
  });

  test('a full room refuses one more participant, but not a returning identity', async () => {
    await join('usr_a');
    await join('usr_b');
    await join('usr_c');
    await assert.rejects(join('usr_d'), (e) => e.status === 403 && e.body === 'Комната заполнена');
    await join('usr_c');
  });

  test('a server without the one-connection path answers it with 404, as the library expects of an older server', async () => {
    const old = await startMediaServer({ port: 0, quiet: true, credentials, singlePeerConnection: false });
    try {
      const query = `access_token=${encodeURIComponent(await token('u'))}&join_request=x`;
      const res = await fetch(`${http(old.url)}/rtc/v1/validate?${query}`);
      assert.equal(res.status, 404);
      assert.doesNotMatch(await res.text(), /requested room does not exist/);
      const client = await joinRoom(old.url, await token('u'), { singlePeerConnection: false });
      clients.push(client);
      await client.connected();
    } finally {
      await old.close();
    }
  });

  test('a server that stops as a dying one does cuts everyone without a leave, and takes new sessions once started again', async () => {
    const own = await startMediaServer({ port: 0, quiet: true, credentials });
    try {
      const a = await joinRoom(`${own.url}/room/room-1`, await token('usr_a'));
      const b = await joinRoom(`${own.url}/room/room-1`, await token('usr_b'));
      clients.push(a, b);
      await a.connected();
      await own.stop();
      await until(() => a.closed && b.closed, 'both sockets to be cut');
      for (const client of [a, b]) assert.equal(client.messages.filter((m) => m.case === 'leave').length, 0);
      assert.equal(own.rooms.size, 0);
      await assert.rejects(openSignal(`${own.url}/rtc?access_token=x`), (e) => e.code === 'ECONNREFUSED');

      await own.start();
      const again = await joinRoom(`${own.url}/room/room-1`, await token('usr_a'));
      clients.push(again);
      assert.deepEqual(again.join.otherParticipants, []);
      await again.connected();
      assert.deepEqual(own.occupants('room-1'), ['usr_a']);
    } finally {
      await own.close();
    }
  });

  test('stopping the server tells everyone', async () => {
    const own = await startMediaServer({ port: 0, quiet: true, credentials });
    const a = await joinRoom(`${own.url}/room/room-1`, await token('usr_a'));
    clients.push(a);
    await own.close();
    const { value } = await a.next('leave');
    assert.equal(value.reason, DisconnectReason.SERVER_SHUTDOWN);
    await assert.rejects(openSignal(`${own.url}/rtc?access_token=x`));
  });
});
