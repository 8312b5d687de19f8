// The media server's pure rules: what it reads from descriptions and candidates, the join
// addresses, tokens and speakers.
import assert from 'node:assert/strict';
import { gzipSync } from 'node:zlib';
import {
  JoinRequest,
  SessionDescription,
  WrappedJoinRequest,
  WrappedJoinRequest_Compression,
  TrackSource,
  TrackType,
} from '@livekit/protocol';
import * as jose from 'jose';
import { describe, test } from '../service/testkit.mjs';
import { authorReceives, authorSends, isUsableCandidate, keepTopEncoding, mediaSections } from './sdp.mjs';
import { audioLevelOf, SpeakerDetector } from './levels.mjs';
import { parseSignalUrl, SignalError } from './signal.mjs';
import { DEFAULT_API_SECRET, mediaCredentials, mintToken, SOURCES, TokenError, verifyToken } from './tokens.mjs';
import { keepOfferedSections, Publication } from './room.mjs';
import { routeFeedbackToMediaSender } from './peer.mjs';
import {
  PictureLossIndication,
  ReceiverEstimatedMaxBitrate,
  RTCRtpSender,
  RtcpPayloadSpecificFeedback,
  RtpRouter,
} from './werift.mjs';

const OFFER = [
  'v=0',
  'o=- 1 2 IN IP4 127.0.0.1',
  's=-',
  'a=group:BUNDLE 0 1 2 3',
  'm=audio 9 UDP/TLS/RTP/SAVPF 111',
  'a=mid:0',
  'a=sendonly',
  'a=msid:stream-a track-a',
  'm=video 9 UDP/TLS/RTP/SAVPF 96',
  'a=mid:1',
  'a=recvonly',
  'm=video 9 UDP/TLS/RTP/SAVPF 96',
  'a=mid:2',
  'a=sendonly',
  'a=msid:- cam',
  'a=rid:q send',
  'a=rid:h send',
  'a=rid:f send',
  'a=simulcast:send q;h;f',
  'm=audio 0 UDP/TLS/RTP/SAVPF 111',
  'a=mid:3',
  'a=inactive',
  'm=application 9 UDP/DTLS/SCTP webrtc-datachannel',
  'a=mid:4',
  '',
].join('\r\n');

