// The built client in a call through the stand-in media server, in Debian's Chromium with the fake
// microphone, camera and screen: two (and for the limit three) accounts in their own browser
// contexts, each joined from the channel list and steered from the voice bar. Screenshots of the
// bar, the joined-voice box and the tiles in both themes go to build/e2e/voice/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join as joinPath } from 'node:path';
import { loginTokens } from '../tools/harness/signin.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import {
  ACCOUNTS,
  BAR_PARTICIPANTS,
  browserParticipant,
  channelMembers,
  clickTitled,
  INBOUND_AUDIO_BYTES,
  LIVE_MICROPHONES,
  joinChannel,
  clickJoinInList,
  NOTICE,
  ROOM_AUDIO,
  setControl,
  setControlOf,
  SOUNDS,
  tileOf,
  voiceSuite,
} from './lib/voice-client.mjs';
import { poll, sleep } from '../tools/harness/wait.mjs';

const STEP = { timeout: 90_000 };
const shots = joinPath(outputDir, 'voice');

const { suite, world } = voiceSuite(shots);
const { ids } = world;
const voiceChannel = (name) => world.voiceChannel(name);
const participant = (who) => browserParticipant(suite.browser, suite.web.url, who);

const namesUnder = (p, channel) => p.eval(channelMembers(channel.id));
const barEntry = async (p, name) => (await p.eval(BAR_PARTICIPANTS)).find((e) => e.name === name);
const pageErrors = (p) => p.problems.filter((line) => line.startsWith('pageerror'));

/** Screenshots of `selector` (the whole page for null) in both themes. */
async function shot(p, selector, name) {
  for (const theme of ['dark', 'light']) {
    await p.eval(`document.documentElement.setAttribute('data-theme', '${theme}')`);
    const path = joinPath(shots, `${name}-${theme}.png`);
    if (selector) await p.page.locator(selector).first().screenshot({ path });
    else await p.page.screenshot({ path });
  }
  await p.eval(`document.documentElement.setAttribute('data-theme', 'dark')`);
}

