// The real `zorvant` shell in a call through the stand-in media server, under Xvfb with the fake
// microphone and camera (QTWEBENGINE_CHROMIUM_FLAGS), with a second account in Debian's Chromium.
// It joins from the channel list and is steered from its voice bar. With the user agent of Windows
// set for the test, the screen button takes the native path: the capture-source picker over the
// shell's list with the test windows (whose titles it leaves alone), and the stand-in helper.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join as joinPath } from 'node:path';
import { loginTokens } from '../tools/harness/signin.mjs';
import { MEDIA_CHROMIUM_ARGS } from '../tools/harness/media.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import { startShell, startXvfb } from '../tools/harness/shell.mjs';
import { TestWindows } from '../tools/harness/test-windows.mjs';
import {
  ACCOUNTS,
  BAR_PARTICIPANTS,
  browserParticipant as inBrowser,
  channelMembers,
  clickTitled,
  INBOUND_AUDIO_BYTES,
  INSTRUMENT,
  joinChannel,
  clickJoinInList,
  LOUNGE,
  NOTICE,
  poll as pollEvery,
  ROOM_AUDIO,
  SOUNDS,
  tileOf,
  voiceSuite,
  WAIT_MS,
} from './lib/voice-client.mjs';
import { sleep } from '../tools/harness/wait.mjs';

const APP_ID = 'ru.zorvantchat.client';
const STEP = { timeout: 120_000 };
// The shell adds its own switches to these.
const SHELL_MEDIA_FLAGS = MEDIA_CHROMIUM_ARGS.filter((a) => a !== '--use-fake-ui-for-media-stream').join(' ');
const shots = joinPath(outputDir, 'voice-shell');

const { suite, world } = voiceSuite(shots);
const { ids } = world;
const voiceChannel = (name) => world.voiceChannel(name);
// The shell's page answers over DevTools; a slower poll leaves it room.
const poll = (check, what) => pollEvery(check, what, 150);

