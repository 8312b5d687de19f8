// A media server that goes away mid-call, with the built client in Debian's Chromium: two accounts in
// one voice channel, and the stand-in media server stopped as a dying server does (every connection
// cut, no leave) and started again on the same port. While livekit-client gets the room back the
// bar says so; once the library gives up, each side leaves as a leave does and is told; a join once
// the server is back is a working call. Screenshots go to build/e2e/faults-voice/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join as joinPath } from 'node:path';
import { outputDir } from '../tools/harness/settings.mjs';
import {
  ACCOUNTS,
  BAR_PARTICIPANTS,
  browserParticipant,
  channelMembers,
  clickTitled,
  INBOUND_AUDIO_BYTES,
  joinChannel,
  NOTICE,
  SOUNDS,
  tileOf,
  voiceSuite,
} from './lib/voice-client.mjs';
import { poll } from '../tools/harness/wait.mjs';

const shots = joinPath(outputDir, 'faults-voice');
const { suite, world } = voiceSuite(shots);
const { ids } = world;
const channel = () => world.voiceChannel('Общий голосовой');
const participant = (who) => browserParticipant(suite.browser, suite.web.url, who);

const STEP = { timeout: 240_000 };
const LOST = 'Связь с голосовым каналом потеряна';
const STATUS = `(document.querySelector('.voice-bar-top small')?.textContent ?? null)`;
const IN_CALL = `!!document.querySelector('.voice-bar') || !!document.querySelector('.account-voice')`;
// livekit-client's own reconnect gives up after ten tries over about 45 s.
const GIVE_UP_MS = 150_000;

/** Keeps every display capture the page makes, to see that a lost call ends it. */
const KEEP_CAPTURES = `(() => {
  const devices = navigator.mediaDevices;
  const capture = devices.getDisplayMedia.bind(devices);
  window.__captures = [];
  devices.getDisplayMedia = async (...args) => {
    const stream = await capture(...args);
    window.__captures.push(stream);
    return stream;
  };
  return true;
})()`;
const LIVE_CAPTURE_TRACKS = `window.__captures.flatMap((s) => s.getTracks()).filter((t) => t.readyState === 'live').length`;

const waitLong = (p, expression, timeout) =>
  poll(() => p.eval(expression), { timeout, interval: 250, what: `${expression} at ${p.who}` });

/** Each one lists the other in the bar and receives their sound: inbound audio grows. */
async function inOneCall(people) {
  for (const p of people) {
    const other = people.find((o) => o !== p);
    await p.until(
      `${STATUS} === 'Подключено' && ${BAR_PARTICIPANTS}.some((e) => e.name === '${ACCOUNTS[other.who].name}')`,
    );
    await p.until(`${channelMembers(channel().id)}.length === 2`);
    const first = await p.eval(INBOUND_AUDIO_BYTES);
    await p.until(`${INBOUND_AUDIO_BYTES}.then((b) => b > ${first})`);
  }
}

const count = (list, item) => list.filter((x) => x === item).length;

describe('the media server goes away under a call of two', () => {
  let demo;
  let vera;
  let people;

  before(async () => {
    demo = await participant('demo');
    vera = await participant('vera');
    people = [demo, vera];
    for (const p of people) await joinChannel(p, channel());
    await inOneCall(people);
  });
  after(async () => {
    await suite.media?.start();
    await demo?.close();
    await vera?.close();
  });

  test(
    'stopped and back while the library reconnects: "Переподключение…" meanwhile, then the same call with sound again',
    STEP,
    async () => {
      await suite.media.stop();
      for (const p of people) {
        await p.until(`${STATUS} === 'Переподключение…'`);
        assert.ok(await p.eval(`document.querySelector('.voice-bar-top strong').textContent === 'Общий голосовой'`));
        assert.ok(await p.eval(`!!document.querySelector('.account-voice')`), `${p.who} keeps the joined-voice box`);
      }
      await demo.page.locator('.voice-bar').screenshot({ path: joinPath(shots, 'voice-bar-reconnecting.png') });

      await suite.media.start();
      await inOneCall(people);
      for (const p of people) {
        assert.notEqual(await p.eval(NOTICE), LOST);
        assert.equal(count(await p.eval(SOUNDS), 'voice-leave'), 0, `${p.who} did not leave`);
      }
      assert.deepEqual(suite.media.occupants(channel().id).sort(), [ids.demo, ids.vera].sort());
    },
  );

  test(
    'stopped for good: each leaves as a leave does and is told, and joining once it is back is a working call',
    STEP,
    async () => {
      await demo.eval(KEEP_CAPTURES);
      await demo.eval(clickTitled('Показать экран', '.voice-bar'));
      await vera.until(`(${tileOf('screen', ids.demo)})?.canvas?.[1] > 0`);
      assert.ok((await demo.eval(LIVE_CAPTURE_TRACKS)) > 0, 'the screen is captured');

      await suite.media.stop();
      for (const p of people) await p.until(`${STATUS} === 'Переподключение…'`);
      for (const p of people) {
        await waitLong(p, `!(${IN_CALL})`, GIVE_UP_MS);
        assert.equal(await p.eval(NOTICE), LOST, `${p.who} is told`);
        assert.equal(count(await p.eval(SOUNDS), 'voice-leave'), 1, `${p.who} hears the leave`);
        assert.deepEqual(await p.eval(channelMembers(channel().id)), []);
        assert.equal(await p.eval(`document.querySelectorAll('.screen-tile').length`), 0);
        assert.equal(await p.eval(`localStorage.getItem('zorvant_voice_channel_id')`), null);
        assert.equal(await p.eval(`document.querySelector('.voice-join-pill')?.textContent`), 'Войти в голос');
      }
      assert.equal(await demo.eval(LIVE_CAPTURE_TRACKS), 0, 'the screen capture ended');
      await demo.page.screenshot({ path: joinPath(shots, 'call-lost.png') });

      await suite.media.start();
      for (const p of people) await joinChannel(p, channel());
      await inOneCall(people);
      for (const p of people) assert.equal(count(await p.eval(SOUNDS), 'voice-join'), 2, `${p.who} joined twice`);
      await vera.page.screenshot({ path: joinPath(shots, 'call-again.png') });
    },
  );
});