describe('two accounts in one voice channel of the client', () => {
  const channel = () => voiceChannel('Общий голосовой');
  let demo;
  let vera;

  before(async () => {
    demo = await participant('demo');
    vera = await participant('vera');
    await joinChannel(demo, channel());
    await joinChannel(vera, channel());
  });
  after(async () => {
    await demo?.close();
    await vera?.close();
  });

  test('both joined from the channel list and each sees the other under the channel and in the bar', STEP, async () => {
    for (const [p, other] of [
      [demo, vera],
      [vera, demo],
    ]) {
      await p.until(`${channelMembers(channel().id)}.length === 2`);
      assert.deepEqual(
        (await namesUnder(p, channel())).sort(),
        [`${p.who === 'demo' ? 'demo' : 'Вера'} (вы)`, ACCOUNTS[other.who].name].sort(),
      );
      assert.ok(await barEntry(p, ACCOUNTS[other.who].name), `${p.who} lists ${other.who} in the bar`);
    }
    assert.ok((await demo.eval(SOUNDS)).includes('user-join'), 'demo heard vera arrive');
    assert.ok((await vera.eval(SOUNDS)).includes('voice-join'));
  });

  test('the audio each one receives grows: inbound RTP bytes', STEP, async () => {
    for (const p of [demo, vera]) {
      await p.until(`${INBOUND_AUDIO_BYTES}.then((b) => b > 0)`);
      const first = await p.eval(INBOUND_AUDIO_BYTES);
      await poll(async () => (await p.eval(INBOUND_AUDIO_BYTES)) > first, { what: `more audio at ${p.who}` });
      assert.ok((await p.eval(INBOUND_AUDIO_BYTES)) > first, `${p.who} receives audio`);
    }
  });

  test(
    'muting from the bar shows as muted on the other side and ends the capture; unmuting takes it again',
    STEP,
    async () => {
      assert.equal(await demo.eval(LIVE_MICROPHONES), 1);
      await demo.eval(clickTitled('Выключить микрофон', '.voice-bar'));
      await vera.until(`${BAR_PARTICIPANTS}.some((e) => e.name === 'demo' && e.micOff)`);
      assert.ok(await demo.eval(`!!document.querySelector('.voice-bar button[title="Включить микрофон"].is-active')`));
      // In voice-activity mode a muted microphone is not captured at all.
      await demo.until(`${LIVE_MICROPHONES} === 0`);
      await demo.eval(clickTitled('Включить микрофон', '.voice-bar'));
      await vera.until(`${BAR_PARTICIPANTS}.some((e) => e.name === 'demo' && !e.micOff)`);
      await demo.until(`${LIVE_MICROPHONES} === 1`);
      const sounds = await demo.eval(SOUNDS);
      assert.deepEqual(
        sounds.filter((s) => s === 'mute' || s === 'unmute'),
        ['mute', 'unmute'],
      );
    },
  );

  test("a participant's volume from the bar sets the playback of that person's voice", STEP, async () => {
    await vera.until(`${ROOM_AUDIO}.length > 0`);
    await vera.eval(clickTitled('Громкость участника', '.voice-bar'));
    await vera.eval(setControl('.voice-user-volume input', 30));
    await vera.until(`${ROOM_AUDIO}.every((a) => Math.abs(a.volume - 0.3) < 0.001)`);
    assert.ok(await vera.eval(`document.querySelector('.voice-user-volume').textContent.includes('Громкость 30%')`));
    await vera.eval(setControl('.voice-user-volume input', 100));
    await vera.until(`${ROOM_AUDIO}.every((a) => a.volume === 1)`);
  });

  test('deafening stops playback locally and mutes; undeafening plays again and stays muted', STEP, async () => {
    await vera.eval(clickTitled('Заглушить всех', '.voice-bar'));
    await vera.until(`${ROOM_AUDIO}.length > 0 && ${ROOM_AUDIO}.every((a) => a.muted)`);
    assert.ok(await vera.eval(`document.querySelector('.voice-bar-top small').textContent === 'Звук отключен'`));
    await demo.until(`${BAR_PARTICIPANTS}.some((e) => e.name === 'Вера' && e.micOff)`);
    await vera.eval(clickTitled('Включить звук', '.voice-bar'));
    await vera.until(`${ROOM_AUDIO}.every((a) => !a.muted)`);
    assert.ok(await vera.eval(`document.querySelector('.voice-bar-top small').textContent === 'Микрофон выключен'`));
    await vera.eval(clickTitled('Включить микрофон', '.voice-bar'));
    await demo.until(`${BAR_PARTICIPANTS}.some((e) => e.name === 'Вера' && !e.micOff)`);
  });

  test('a camera switched on from the bar shows as a tile on the other side, and goes with it', STEP, async () => {
    await demo.eval(clickTitled('Включить камеру', '.voice-bar'));
    await vera.until(`${tileOf('camera', ids.demo)}?.videoWidth > 0`);
    assert.equal((await vera.eval(tileOf('camera', ids.demo))).caption, 'demo');
    await demo.until(`${tileOf('camera', ids.demo)}?.caption === 'Вы транслируете'`);
    await vera.until(`${BAR_PARTICIPANTS}.some((e) => e.name === 'demo' && e.camera)`);
    await shot(vera, '.screen-tiles', 'camera-tile-remote');
    await demo.eval(clickTitled('Выключить камеру', '.voice-bar'));
    await vera.until(`${tileOf('camera', ids.demo)} === null`);
  });

  test('a screen share from the bar reaches the other side at the chosen quality and ends cleanly', STEP, async () => {
    // The voice settings live in the settings overlay's voice section, reached from the account bar.
    await demo.eval(clickTitled('Настройки', '.account-actions'));
    await demo.until(
      `[...document.querySelectorAll('.settings-overlay-nav button')].some((b) => b.textContent === 'Голос и видео')`,
    );
    await demo.eval(
      `[...document.querySelectorAll('.settings-overlay-nav button')].find((b) => b.textContent === 'Голос и видео').click(), true`,
    );
    await demo.until(`!!document.querySelector('.settings-overlay .voice-settings')`);
    await shot(demo, '.settings-overlay', 'voice-settings');
    const quality = `[...document.querySelectorAll('.voice-settings select')].find((s) => s.closest('label').textContent.startsWith('Качество'))`;
    await demo.eval(setControlOf(quality, '720p'));
    await demo.eval(clickTitled('Закрыть настройки', '.settings-overlay'));
    await demo.until(`!document.querySelector('.settings-overlay')`);
    assert.equal(await demo.eval(`localStorage.getItem('zorvant_screen_quality')`), '720p');

    await demo.eval(clickTitled('Показать экран', '.voice-bar'));
    await vera.until(`(${tileOf('screen', ids.demo)})?.canvas?.[1] === 720`);
    assert.deepEqual((await vera.eval(tileOf('screen', ids.demo))).canvas, [1280, 720]);
    await demo.until(`${tileOf('screen', ids.demo)}?.caption === 'Вы транслируете'`);
    await vera.until(`${BAR_PARTICIPANTS}.some((e) => e.name === 'demo' && e.screen)`);
    // The sound plays once the share's sound is on the air too, which can come after the other side sees the video.
    await demo.until(`${SOUNDS}.includes('stream-start')`);
    await shot(vera, '.screen-tiles', 'screen-tile-remote');
    await shot(demo, '.screen-tiles', 'screen-tile-own');
    await shot(demo, '.voice-bar', 'voice-bar-sharing');
    await shot(vera, '.account-voice', 'joined-voice-box');
    await shot(vera, null, 'call-page');

    // Hiding the streams from the joined-voice box, and showing them again.
    await vera.eval(`document.querySelector('.watch-stream-btn').click()`);
    await vera.until(`${tileOf('screen', ids.demo)} === null`);
    await vera.eval(`document.querySelector('.watch-stream-btn').click()`);
    await vera.until(`${tileOf('screen', ids.demo)} !== null`);

    await demo.eval(clickTitled('Остановить показ экрана', '.voice-bar'));
    await vera.until(`${tileOf('screen', ids.demo)} === null`);
    await demo.until(
      `${tileOf('screen', ids.demo)} === null && !!document.querySelector('.voice-bar button[title="Показать экран"]')`,
    );
    await vera.until(`${BAR_PARTICIPANTS}.some((e) => e.name === 'demo' && !e.screen)`);
    // The stop sound follows the unpublish's answer, which can come after the tile is gone.
    await demo.until(`${SOUNDS}.includes('stream-stop')`);
  });

  test('leaving removes the participant on the other side and plays the leave sounds', STEP, async () => {
    await shot(demo, '.voice-bar', 'voice-bar');
    await vera.eval(clickTitled('Завершить', '.voice-bar'));
    await vera.until(`!document.querySelector('.voice-bar') && !document.querySelector('.account-voice')`);
    await demo.until(`${channelMembers(channel().id)}.length === 1`);
    assert.equal(await barEntry(demo, 'Вера'), undefined);
    assert.ok((await vera.eval(SOUNDS)).includes('voice-leave'));
    await demo.until(`${SOUNDS}.includes('user-leave')`);
    assert.match(await vera.eval(NOTICE), /Вы вышли из голосового канала: Общий голосовой/);
    assert.deepEqual([...pageErrors(demo), ...pageErrors(vera)], []);
  });
});