describe('session descriptions', () => {
  test('sections with their mid, direction, port and track', () => {
    const sections = mediaSections(OFFER);
    assert.deepEqual(
      sections.map((s) => [s.kind, s.mid, s.direction, s.port, s.trackId, authorSends(s), authorReceives(s)]),
      [
        ['audio', '0', 'sendonly', 9, 'track-a', true, false],
        ['video', '1', 'recvonly', 9, null, false, true],
        ['video', '2', 'sendonly', 9, 'cam', true, false],
        ['audio', '3', 'inactive', 0, null, false, false],
        ['application', '4', 'sendrecv', 9, null, true, true],
      ],
    );
  });

  test('a simulcast section keeps its last (highest) encoding only; other sections are untouched', () => {
    const kept = keepTopEncoding(OFFER);
    assert.match(kept, /a=simulcast:send f\r\n/);
    assert.doesNotMatch(kept, /a=rid:[qh] /);
    assert.match(kept, /a=rid:f send\r\n/);
    assert.equal(kept.replace(/a=rid:[qh] send\r\n/g, '').replace('q;h;f', 'f'), kept);
    assert.equal(keepTopEncoding(kept), kept);
    // Paused and alternative stream ids: the first alternative of the last entry, unpaused.
    const odd = keepTopEncoding(
      'm=video 9 X 96\na=rid:lo send\na=rid:hi send\na=rid:alt send\na=simulcast:send lo;~hi,alt\n',
    );
    assert.equal(odd, 'm=video 9 X 96\na=rid:hi send\na=simulcast:send hi\n');
  });

  test('an inactive section the offer kept open stays open in the answer; a rejected one stays rejected', () => {
    const answer =
      'v=0\r\nm=audio 0 X 111\r\na=inactive\r\nm=video 9 X 96\r\nm=audio 0 X 111\r\nm=application 0 Y z\r\n';
    const offered = [{ port: 9 }, { port: 9 }, { port: 0 }, { port: 9 }];
    assert.equal(
      keepOfferedSections(answer, offered),
      'v=0\r\nm=audio 9 X 111\r\na=inactive\r\nm=video 9 X 96\r\nm=audio 0 X 111\r\nm=application 0 Y z\r\n',
    );
    // An offer of the server's own: every inactive media section is kept.
    assert.equal(keepOfferedSections('m=video 0 X 96\n'), 'm=video 9 X 96\n');
  });

  const candidates = [
    ['candidate:1 1 udp 2122194687 127.0.0.1 56818 typ host generation 0', true],
    ['a=candidate:1 1 UDP 2122194687 127.0.0.9 1 typ host', true],
    ['candidate:1 1 udp 2122194687 ::1 49207 typ host', true],
    ['candidate:1 1 udp 2122063615 192.0.2.2 38096 typ host', false],
    ['candidate:1 1 udp 2122134271 fd00::2 60597 typ host', false],
    ['candidate:1 1 udp 2122134271 10.1.2.3 60597 typ host', false],
    ['candidate:1 1 udp 2122262783 0b5c2f4a-6d9a-4a3e-9d6e.local 5000 typ host', false],
    ['candidate:1 1 tcp 1518214911 127.0.0.1 9 typ host tcptype active', false],
    ['candidate:1 1 udp 1686052607 127.0.0.1 5000 typ srflx raddr 192.0.2.2 rport 1', true],
    ['candidate:1 1 udp 2122194687 127.0.0.1.example.test 1 typ host', false],
    ['', false],
    [undefined, false],
    ['candidate:1 1 udp 1 127.0.0.1', false],
  ];
  for (const [candidate, usable] of candidates) {
    test(`candidate ${JSON.stringify(candidate)} is ${usable ? 'used' : 'dropped'}`, () => {
      assert.equal(isUsableCandidate(candidate), usable);
    });
  }
});

describe('signalling addresses', () => {
  const joinRequest = (offerSdp, compression) => {
    const request = new JoinRequest({
      reconnect: false,
      publisherOffer: new SessionDescription({ type: 'offer', sdp: offerSdp, id: 1 }),
    });
    const bytes = request.toBinary();
    const wrapped = new WrappedJoinRequest({
      compression,
      joinRequest: compression === WrappedJoinRequest_Compression.GZIP ? gzipSync(bytes) : bytes,
    });
    return Buffer.from(wrapped.toBinary()).toString('base64url');
  };

  const cases = [
    [
      '/rtc?access_token=t&auto_subscribe=1',
      { room: null, singlePeerConnection: false, validate: false, token: 't', autoSubscribe: true },
    ],
    ['/rtc/validate?access_token=t', { room: null, singlePeerConnection: false, validate: true, token: 't' }],
    ['/room/chn_26/rtc?access_token=t&auto_subscribe=0', { room: 'chn_26', autoSubscribe: false }],
    ['/room/%D0%BA%D0%B0%D0%BD%D0%B0%D0%BB/rtc/?access_token=t', { room: 'канал' }],
    ['/rtc?access_token=t&reconnect=1&sid=PA_1', { reconnect: true }],
    [
      `/rtc/v1?access_token=t&join_request=${joinRequest('v=0 gz', WrappedJoinRequest_Compression.GZIP)}`,
      { singlePeerConnection: true, offer: 'v=0 gz' },
    ],
    [
      `/room/r/rtc/v1/validate?access_token=t&join_request=${joinRequest('v=0 plain', WrappedJoinRequest_Compression.NONE)}`,
      { room: 'r', singlePeerConnection: true, validate: true, offer: 'v=0 plain' },
    ],
    ['/', null],
    ['/rtc/v2', null],
    ['/room/a/b/rtc', null],
    ['/other/rtc', null],
  ];
  for (const [path, expected] of cases) {
    test(`${path.slice(0, 60)} → ${expected === null ? 'not a signalling address' : JSON.stringify(expected).slice(0, 60)}`, () => {
      const join = parseSignalUrl(path);
      if (expected === null) return assert.equal(join, null);
      const { offer, ...fields } = expected;
      for (const [k, v] of Object.entries(fields)) assert.deepEqual(join[k], v, k);
      if (offer !== undefined) assert.equal(join.publisherOffer.sdp, offer);
    });
  }

  for (const [path, why] of [
    ['/rtc/v1?access_token=t', 'no join_request'],
    ['/rtc/v1?access_token=t&join_request=AAAA', 'not a wrapped request'],
    ['/room/%E0%A4%A/rtc?access_token=t', 'bad percent-encoding'],
  ]) {
    test(`${why}: refused with 400`, () => {
      assert.throws(
        () => parseSignalUrl(path),
        (e) => e instanceof SignalError && e.status === 400,
      );
    });
  }

  test('a gzip bomb in the join request is refused', () => {
    const bytes = gzipSync(Buffer.alloc(8 * 1024 * 1024));
    const wrapped = Buffer.from(
      new WrappedJoinRequest({ compression: WrappedJoinRequest_Compression.GZIP, joinRequest: bytes }).toBinary(),
    ).toString('base64url');
    assert.throws(() => parseSignalUrl(`/rtc/v1?join_request=${wrapped}`), SignalError);
  });
});

