// The set-up every browser suite shares: the stand-in service, the built client on loopback and one
// Chromium, started once per file and stopped after it.
import { after, before, beforeEach } from 'node:test';
import { startStaticServer } from '../../tools/harness/static-server.mjs';
import { startTestService } from '../../tools/harness/service.mjs';
import { launchBrowser } from '../../tools/harness/browser.mjs';
import { MEDIA_CHROMIUM_ARGS, startTestMedia } from '../../tools/harness/media.mjs';
import { webDir } from '../../tools/harness/settings.mjs';

/**
 * Registers the file's before/after hooks and returns an object whose `web`, `service` and
 * `browser` are filled in once they run. `reset` re-seeds the service before every test; `catalogue`
 * gives the service announcements or ads. `media` also starts the stand-in media server
 * (`suite.media`) beside the service, whose voice tokens then point at it, and gives Chromium its
 * fake microphone, camera and screen.
 */
export function webSuite({ service = true, browser = true, reset = false, media = false, setUp, catalogue } = {}) {
  const suite = { web: null, service: null, browser: null, media: null };
  before(async () => {
    if (media) suite.media = await startTestMedia();
    if (service) suite.service = await startTestService({ catalogue, ...(suite.media ? { media: suite.media } : {}) });
    suite.web = await startStaticServer(webDir);
    if (browser) suite.browser = await launchBrowser({ args: media ? MEDIA_CHROMIUM_ARGS : [] });
    await setUp?.(suite);
  });
  after(async () => {
    await suite.browser?.close();
    await suite.web?.close();
    await suite.service?.close();
    await suite.media?.close();
  });
  if (reset) beforeEach(() => suite.service.admin('reset', {}));
  return suite;
}
