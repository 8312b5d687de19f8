// The voice bar and the screen and camera tiles in both themes, in Debian's Chromium and in the real
// shell, with a call through the stand-in media server: Вера shares her screen and her camera, demo
// his screen, Лев watches in the shell. The tiles stand at the grid's minimum width of 280 px: the
// caption bottom left and the controls bottom right on their own plates, neither over the other nor
// over most of the picture, "Вы транслируете" whole; the bar on the brand gradient, its status green
// only while connected and unmuted.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { loginTokens } from '../tools/harness/signin.mjs';
import { MEDIA_CHROMIUM_ARGS } from '../tools/harness/media.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import { startShell, startXvfb } from '../tools/harness/shell.mjs';
import {
  ACCOUNTS,
  browserParticipant as inBrowser,
  clickTitled,
  INSTRUMENT,
  joinChannel,
  LOUNGE,
  poll,
  voiceSuite,
  WAIT_MS,
} from './lib/voice-client.mjs';
import { sleep } from '../tools/harness/wait.mjs';

const STEP = { timeout: 180_000 };
const shots = join(outputDir, 'look-voice');
const { suite, world } = voiceSuite(shots);
const channel = () => world.voiceChannel('Общий голосовой');
// The window width at which the chat column holds two tiles of exactly 280 px:
// 86 (rail) + 288 (channels) + 6 + 2 × 280 + 10 + 2 × 16 + 6 + 320 (right panel).
const WIDTH = 1308;

/** The tiles as laid out: each plate's box, whether a caption is cut, and the share of the picture they cover. */
const TILES = `[...document.querySelectorAll('.screen-tile')].map((tile) => {
  const r = (el) => el.getBoundingClientRect();
  const t = r(tile);
  const caption = tile.querySelector('figcaption');
  const controls = tile.querySelector('.screen-tile-controls');
  const c = r(caption);
  const k = r(controls);
  const span = caption.querySelector('span');
  const overlap = Math.max(0, Math.min(c.right, k.right) - Math.max(c.left, k.left)) *
    Math.max(0, Math.min(c.bottom, k.bottom) - Math.max(c.top, k.top));
  return {
    kind: tile.dataset.kind,
    caption: span.textContent,
    width: Math.round(t.width),
    captionCut: span.scrollWidth > span.clientWidth,
    captionBottomLeft: c.left - t.left < 16 && t.bottom - c.bottom < 16,
    controlsBottomRight: t.right - k.right < 16 && t.bottom - k.bottom < 16,
    overlap,
    covered: (c.width * c.height + k.width * k.height) / (t.width * t.height),
    plates: [getComputedStyle(caption).backgroundColor, getComputedStyle(controls).backgroundColor],
  };
})`;

const BAR = `(() => {
  const bar = document.querySelector('.voice-bar');
  const status = bar.querySelector('.voice-bar-top small');
  return { background: getComputedStyle(bar).backgroundImage, status: status.textContent, statusColour: getComputedStyle(status).color };
})()`;

const BRAND_GRADIENT = 'linear-gradient(135deg, rgb(192, 24, 42), rgb(127, 23, 28))';
const CONNECTED_GREEN = 'rgb(98, 210, 111)';

function assertTiles(tiles, { own }) {
  assert.ok(tiles.length >= 3, JSON.stringify(tiles));
  for (const tile of tiles) {
    const where = `${tile.kind} tile of ${tile.caption}`;
    assert.equal(tile.width, 280, `${where} at the grid's minimum width`);
    assert.ok(tile.captionBottomLeft, `${where}: the caption sits bottom left`);
    assert.ok(tile.controlsBottomRight, `${where}: the controls sit bottom right`);
    assert.equal(tile.overlap, 0, `${where}: the plates do not cover each other`);
    assert.ok(tile.covered < 0.4, `${where}: the plates cover ${Math.round(tile.covered * 100)} % of the picture`);
    assert.deepEqual(tile.plates, ['rgba(0, 0, 0, 0.62)', 'rgba(0, 0, 0, 0.62)'], `${where}: dark translucent plates`);
  }
  const mine = tiles.find((t) => t.caption === 'Вы транслируете');
  if (own) {
    assert.ok(mine, 'the own share is there');
    assert.equal(mine.captionCut, false, '"Вы транслируете" is not cut');
  }
}

/** Screenshots in both themes, through `capture(name)` of the driver. */
async function bothThemes(evaluate, capture, name) {
  for (const theme of ['light', 'dark']) {
    await evaluate(`document.documentElement.setAttribute('data-theme', '${theme}'), 1`);
    await sleep(300);
    await capture(`${name}-${theme}`);
  }
}