describe('tokens', () => {
  const credentials = { apiKey: 'key-a', apiSecret: 'a'.repeat(40) };
  const sign = (payload, { secret = credentials.apiSecret, issuer = credentials.apiKey, exp = '10m', nbf } = {}) => {
    const jwt = new jose.SignJWT(payload).setProtectedHeader({ alg: 'HS256' }).setIssuer(issuer).setExpirationTime(exp);
    if (nbf !== undefined) jwt.setNotBefore(nbf);
    return jwt.sign(new TextEncoder().encode(secret));
  };
  const now = () => Math.floor(Date.now() / 1000);
  const video = { roomJoin: true, room: 'chn_1' };

  test('a minted token verifies with its grants', async () => {
    const token = await mintToken(credentials, {
      room: 'chn_1',
      identity: 'usr_1:screen',
      name: 'Вера (экран)',
      sources: SOURCES.screen,
      canSubscribe: false,
    });
    const grant = await verifyToken(credentials, token, { room: 'chn_1' });
    assert.deepEqual(
      {
        room: grant.room,
        identity: grant.identity,
        name: grant.name,
        canSubscribe: grant.canSubscribe,
        sources: grant.sources,
      },
      {
        room: 'chn_1',
        identity: 'usr_1:screen',
        name: 'Вера (экран)',
        canSubscribe: false,
        sources: [TrackSource.SCREEN_SHARE, TrackSource.SCREEN_SHARE_AUDIO],
      },
    );
    assert.ok(grant.expiresAt > Date.now() + 590_000 && grant.expiresAt <= Date.now() + 600_000);
    // Without a room in the address any room of the token is fine.
    assert.equal((await verifyToken(credentials, token)).room, 'chn_1');
  });

  const refusals = [
    ['no token', () => '', {}, 'Нет токена доступа'],
    ['garbage', () => 'not.a.jwt', {}, 'Токен недействителен'],
    ['another secret', () => sign({ sub: 'u', video }, { secret: 'b'.repeat(40) }), {}, 'Подпись токена не сходится'],
    ['another key', () => sign({ sub: 'u', video }, { issuer: 'key-b' }), {}, 'Токен выпущен другим ключом'],
    ['expired a minute ago', () => sign({ sub: 'u', video }, { exp: now() - 60 }), {}, 'Срок действия токена истёк'],
    [
      'not valid for another minute',
      () => sign({ sub: 'u', video }, { nbf: now() + 60 }),
      {},
      'Токен ещё не действует',
    ],
    [
      'without expiry',
      () =>
        new jose.SignJWT({ sub: 'u', video })
          .setProtectedHeader({ alg: 'HS256' })
          .setIssuer('key-a')
          .sign(new TextEncoder().encode(credentials.apiSecret)),
      {},
      'Токен недействителен',
    ],
    [
      'without the join grant',
      () => sign({ sub: 'u', video: { room: 'chn_1' } }),
      {},
      'Токен не даёт права войти в комнату',
    ],
    ['without a room', () => sign({ sub: 'u', video: { roomJoin: true } }), {}, 'Токен не даёт права войти в комнату'],
    ['for another room', () => sign({ sub: 'u', video }), { room: 'chn_2' }, 'Токен выдан для другой комнаты'],
    ['without an identity', () => sign({ video }), {}, 'В токене нет участника'],
  ];
  for (const [why, make, options, message] of refusals) {
    test(`refused: ${why}`, async () => {
      await assert.rejects(
        verifyToken(credentials, await make(), options),
        (e) => e instanceof TokenError && e.message === message,
      );
    });
  }

  test('within the clock tolerance of a few seconds an expired token still counts', async () => {
    const grant = await verifyToken(credentials, await sign({ sub: 'u', video }, { exp: now() - 2 }));
    assert.equal(grant.identity, 'u');
  });

  test('publishing rights: no sources when publishing is off, every source when the token names none', async () => {
    const off = await verifyToken(
      credentials,
      await sign({ sub: 'u', video: { ...video, canPublish: false, canPublishSources: ['camera'] } }),
    );
    assert.deepEqual(off.sources, []);
    const all = await verifyToken(credentials, await sign({ sub: 'u', video }));
    assert.equal(all.sources.length, 4);
    const some = await verifyToken(
      credentials,
      await sign({ sub: 'u', video: { ...video, canPublishSources: ['microphone', 'bogus'] } }),
    );
    assert.deepEqual(some.sources, [TrackSource.MICROPHONE]);
  });

  test('the key pair comes from the settings, with a local default and a minimum secret length', () => {
    assert.deepEqual(mediaCredentials({}), { apiKey: 'zorvant-local', apiSecret: DEFAULT_API_SECRET, isDefault: true });
    assert.deepEqual(mediaCredentials({ ZORVANT_MEDIA_API_KEY: 'k', ZORVANT_MEDIA_API_SECRET: 's'.repeat(32) }), {
      apiKey: 'k',
      apiSecret: 's'.repeat(32),
      isDefault: false,
    });
    assert.throws(() => mediaCredentials({ ZORVANT_MEDIA_API_SECRET: 'short' }), /at least 32/);
  });
});

