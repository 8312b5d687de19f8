// Voice through the stand-in media server with the real, unmodified livekit-client in Debian's
// Chromium (fake microphone, camera and screen): a bare page per participant, tokens from the
// stand-in service, media over WebRTC on loopback.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as jose from 'jose';
import { newPage } from '../tools/harness/browser.mjs';
import { loginTokens } from '../tools/harness/signin.mjs';
import { requestMediaToken, startTestMedia, startVoicePage } from '../tools/harness/media.mjs';
import { webSuite } from './lib/suite.mjs';
import { poll, sleep } from '../tools/harness/wait.mjs';

const ACCOUNTS = {
  demo: { email: 'demo@zorvant.test', password: 'demo-password' },
  vera: { email: 'vera@zorvant.test', password: 'vera-password' },
  lev: { email: 'lev@zorvant.test', password: 'lev-password' },
};
const WAIT = { timeout: 20_000, polling: 100 };
const STEP = { timeout: 60_000 };

let voicePage;
let lounge;
const suite = webSuite({
  media: true,
  setUp: async (s) => {
    voicePage = await startVoicePage();
    lounge = (await s.service.admin('state')).servers.find((server) => server.name === 'Зорвант Лаунж');
  },
});
after(() => voicePage?.close());

const voiceChannels = () => lounge.channels.filter((c) => c.channel_type === 'voice');

async function accessToken(who) {
  return (await loginTokens(suite.service.url, ACCOUNTS[who])).access_token;
}

/** A participant's page, joined to `channel` with a voice token from the service. */
async function participant(who, channel, { options = {} } = {}) {
  const { context, page, problems } = await newPage(suite.browser);
  await page.goto(`${voicePage.url}/`);
  await page.waitForFunction(() => window.voice);
  const token = await requestMediaToken(suite.service.url, await accessToken(who), channel.id);
  assert.equal(token.status, 200, token.message);
  const joined = await page.evaluate(([url, t, o]) => window.voice.join(url, t, o), [token.url, token.token, options]);
  assert.ok(joined.ok, joined.message);
  return { who, page, context, problems, identity: joined.identity, close: () => context.close() };
}

const state = (p) => p.page.evaluate(() => window.voice.state());
const remote = async (p, identity) => (await state(p)).remotes.find((r) => r.identity === identity);
const waitFor = (p, fn, arg) => p.page.waitForFunction(fn, arg, WAIT);

const inbound = (p, identity, source) => p.page.evaluate(([i, s]) => window.voice.inbound(i, s), [identity, source]);

/** Inbound RTP of `identity`'s `source` track as `p` receives it, from its first packet and 1.5 s later. */
async function inboundGrowth(p, identity, source) {
  const first = await poll(
    async () => {
      const stats = await inbound(p, identity, source);
      return stats?.packets > 0 && stats;
    },
    { timeout: WAIT.timeout, what: `${source} packets from ${identity} at ${p.who}` },
  );
  await sleep(1500);
  return { first, second: await inbound(p, identity, source) };
}