/** The shell on its own display, signed in as `who` through the stored session, showing the lounge. */
async function shellParticipant(who, x) {
  const dataHome = mkdtempSync(joinPath(tmpdir(), 'zorvant-voice-e2e-'));
  const shell = await startShell({
    display: x.display,
    dataHome,
    env: { QTWEBENGINE_CHROMIUM_FLAGS: SHELL_MEDIA_FLAGS },
  });
  const page = await shell.page('app://localhost/');
  await page.waitFor(`!!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
  await page.evaluate(`window.__ZORVANT_SHELL__.invoke('plugin:window|show', {})`);
  await page.send('Page.enable');
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: INSTRUMENT });
  const { access_token: accessToken, refresh_token: refreshToken } = await loginTokens(
    suite.service.url,
    ACCOUNTS[who],
  );
  const session = JSON.stringify({ accessToken, refreshToken });
  await page.evaluate(`localStorage.setItem('zorvant_session', ${JSON.stringify(session)}); location.reload(); true`);
  await page.waitFor(`!!document.querySelector('.server-rail .server-pill[title="${LOUNGE}"]')`, { timeout: WAIT_MS });
  await page.evaluate(`document.querySelector('.server-rail .server-pill[title="${LOUNGE}"]').click(), true`);
  await page.waitFor(`document.querySelector('.panel-header strong')?.textContent === '${LOUNGE}'`);
  const logFile = joinPath(dataHome, APP_ID, 'logs', 'screenshare.log');
  return {
    who,
    shell,
    page,
    eval: (expression) => page.evaluate(expression),
    until: (expression) => poll(() => page.evaluate(expression), expression),
    helperLog: () => (existsSync(logFile) ? readFileSync(logFile, 'utf8') : ''),
    close: async () => {
      page.close();
      await shell.stop();
      // A session bus that the shell's start launched outlives the shell and keeps its folder here; a
      // temporary folder left behind is no failure of the test.
      try {
        rmSync(dataHome, { recursive: true, force: true, maxRetries: 5 });
      } catch {}
    },
  };
}

/** An account in a context of the suite's Chromium. */
const browserParticipant = (who) => inBrowser(suite.browser, suite.web.url, who);

/** A DevTools screenshot of the shell's page in each theme. */
async function shellShot(p, name) {
  for (const theme of ['dark', 'light']) {
    await p.eval(`document.documentElement.setAttribute('data-theme', '${theme}')`);
    await sleep(200);
    const { data } = await p.page.send('Page.captureScreenshot', { format: 'png' });
    writeFileSync(joinPath(shots, `${name}-${theme}.png`), Buffer.from(data, 'base64'));
  }
  await p.eval(`document.documentElement.setAttribute('data-theme', 'dark')`);
}

describe('the shell and a browser in one voice channel', () => {
  const channel = () => voiceChannel('Общий голосовой');
  let x;
  let demo;
  let vera;

  before(async () => {
    x = await startXvfb();
    demo = await shellParticipant('demo', x);
    vera = await browserParticipant('vera');
    await joinChannel(demo, channel());
    await joinChannel(vera, channel());
  });
  after(async () => {
    await vera?.close();
    await demo?.close();
    await x?.stop();
  });

  test('both joined from the channel list and each sees the other', STEP, async () => {
    await demo.until(`${channelMembers(channel().id)}.length === 2`);
    await vera.until(`${channelMembers(channel().id)}.length === 2`);
    assert.deepEqual((await demo.eval(channelMembers(channel().id))).sort(), ['demo (вы)', 'Вера'].sort());
    assert.deepEqual((await vera.eval(channelMembers(channel().id))).sort(), ['Вера (вы)', 'demo'].sort());
    assert.ok((await demo.eval(SOUNDS)).includes('voice-join'));
  });

  test('the audio each one receives grows: inbound RTP bytes', STEP, async () => {
    for (const p of [demo, vera]) {
      await p.until(`${INBOUND_AUDIO_BYTES}.then((b) => b > 0)`);
      const first = await p.eval(INBOUND_AUDIO_BYTES);
      await poll(async () => (await p.eval(INBOUND_AUDIO_BYTES)) > first, `more audio at ${p.who}`);
      assert.ok((await p.eval(INBOUND_AUDIO_BYTES)) > first, `${p.who} receives audio`);
    }
  });

  test('muting in the shell shows on the other side; deafening stops its playback', STEP, async () => {
    await demo.eval(clickTitled('Выключить микрофон', '.voice-bar'));
    await vera.until(`${BAR_PARTICIPANTS}.some((e) => e.name === 'demo' && e.micOff)`);
    await demo.eval(clickTitled('Включить микрофон', '.voice-bar'));
    await vera.until(`${BAR_PARTICIPANTS}.some((e) => e.name === 'demo' && !e.micOff)`);

    await demo.until(`${ROOM_AUDIO}.length > 0`);
    await demo.eval(clickTitled('Заглушить всех', '.voice-bar'));
    await demo.until(`${ROOM_AUDIO}.every((a) => a.muted)`);
    await vera.until(`${BAR_PARTICIPANTS}.some((e) => e.name === 'demo' && e.micOff)`);
    await demo.eval(clickTitled('Включить звук', '.voice-bar'));
    await demo.until(`${ROOM_AUDIO}.every((a) => !a.muted)`);
    await demo.eval(clickTitled('Включить микрофон', '.voice-bar'));
  });

  test("the browser's screen share shows in the shell as a screen tile and ends cleanly", STEP, async () => {
    await vera.eval(clickTitled('Показать экран', '.voice-bar'));
    await demo.until(`(${tileOf('screen', ids.vera)})?.canvas?.[0] > 0`);
    assert.equal((await demo.eval(tileOf('screen', ids.vera))).caption, 'Вера');
    await shellShot(demo, 'screen-tile-in-shell');
    await vera.eval(clickTitled('Остановить показ экрана', '.voice-bar'));
    await demo.until(`${tileOf('screen', ids.vera)} === null`);
  });

  test("the shell's own screen share through the web view reaches the other side", STEP, async (t) => {
    // Inside the Linux shell screens go through the web view's capture, which needs the page's
    // screen-capture setting of the shell.
    const probe = await demo.eval(`navigator.mediaDevices.getDisplayMedia({ video: true }).then(
      (s) => (s.getTracks().forEach((track) => track.stop()), 'ok'), (e) => String(e))`);
    if (probe !== 'ok') {
      t.skip(`the shell refuses the web view's screen capture here: ${probe}`);
      return;
    }
    await demo.eval(clickTitled('Показать экран', '.voice-bar'));
    await vera.until(`(${tileOf('screen', ids.demo)})?.canvas?.[0] > 0`);
    await demo.until(`${tileOf('screen', ids.demo)}?.caption === 'Вы транслируете'`);
    await demo.eval(clickTitled('Остановить показ экрана', '.voice-bar'));
    await vera.until(`${tileOf('screen', ids.demo)} === null`);
  });

  test(
    'with the user agent of Windows the picker lists the test windows, leaves their titles alone and starts the helper',
    STEP,
    async () => {
      const windows = TestWindows.start(x.display);
      try {
        const first = await windows.create('Окно для показа — первое', 480, 320);
        const second = await windows.create('Окно для показа — второе', 400, 300);
        await demo.eval(`(() => {
        const agent = navigator.userAgent;
        Object.defineProperty(navigator, 'userAgent', { configurable: true, get: () => 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) ' + agent });
        return true;
      })()`);
        await demo.eval(clickTitled('Показать экран', '.voice-bar'));
        await demo.until(`!!document.querySelector('.screen-picker .screen-picker-tile')`);
        const screens = await demo.eval(`[...document.querySelectorAll('.screen-picker-tile')].map((t) => ({
        title: t.title, selected: t.classList.contains('is-selected'), preview: t.querySelector('img')?.src.slice(0, 23) }))`);
        assert.deepEqual(screens, [{ title: 'Весь экран', selected: true, preview: 'data:image/jpeg;base64,' }]);

        await demo.eval(`[...document.querySelectorAll('.screen-picker-tabs [role=tab]')][1].click(), true`);
        await demo.until(
          `[...document.querySelectorAll('.screen-picker-tile')].some((t) => t.title.includes('первое'))`,
        );
        const offered = await demo.eval(`[...document.querySelectorAll('.screen-picker-tile')].map((t) => ({
        title: t.querySelector('.screen-picker-caption span').textContent,
        app: t.querySelector('.screen-picker-caption strong')?.textContent ?? '',
        preview: !!t.querySelector('img[src^="data:image/jpeg;base64,"]') }))`);
        for (const title of ['Окно для показа — первое', 'Окно для показа — второе']) {
          assert.deepEqual(
            offered.find((o) => o.title === title),
            { title, app: 'zorvant-e2e-windows', preview: true },
          );
        }
        assert.ok(!offered.some((o) => o.title.includes('Зорвант')), 'the shell leaves its own window out');
        await shellShot(demo, 'picker-windows');

        const pick = (title) =>
          demo.eval(
            `[...document.querySelectorAll('.screen-picker-tile')].find((t) => t.title === '${title}').click(), true`,
          );
        const titles = () => Promise.all([windows.title(first), windows.title(second)]);
        const untouched = ['Окно для показа — первое', 'Окно для показа — второе'];
        for (const title of untouched) {
          await pick(title);
          await demo.until(
            `[...document.querySelectorAll('.screen-picker-tile.is-selected')].some((t) => t.title === '${title}')`,
          );
        }
        // A mark would have reached the title well within this time.
        await sleep(1000);
        assert.deepEqual(await titles(), untouched);

        // 60 fps chosen; the service allows 30 at most and 1080 lines.
        await demo.eval(`(() => {
        const fps = [...document.querySelectorAll('.screen-picker-settings select')][1];
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(fps, '60');
        fps.dispatchEvent(new Event('change', { bubbles: true }));
        return true;
      })()`);
        await demo.eval(
          `[...document.querySelectorAll('.screen-picker button')].find((b) => b.textContent === 'Начать показ').click(), true`,
        );
        await demo.until(`!document.querySelector('.screen-picker')`);
        await poll(() => demo.helperLog().includes('env QLMW_ID='), 'the helper started');
        const log = demo.helperLog();
        for (const line of [
          `env LK_URL=${suite.media.url}/room/${encodeURIComponent(channel().id)}`,
          'env QLMW_KIND=window',
          `env QLMW_ID=${second}`,
          'env QLMW_HEIGHT=0',
          'env QLMW_MAX_HEIGHT=1080',
          'env QLMW_FPS=30',
          'env QLMW_AUDIO=1',
          'env LK_TOKEN задан',
        ]) {
          assert.ok(log.includes(line), `${line} in\n${log}`);
        }
        assert.ok((await demo.eval(SOUNDS)).includes('stream-start'));
      } finally {
        await windows.stop();
      }
    },
  );

  test(
    'leaving from the shell stops the helper, removes the shell on the other side and plays the leave sounds',
    STEP,
    async () => {
      try {
        await demo.eval(clickTitled('Завершить', '.voice-bar'));
        await demo.until(`!document.querySelector('.voice-bar')`);
        await vera.until(`${channelMembers(channel().id)}.length === 1`);
        assert.ok((await demo.eval(SOUNDS)).includes('voice-leave'));
        await vera.until(`${SOUNDS}.includes('user-leave')`);
        await poll(() => demo.helperLog().includes('остановка по запросу'), 'the helper asked to stop');
      } finally {
        await demo.eval(`delete navigator.userAgent, true`);
      }
    },
  );
});

describe('the shell at a channel at its user limit', () => {
  test('is refused with the limit as the third', STEP, async () => {
    const room = voiceChannel('Тихая комната');
    const { access_token: owner } = await loginTokens(suite.service.url, ACCOUNTS.demo);
    const patch = await fetch(`${suite.service.url}/api/v1/channels/${room.id}`, {
      method: 'PATCH',
      headers: { Authorization: `Bearer ${owner}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ user_limit: 2 }),
    });
    assert.equal(patch.status, 200);
    const x = await startXvfb();
    const people = [];
    try {
      people.push(await browserParticipant('demo'), await browserParticipant('vera'));
      for (const p of people) await joinChannel(p, room);
      const lev = await shellParticipant('lev', x);
      people.push(lev);
      await clickJoinInList(lev, room.id);
      await lev.until(`(${NOTICE} ?? '').includes('Канал заполнен')`);
      assert.equal(await lev.eval(NOTICE), 'Не удалось подключиться к голосу: Канал заполнен: лимит 2 участников');
      assert.equal(await lev.eval(`!!document.querySelector('.voice-bar')`), false);
    } finally {
      for (const p of people) await p.close();
      await x.stop();
    }
  });
});