describe('speakers', () => {
  // [time ms, { participant: level in -dBov }] observed before an update at that time
  const run = (steps, options) => {
    const detector = new SpeakerDetector(options);
    return steps.map(([at, levels, forget]) => {
      for (const [id, level] of Object.entries(levels ?? {})) for (let i = 0; i < 10; i++) detector.observe(id, level);
      const forgotten = forget ? detector.forget(forget) : [];
      return [...forgotten, ...detector.update(at)].map((c) => `${c.id}:${c.active ? 'on' : 'off'}`);
    });
  };

  test('loud packets start a speaker at once; quiet ones stop it only after the hold time', () => {
    assert.deepEqual(
      run([
        [0, { a: 127, b: 20 }],
        [200, { a: 127, b: 20 }],
        [400, { a: 127, b: 127 }],
        [800, { a: 127, b: 127 }],
        [1000, { a: 10, b: 127 }],
      ]),
      [['b:on'], [], [], ['b:off'], ['a:on']],
    );
  });

  test('silence below the threshold never counts, however long', () => {
    assert.deepEqual(
      run([
        [0, { a: 60 }],
        [200, { a: 55 }],
        [400, {}],
      ]),
      [[], [], []],
    );
  });

  test('no packets at all stops a speaker after the hold time too', () => {
    assert.deepEqual(
      run([
        [0, { a: 10 }],
        [300, {}],
        [700, {}],
      ]),
      [['a:on'], [], ['a:off']],
    );
  });

  test('forgetting a speaker (muted, left) reports it silent once; forgetting a silent one reports nothing', () => {
    assert.deepEqual(
      run([
        [0, { a: 10, b: 127 }],
        [100, {}, 'a'],
        [200, {}, 'b'],
        [300, {}, 'a'],
      ]),
      [['a:on'], ['a:off'], [], []],
    );
  });

  test('who speaks now, for a participant who comes in', () => {
    const detector = new SpeakerDetector();
    for (const [id, level] of [
      ['a', 30],
      ['b', 90],
      ['c', 10],
    ])
      for (let i = 0; i < 5; i++) detector.observe(id, level);
    detector.update(0);
    assert.deepEqual(
      detector.speaking().map((s) => s.id),
      ['c', 'a'],
    );
    detector.update(1000);
    assert.deepEqual(detector.speaking(), []);
  });

  test('several start together: loudest first', () => {
    assert.deepEqual(run([[0, { a: 40, b: 5, c: 20 }]]), [['b:on', 'c:on', 'a:on']]);
  });

  test('the level is read from the negotiated extension id, without the voice flag', () => {
    const ext = [
      { id: 3, payload: Buffer.from([0x80 | 42]) },
      { id: 1, payload: Buffer.from('0') },
    ];
    assert.equal(audioLevelOf(ext, 3), 42);
    assert.equal(audioLevelOf(ext, 5), null);
    assert.equal(audioLevelOf(ext, undefined), null);
    assert.equal(audioLevelOf([{ id: 3, payload: Buffer.alloc(0) }], 3), null);
  });
});

