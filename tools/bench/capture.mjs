// list_capture_sources through the bridge of the real zorvant under Xvfb, with two RandR monitors
// and 20 windows of our own: thumbnails included, timed in the page from invoke to reply.
// Usage: node tools/bench/capture.mjs [runs]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startShell, startXvfb } from '../harness/shell.mjs';
import { TestWindows } from '../harness/test-windows.mjs';

const runs = Number(process.argv[2] ?? 25);
const x = await startXvfb();
const dataHome = mkdtempSync(join(tmpdir(), 'zorvant-bench-'));
let shell;
let windows;
try {
  windows = TestWindows.start(x.display);
  await windows.splitScreen();
  await windows.createMany(20, 400, 300, 'Окно замера');
  shell = await startShell({ display: x.display, dataHome });
  const page = await shell.page('app://localhost/');
  await page.waitFor(`!!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
  const times = await page.evaluate(`(async () => {
    const times = [];
    for (let i = 0; i < ${runs} + 3; i++) {
      const began = performance.now();
      const list = await window.__ZORVANT_SHELL__.invoke('list_capture_sources', {});
      const took = performance.now() - began;
      const screens = list.filter((s) => s.kind === 'screen' && s.thumbnail).length;
      const shown = list.filter((s) => s.kind === 'window' && s.thumbnail).length;
      if (screens !== 2 || shown !== 20) throw new Error('listed ' + screens + ' screens and ' + shown + ' windows');
      if (i >= 3) times.push(took);
    }
    return times;
  })()`);
  page.close();
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(
    `list_capture_sources, 2 screens and 20 windows with thumbnails: median ${median.toFixed(1)} ms ` +
      `(min ${times[0].toFixed(1)}, max ${times[times.length - 1].toFixed(1)}, ${times.length} runs; goal < 300 ms)`,
  );
} finally {
  await shell?.stop();
  await windows?.stop();
  await x.stop();
  rmSync(dataHome, { recursive: true, force: true, maxRetries: 5 });
}