describe('a channel at its user limit', () => {
  test('a third account is refused with the limit and stays out', STEP, async () => {
    const room = voiceChannel('Тихая комната');
    const { access_token: owner } = await loginTokens(suite.service.url, ACCOUNTS.demo);
    const patch = await fetch(`${suite.service.url}/api/v1/channels/${room.id}`, {
      method: 'PATCH',
      headers: { Authorization: `Bearer ${owner}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ user_limit: 2 }),
    });
    assert.equal(patch.status, 200);
    const people = [];
    try {
      for (const who of ['demo', 'vera', 'lev']) people.push(await participant(who));
      const [demo, vera, lev] = people;
      await joinChannel(demo, room);
      await joinChannel(vera, room);
      await demo.until(`${channelMembers(room.id)}.length === 2`);
      await clickJoinInList(lev, room.id);
      await lev.until(`(${NOTICE} ?? '').includes('Канал заполнен: лимит 2 участников')`);
      assert.equal(await lev.eval(NOTICE), 'Не удалось подключиться к голосу: Канал заполнен: лимит 2 участников');
      assert.equal(await lev.eval(`!!document.querySelector('.voice-bar')`), false);
      await sleep(500);
      assert.equal((await namesUnder(demo, room)).length, 2);
    } finally {
      for (const p of people) await p.close();
    }
  });
});