/** Лев in the shell on its own display, signed in through the stored session, in the lounge. */
async function shellParticipant(x) {
  const dataHome = mkdtempSync(join(tmpdir(), 'zorvant-look-voice-'));
  const flags = MEDIA_CHROMIUM_ARGS.filter((a) => a !== '--use-fake-ui-for-media-stream').join(' ');
  const shell = await startShell({ display: x.display, dataHome, env: { QTWEBENGINE_CHROMIUM_FLAGS: flags } });
  const page = await shell.page('app://localhost/');
  await page.waitFor(`!!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
  await page.evaluate(`window.__ZORVANT_SHELL__.invoke('plugin:window|show', {})`);
  await page.send('Page.enable');
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: INSTRUMENT });
  const tokens = await loginTokens(suite.service.url, ACCOUNTS.lev);
  const session = JSON.stringify({ accessToken: tokens.access_token, refreshToken: tokens.refresh_token });
  await page.evaluate(`localStorage.setItem('zorvant_session', ${JSON.stringify(session)}); location.reload(); true`);
  await page.waitFor(`!!document.querySelector('.server-rail .server-pill[title="${LOUNGE}"]')`, { timeout: WAIT_MS });
  await page.evaluate(`document.querySelector('.server-rail .server-pill[title="${LOUNGE}"]').click(), true`);
  await page.waitFor(`document.querySelector('.panel-header strong')?.textContent === '${LOUNGE}'`);
  // The window at the width that gives the tiles their minimum (no window manager: xdotool sizes it).
  const env = { ...process.env, DISPLAY: x.display };
  const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Зорвант'], { env }).toString().trim();
  execFileSync('xdotool', ['windowsize', id.split('\n')[0], String(WIDTH), '860'], { env });
  await page.waitFor(`innerWidth === ${WIDTH}`);
  return {
    page,
    eval: (expression) => page.evaluate(expression),
    until: (expression) => poll(() => page.evaluate(expression), expression, 150),
    shot: async (name) => {
      const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
      writeFileSync(join(shots, `${name}.png`), Buffer.from(data, 'base64'));
    },
    close: async () => {
      page.close();
      await shell.stop();
      try {
        rmSync(dataHome, { recursive: true, force: true, maxRetries: 5 });
      } catch {}
    },
  };
}

describe('the voice bar and the tiles', () => {
  let x;
  let demo;
  let vera;
  let lev;

  before(async () => {
    vera = await inBrowser(suite.browser, suite.web.url, 'vera');
    demo = await inBrowser(suite.browser, suite.web.url, 'demo');
    await demo.page.setViewportSize({ width: WIDTH, height: 860 });
    await joinChannel(vera, channel());
    await joinChannel(demo, channel());
    // The bar is drawn from the join on; the camera and the share act on a room that is connected,
    // which its list of both participants shows.
    for (const p of [vera, demo])
      await p.until(`document.querySelectorAll('.voice-bar .voice-participant-row').length === 2`);
    await vera.eval(clickTitled('Показать экран', '.voice-bar'));
    await vera.eval(clickTitled('Включить камеру', '.voice-bar'));
    await demo.eval(clickTitled('Показать экран', '.voice-bar'));
  }, STEP);

  after(async () => {
    await lev?.close();
    await demo?.close();
    await vera?.close();
    await x?.stop();
  });

  test('in Chromium: the own and the others’ tiles at 280 px, the bar on the brand gradient', STEP, async () => {
    await demo.until(`document.querySelectorAll('.screen-tile canvas, .screen-tile.is-camera video').length >= 3`);
    await sleep(1500);
    assertTiles(await demo.eval(TILES), { own: true });
    const bar = await demo.eval(BAR);
    assert.equal(bar.background, BRAND_GRADIENT);
    assert.equal(bar.status, 'Подключено');
    assert.equal(bar.statusColour, CONNECTED_GREEN);
    await demo.page.mouse.move(0, 0);
    await bothThemes(demo.eval, (name) => demo.page.screenshot({ path: join(shots, `${name}.png`) }), 'chromium');

    // The bar offers the mute once the microphone is on the air, which a loaded machine may take a while for.
    await demo.until(clickTitled('Выключить микрофон', '.voice-bar'));
    await demo.until(`${BAR}.status === 'Микрофон выключен'`);
    assert.notEqual(
      (await demo.eval(BAR)).statusColour,
      CONNECTED_GREEN,
      'muted: the status is not the connected green',
    );
    await bothThemes(
      demo.eval,
      (name) => demo.page.locator('.voice-bar').screenshot({ path: join(shots, `${name}.png`) }),
      'chromium-bar-muted',
    );
    await demo.eval(clickTitled('Включить микрофон', '.voice-bar'));
  });

  test('in the shell: the others’ tiles at 280 px, the bar on the brand gradient', STEP, async () => {
    x = await startXvfb();
    lev = await shellParticipant(x);
    await lev.eval(clickTitled('Войти в голос', `.channel-row[data-channel-id="${channel().id}"] .channel-actions`));
    await lev.until(`!!document.querySelector('.voice-bar')`);
    await lev.until(`document.querySelectorAll('.screen-tile canvas, .screen-tile.is-camera video').length >= 3`);
    await sleep(1500);
    assertTiles(await lev.eval(TILES), { own: false });
    const bar = await lev.eval(BAR);
    assert.equal(bar.background, BRAND_GRADIENT);
    assert.equal(bar.statusColour, CONNECTED_GREEN);
    await bothThemes(lev.eval, lev.shot, 'shell');
    await lev.eval(clickTitled('Заглушить всех', '.voice-bar'));
    await lev.until(`${BAR}.status === 'Звук отключен'`);
    assert.notEqual(
      (await lev.eval(BAR)).statusColour,
      CONNECTED_GREEN,
      'deafened: the status is not the connected green',
    );
    await bothThemes(lev.eval, lev.shot, 'shell-deafened');
  });
});
