// The sign-in screen's motion in the real shell under Xvfb: once the window is on screen the endless
// motion steps on; closed by the user into the tray, the window's page is hidden and the motion stops;
// brought back from the tray menu, it goes on. (A minimised window's page is hidden by the engine when
// the window manager unmaps it; this display has no window manager, so a minimised window stays on
// screen here.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { secondStart, shellSession, startShell, testShellBinary } from '../tools/harness/shell.mjs';
import { TestWindows } from '../tools/harness/test-windows.mjs';
import { sleep } from '../tools/harness/wait.mjs';

// The time of the dashed ring's turn, in ms: it moves only while the motion runs.
const RING_TIME = `document.querySelector('.auth-orbit-dashes circle').getAnimations()[0].currentTime`;

test("the sign-in screen's motion stops while the window is hidden in the tray and goes on when it is back", async () => {
  const s = await shellSession();
  // A tray host, so that closing hides the window rather than minimising it.
  const windows = TestWindows.start(s.display);
  await windows.trayHost();
  const shell = await startShell({ display: s.display, dataHome: s.dataHome, binary: testShellBinary() });
  try {
    const page = await shell.page('app://localhost/');
    try {
      await page.waitFor(`!!document.querySelector('.auth-panel')`);
      await page.waitFor(`document.visibilityState === 'visible' && ${RING_TIME} > 0`);

      const close = await secondStart(s, ['--test-close-main'], { binary: testShellBinary() });
      assert.equal(close.code, 0, close.output);
      await page.waitFor(`document.visibilityState === 'hidden'`);
      const stopped = await page.evaluate(RING_TIME);
      await sleep(1500);
      assert.equal(await page.evaluate(RING_TIME), stopped);

      const back = await secondStart(s, ['--test-tray-menu=show'], { binary: testShellBinary() });
      assert.equal(back.code, 0, back.output);
      await page.waitFor(`document.visibilityState === 'visible' && ${RING_TIME} > ${stopped}`);
    } finally {
      page.close();
    }
  } finally {
    await shell.stop();
    await windows.stop();
    await s.close();
  }
});