describe('two participants in one voice room', () => {
  let a;
  let b;
  before(async () => {
    const [channel] = voiceChannels();
    a = await participant('demo', channel);
    await a.page.evaluate(() => window.voice.publishMic());
    b = await participant('vera', channel);
    await b.page.evaluate(() => window.voice.publishMic());
  });
  after(async () => {
    await a?.close();
    await b?.close();
  });

  test('each sees the other, with the name the token carries', STEP, async () => {
    await waitFor(a, (i) => window.voice.state().remotes.some((r) => r.identity === i), b.identity);
    await waitFor(b, (i) => window.voice.state().remotes.some((r) => r.identity === i), a.identity);
    assert.equal((await remote(a, b.identity)).name, 'Вера');
    assert.equal((await remote(b, a.identity)).name, 'demo');
    assert.ok((await state(a)).connected && (await state(b)).connected);
  });

  test('the audio each one subscribes to arrives: inbound RTP bytes grow', STEP, async () => {
    for (const [receiver, sender] of [
      [a, b],
      [b, a],
    ]) {
      const { first, second } = await inboundGrowth(receiver, sender.identity, 'microphone');
      assert.ok(second.bytes > first.bytes, `${receiver.who} from ${sender.who}: ${first.bytes} → ${second.bytes}`);
      assert.ok(
        second.packets - first.packets >= 30,
        `about 50 packets a second, got ${second.packets - first.packets} in 1.5 s`,
      );
    }
  });

  test(
    'a loud microphone makes its participant an active speaker on the other side; muting ends it',
    STEP,
    async () => {
      // Chromium's fake microphone is mostly quiet with short loud beeps; a steady tone speaks throughout.
      await a.page.evaluate(() => window.voice.micTone());
      await waitFor(
        b,
        (i) => window.voice.state().remotes.find((r) => r.identity === i)?.speaking === true,
        a.identity,
      );
      assert.ok(
        (await b.page.evaluate(() => window.voice.events)).some(
          (e) => e.type === 'activeSpeakers' && e.identities.length > 0,
        ),
      );
      await a.page.evaluate(() => window.voice.setMicMuted(true));
      await waitFor(
        b,
        (i) => window.voice.state().remotes.find((r) => r.identity === i)?.speaking === false,
        a.identity,
      );
      await a.page.evaluate(() => window.voice.setMicMuted(false));
    },
  );

  test('muting on one side shows as muted on the other; unmuting too', STEP, async () => {
    const micMuted = (i) =>
      window.voice
        .state()
        .remotes.find((r) => r.identity === i)
        ?.tracks.find((t) => t.source === 'microphone')?.muted;
    await a.page.evaluate(() => window.voice.setMicMuted(true));
    await waitFor(
      b,
      (i) =>
        window.voice
          .state()
          .remotes.find((r) => r.identity === i)
          ?.tracks.find((t) => t.source === 'microphone')?.muted === true,
      a.identity,
    );
    assert.ok(
      (await b.page.evaluate(() => window.voice.events)).some(
        (e) => e.type === 'trackMuted' && e.source === 'microphone',
      ),
    );
    await a.page.evaluate(() => window.voice.setMicMuted(false));
    await waitFor(
      b,
      (i) =>
        window.voice
          .state()
          .remotes.find((r) => r.identity === i)
          ?.tracks.find((t) => t.source === 'microphone')?.muted === false,
      a.identity,
    );
    assert.equal(await b.page.evaluate(micMuted, a.identity), false);
  });

  test('a camera track arrives on the other side and its frames decode at the size sent', STEP, async () => {
    await a.page.evaluate(() => window.voice.publishCamera());
    const { first, second } = await inboundGrowth(b, a.identity, 'camera');
    if (!(second.frames > first.frames)) {
      const sent = await a.page.evaluate(() => window.voice.outbound('camera'));
      assert.fail(`frames ${first.frames} → ${second.frames}: ${JSON.stringify(second)}, sent ${JSON.stringify(sent)}`);
    }
    // The publisher sends simulcast; the server forwards its largest encoding.
    assert.ok(second.height >= 360, `height ${second.height}`);
    await a.page.evaluate(() => window.voice.stopCamera());
    await waitFor(
      b,
      (i) =>
        !window.voice
          .state()
          .remotes.find((r) => r.identity === i)
          ?.tracks.some((t) => t.source === 'camera'),
      a.identity,
    );
  });

  test('a screen share ("screen", the screen source) arrives and ends cleanly', STEP, async () => {
    await b.page.evaluate(() => window.voice.publishScreen());
    await waitFor(
      a,
      (i) =>
        window.voice
          .state()
          .remotes.find((r) => r.identity === i)
          ?.tracks.some((t) => t.source === 'screen_share' && t.subscribed && t.live),
      b.identity,
    );
    const share = (await remote(a, b.identity)).tracks.find((t) => t.source === 'screen_share');
    assert.equal(share.name, 'screen');
    const { first, second } = await inboundGrowth(a, b.identity, 'screen_share');
    assert.ok(second.frames > first.frames);
    await b.page.evaluate(() => window.voice.stopScreen());
    await waitFor(
      a,
      (i) =>
        !window.voice
          .state()
          .remotes.find((r) => r.identity === i)
          ?.tracks.some((t) => t.source === 'screen_share'),
      b.identity,
    );
    const events = (await a.page.evaluate(() => window.voice.events))
      .filter((e) => e.source === 'screen_share')
      .map((e) => e.type);
    assert.deepEqual(events, ['trackSubscribed', 'trackUnsubscribed', 'trackUnpublished']);
    // The microphone goes on as before.
    const { first: f2, second: s2 } = await inboundGrowth(a, b.identity, 'microphone');
    assert.ok(s2.bytes > f2.bytes);
  });

  test('leaving removes the participant on the other side', STEP, async () => {
    await a.page.evaluate(() => window.voice.leave());
    await waitFor(b, (i) => !window.voice.state().remotes.some((r) => r.identity === i), a.identity);
    assert.ok(
      (await b.page.evaluate(() => window.voice.events)).some(
        (e) => e.type === 'participantDisconnected' && e.identity === a.identity,
      ),
    );
    assert.deepEqual(suite.media.occupants(voiceChannels()[0].id), [b.identity]);
    for (const p of [a, b]) assert.deepEqual(p.problems, [], `${p.who}: page errors`);
  });
});