describe('key frames', () => {
  // One connection that sends a subscriber's track (SSRC 20) and receives the microphone it
  // publishes (SSRC 10); the browser signs its feedback with its microphone's SSRC.
  function oneConnection() {
    const got = [];
    const router = new RtpRouter();
    const sender = Object.assign(Object.create(RTCRtpSender.prototype), {
      handleRtcpPacket: (packet) => got.push(['sender', packet.feedback.count]),
    });
    const receiver = { handleRtcpPacket: (packet) => got.push(['receiver', packet.feedback.count]) };
    router.ssrcTable[20] = sender;
    router.ssrcTable[10] = receiver;
    routeFeedbackToMediaSender(router);
    return { router, got };
  }
  const pli = (senderSsrc, mediaSsrc) =>
    new RtcpPayloadSpecificFeedback({ feedback: new PictureLossIndication({ senderSsrc, mediaSsrc }) });

  for (const [name, packet, expected] of [
    [
      'a picture loss indication signed with a track the browser publishes',
      pli(10, 20),
      [['sender', PictureLossIndication.count]],
    ],
    [
      'a picture loss indication signed with an SSRC the server does not know',
      pli(1, 20),
      [['sender', PictureLossIndication.count]],
    ],
    [
      'a picture loss indication about a stream the server only receives',
      pli(1, 10),
      [['receiver', PictureLossIndication.count]],
    ],
    [
      'a bitrate estimate, routed by the streams it names',
      new RtcpPayloadSpecificFeedback({
        feedback: new ReceiverEstimatedMaxBitrate({
          senderSsrc: 20,
          mediaSsrc: 0,
          bitrate: 1000n,
          ssrcFeedbacks: [10],
        }),
      }),
      [['receiver', ReceiverEstimatedMaxBitrate.count]],
    ],
  ])
    test(`feedback ${name} reaches the right end`, () => {
      const { router, got } = oneConnection();
      router.routeRtcp(packet);
      assert.deepEqual(got, expected);
    });

  test("a key frame asked for before the publisher's first packet is asked for with that packet", () => {
    const plis = [];
    let onRtp;
    const track = {
      ssrc: undefined,
      onReceiveRtp: { subscribe: (fn) => ((onRtp = fn), { unSubscribe() {} }) },
    };
    const transceiver = { receiver: { track, sendRtcpPLI: async (ssrc) => plis.push(ssrc) } };
    const publication = new Publication(
      { room: { speakers: { observe() {} } } },
      { sid: 'TR_1', type: TrackType.VIDEO, source: TrackSource.CAMERA },
      transceiver,
    );
    publication.requestKeyframe();
    assert.deepEqual(plis, []);
    track.ssrc = 77;
    onRtp({ header: { extensions: [] } });
    onRtp({ header: { extensions: [] } });
    assert.deepEqual(plis, [77]);
  });
});
