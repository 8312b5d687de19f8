// The set-up every browser suite shares: the stand-in service, the built client on loopback and one
// Chromium, started once per file and stopped after it.
import { after, before, beforeEach } from 'node:test';
import { startStaticServer } from './static-server.mjs';
import { startTestService } from './service.mjs';
import { launchBrowser } from './browser.mjs';
import { webDir } from './settings.mjs';

/**
 * Registers the file's before/after hooks and returns an object whose `web`, `service` and
 * `browser` are filled in once they run. `reset` re-seeds the service before every test; `catalogue`
 * gives the service announcements or ads.
 */
export function webSuite({ service = true, browser = true, reset = false, setUp, catalogue } = {}) {
  const suite = { web: null, service: null, browser: null };
  before(async () => {
    if (service) suite.service = await startTestService({ catalogue });
    suite.web = await startStaticServer(webDir);
    if (browser) suite.browser = await launchBrowser();
    await setUp?.(suite);
  });
  after(async () => {
    await suite.browser?.close();
    await suite.web?.close();
    await suite.service?.close();
  });
  if (reset) beforeEach(() => suite.service.admin('reset', {}));
  return suite;
}