describe('refusals', () => {
  test('a third participant in a room with user limit 2 gets no token from the service', STEP, async () => {
    const [, channel] = voiceChannels();
    const owner = await accessToken('demo');
    const patch = await fetch(`${suite.service.url}/api/v1/channels/${channel.id}`, {
      method: 'PATCH',
      headers: { Authorization: `Bearer ${owner}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ user_limit: 2 }),
    });
    assert.equal(patch.status, 200);
    const a = await participant('demo', channel);
    const b = await participant('vera', channel);
    try {
      const third = await requestMediaToken(suite.service.url, await accessToken('lev'), channel.id);
      assert.equal(third.status, 403);
      assert.equal(third.message, 'Канал заполнен: лимит 2 участников');
      // The one already in keeps its place and may come back.
      assert.equal((await requestMediaToken(suite.service.url, await accessToken('vera'), channel.id)).status, 200);
    } finally {
      await a.close();
      await b.close();
    }
  });

  test('stale, forged and other-room tokens are refused with the reason', STEP, async () => {
    const [first, second] = voiceChannels();
    const good = await requestMediaToken(suite.service.url, await accessToken('lev'), first.id);
    const other = await requestMediaToken(suite.service.url, await accessToken('lev'), second.id);
    const { apiKey, apiSecret } = suite.media.credentials;
    const forge = (secret, exp) =>
      new jose.SignJWT({ sub: 'usr_3', video: { roomJoin: true, room: first.id } })
        .setProtectedHeader({ alg: 'HS256' })
        .setIssuer(apiKey)
        .setExpirationTime(exp)
        .sign(new TextEncoder().encode(secret));
    const cases = [
      [
        'expired an hour ago',
        good.url,
        await forge(apiSecret, Math.floor(Date.now() / 1000) - 3600),
        'Срок действия токена истёк',
      ],
      ['signed with another secret', good.url, await forge('x'.repeat(40), '10m'), 'Подпись токена не сходится'],
      ['for another room', good.url, other.token, 'Токен выдан для другой комнаты'],
    ];
    const { context, page, problems } = await newPage(suite.browser);
    try {
      await page.goto(`${voicePage.url}/`);
      await page.waitForFunction(() => window.voice);
      for (const [why, url, token, reason] of cases) {
        const result = await page.evaluate(([u, t]) => window.voice.join(u, t), [url, token]);
        assert.equal(result.ok, false, why);
        assert.ok(result.message.endsWith(reason), `${why}: ${result.message}`);
      }
      assert.deepEqual(suite.media.occupants(first.id), []);
    } finally {
      await context.close();
    }
    // The library logs the refused socket itself; nothing else went wrong on the page.
    assert.deepEqual(
      problems.filter((p) => !/WebSocket|websocket|signal|401/.test(p)),
      [],
    );
  });
});

describe('a media server without the one-connection path', () => {
  let old;
  before(async () => {
    old = await startTestMedia({ singlePeerConnection: false, credentials: suite.media.credentials });
  });
  after(() => old?.close());

  test('the library falls back to two peer connections; audio and camera still flow', STEP, async () => {
    const [channel] = voiceChannels();
    const join = async (who) => {
      const token = await requestMediaToken(suite.service.url, await accessToken(who), channel.id);
      const { context, page } = await newPage(suite.browser);
      await page.goto(`${voicePage.url}/`);
      await page.waitForFunction(() => window.voice);
      const url = token.url.replace(suite.media.url, old.url);
      const joined = await page.evaluate(([u, t]) => window.voice.join(u, t), [url, token.token]);
      assert.ok(joined.ok, joined.message);
      return { who, page, context, identity: joined.identity };
    };
    const a = await join('demo');
    const b = await join('vera');
    try {
      await a.page.evaluate(() => window.voice.publishMic());
      await a.page.evaluate(() => window.voice.publishCamera());
      const audio = await inboundGrowth(b, a.identity, 'microphone');
      assert.ok(audio.second.bytes > audio.first.bytes);
      const video = await inboundGrowth(b, a.identity, 'camera');
      assert.ok(video.second.frames > video.first.frames);
      assert.deepEqual(old.occupants(channel.id).sort(), [a.identity, b.identity].sort());
    } finally {
      await a.context.close();
      await b.context.close();
    }
  });
});
