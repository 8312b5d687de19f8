// The real shell's first frames under Xvfb, read from the X server's screen file frame by frame: the
// main window and the what's-new window come up on the background of the theme their page draws
// (the light one on a first start, the stored one after), never on the engine's white nor on the
// other theme's colour. The first frame of each start is kept as a PNG for a human eye, beside
// DevTools screenshots of both windows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { encodePng } from '../tools/hero/png.mjs';
import { appPage, startShell, startXvfb } from '../tools/harness/shell.mjs';
import { outputDir } from '../tools/harness/settings.mjs';
import { watchScreen, windowFrames } from './lib/look.mjs';
import { poll, sleep } from '../tools/harness/wait.mjs';

const APP_ID = 'ru.zorvantchat.client';
// Large enough that the centred what's-new window reaches beyond the main window (1200 × 800 at 0, 0).
const SCREEN = { width: 2560, height: 1440 };
// The page backgrounds of each theme: the body of the main page, the card that fills the what's-new window.
const THEMES = {
  light: { main: '#f3e6c6', whatsNew: '#fff4d5' },
  dark: { main: '#141414', whatsNew: '#20201d' },
};
// A window filled with the engine's white is not a frame of either theme. (In the dark theme the
// engine may present its dark canvas, #121212, for a frame or two between the window's colour and a
// page's first paint, in either window: its base colour for a page in a dark colour scheme, which it
// takes over the one it is given.)
const ENGINE = ['#ffffff'];
const DARK_CANVAS = '#121212';

const shots = join(outputDir, 'look-shell');
let fbDir;
let x;
let dataHome;

before(async () => {
  mkdirSync(shots, { recursive: true });
  fbDir = mkdtempSync(join(tmpdir(), 'zorvant-screen-'));
  x = await startXvfb({ framebufferDir: fbDir, size: `${SCREEN.width}x${SCREEN.height}` });
  dataHome = mkdtempSync(join(tmpdir(), 'zorvant-start-e2e-'));
});

after(async () => {
  await x?.stop();
  for (const dir of [fbDir, dataHome]) if (dir) rmSync(dir, { recursive: true, force: true, maxRetries: 5 });
});

const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: x.display } }).toString();

/** The box of the one visible window whose title starts with `title`. */
async function windowBox(title) {
  // xdotool exits 1 while nothing matches.
  const ids = await poll(
    () => {
      const found = xdotool('search', '--onlyvisible', '--name', `^${title}`).trim().split('\n').filter(Boolean);
      return found.length === 1 && found;
    },
    { what: `one visible window ${title}` },
  );
  const g = Object.fromEntries(
    xdotool('getwindowgeometry', '--shell', ids[0])
      .trim()
      .split('\n')
      .map((line) => line.split('=')),
  );
  return { x: Number(g.X), y: Number(g.Y), width: Number(g.WIDTH), height: Number(g.HEIGHT) };
}

/** One start of the shell on the shared data folder, with the screen read from before its spawn. */
async function start(theme) {
  const watch = watchScreen(join(fbDir, 'Xvfb_screen0'), { step: 32 });
  const shell = await startShell({ display: x.display, dataHome });
  try {
    const page = await appPage(shell);
    await page.waitFor(
      `!!document.querySelector('.auth-panel input[type=email]') && document.documentElement.dataset.theme === '${theme}'`,
    );
    // A start whose version the page has not seen opens the what's-new window 1.5 s after it knows the version.
    const whatsNew = await appPage(shell, 'app://localhost/whatsnew.html');
    await whatsNew.waitFor(`!!document.querySelector('.whats-new .primary-button')`);
    const boxes = { main: await windowBox('Зорвант'), whatsNew: await windowBox('Что нового') };
    await sleep(1500);
    const seen = await watch.stop();
    return { shell, page, whatsNew, seen, boxes };
  } catch (error) {
    await watch.stop();
    await shell.stop();
    throw error;
  }
}

async function saveShots(run, theme) {
  const { firstShown } = run.seen;
  assert.ok(firstShown, 'a window came on the screen');
  writeFileSync(
    join(shots, `first-frame-${theme}.png`),
    encodePng(firstShown.width, firstShown.height, firstShown.rgb),
  );
  for (const [name, page] of [
    ['main', run.page],
    ['whats-new', run.whatsNew],
  ]) {
    const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
    writeFileSync(join(shots, `start-${name}-${theme}.png`), Buffer.from(data, 'base64'));
  }
}

/** The window's first frame is its theme's background, and no frame of it is a foreign colour. */
function assertFrames(run, window, theme) {
  const expected = THEMES[theme][window];
  const frames = windowFrames(run.seen, run.boxes[window], window === 'main' ? {} : { below: run.boxes.main });
  assert.ok(frames.length > 0, `${window} was drawn`);
  // The first frame may be drawn in part, over the black root. In the dark theme a window may first
  // show the engine's dark canvas (see above); the frame after it may already hold the page's content
  // (the what's-new card with its button), whose background must then fill most of it.
  const canvasAllowed = theme === 'dark';
  const ignored = canvasAllowed ? ['#000000', DARK_CANVAS] : ['#000000'];
  const firstIndex = frames.findIndex((colours) => colours.some((c) => !ignored.includes(c)));
  const first = frames[firstIndex].filter((c) => !ignored.includes(c));
  const afterCanvas = canvasAllowed && frames.slice(0, firstIndex + 1).some((f) => f.includes(DARK_CANVAS));
  if (afterCanvas) {
    const share = first.filter((c) => c === expected).length / first.length;
    assert.ok(share > 0.5, `the first frame of ${window} in the ${theme} theme is mostly ${expected} (${share})`);
  } else {
    assert.deepEqual([...new Set(first)], [expected], `the first frame of ${window} in the ${theme} theme`);
  }
  const other = theme === 'light' ? 'dark' : 'light';
  const foreign = [...ENGINE, THEMES[other].main, THEMES[other].whatsNew];
  for (const [i, colours] of frames.entries()) {
    const filled = foreign.find((c) => colours.filter((k) => k === c).length > colours.length / 2);
    assert.equal(filled, undefined, `frame ${i} of ${window} is mostly ${filled}`);
    assert.ok(!colours.includes('#ffffff'), `frame ${i} of ${window} shows the engine's white`);
  }
}

test('a first start comes up on the light theme, the default, in both windows', async () => {
  const run = await start('light');
  try {
    assertFrames(run, 'main', 'light');
    assertFrames(run, 'whatsNew', 'light');
    await saveShots(run, 'light');

    // The user takes the dark theme; the page tells the shell, which keeps it for the next start.
    await run.page.evaluate(`document.querySelector('.theme-switcher button[title="Темная тема"]').click(), 1`);
    const remembered = join(dataHome, APP_ID, 'window-backgrounds.json');
    await poll(() => existsSync(remembered) && readFileSync(remembered, 'utf8').includes('#141414'), {
      what: 'the dark background remembered',
    });
    assert.deepEqual(JSON.parse(readFileSync(remembered, 'utf8')).main, '#141414');
    // The next start shows what's new again.
    await run.page.evaluate(`localStorage.removeItem('zorvant_whats_new_seen'), 1`);
  } finally {
    run.page.close();
    run.whatsNew.close();
    await run.shell.stop();
  }
});

test('the next start comes up on the dark theme the page draws, in both windows', async () => {
  const run = await start('dark');
  try {
    assertFrames(run, 'main', 'dark');
    assertFrames(run, 'whatsNew', 'dark');
    await saveShots(run, 'dark');
  } finally {
    run.page.close();
    run.whatsNew.close();
    await run.shell.stop();
  }
});
