// Voice from the client's own pages, under the policy of the local build: the real shell under
// Xvfb (fake microphone and camera through QTWEBENGINE_CHROMIUM_FLAGS) and the browser build in
// Debian's Chromium, each with the unmodified livekit-client, in one room of the stand-in media
// server.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { newPage } from '../tools/harness/browser.mjs';
import { loginTokens } from '../tools/harness/signin.mjs';
import { MEDIA_SHELL_ENV, requestMediaToken, voiceApiExpression } from '../tools/harness/media.mjs';
import { startShell } from '../tools/harness/shell.mjs';
import { webSuite } from './lib/suite.mjs';
import { poll, sleep } from '../tools/harness/wait.mjs';

const ACCOUNTS = {
  demo: { email: 'demo@zorvant.test', password: 'demo-password' },
  vera: { email: 'vera@zorvant.test', password: 'vera-password' },
};
const STEP = { timeout: 90_000 };
const WAIT = { timeout: 20_000 };

// Collects what the page's policy refused, before anything connects.
const WATCH_POLICY = `(() => {
  window.__refused = [];
  document.addEventListener('securitypolicyviolation', (e) => window.__refused.push(e.violatedDirective + ' ' + e.blockedURI));
  return true;
})()`;

let lounge;
const suite = webSuite({
  media: true,
  setUp: async (s) => {
    lounge = (await s.service.admin('state')).servers.find((server) => server.name === 'Зорвант Лаунж');
  },
});

async function voiceToken(who) {
  const channel = lounge.channels.find((c) => c.channel_type === 'voice');
  const { access_token: access } = await loginTokens(suite.service.url, ACCOUNTS[who]);
  const token = await requestMediaToken(suite.service.url, access, channel.id);
  assert.equal(token.status, 200, token.message);
  return token;
}

/** One participant's page, whichever engine: `evaluate(expression)` and `waitFor(expression)`. */
async function join(who, page) {
  assert.equal(await page.evaluate(WATCH_POLICY), true);
  assert.equal(await page.evaluate(voiceApiExpression()), 'object');
  const { url, token } = await voiceToken(who);
  const joined = await page.evaluate(`window.voice.join(${JSON.stringify(url)}, ${JSON.stringify(token)})`);
  assert.ok(joined.ok, `${who}: ${joined.message}`);
  await page.evaluate('window.voice.publishMic()');
  return { who, page, identity: joined.identity };
}

const remoteOf = (identity) => `window.voice.state().remotes.find((r) => r.identity === ${JSON.stringify(identity)})`;
const inbound = (p, identity, source) =>
  p.page.evaluate(`window.voice.inbound(${JSON.stringify(identity)}, ${JSON.stringify(source)})`);

/** Waits for `source` of `identity` to arrive at `p`, then returns its stats then and 1.5 s later. */
async function growth(p, identity, source) {
  // A loaded machine may take a while to decode a camera's first frame after its first packets.
  const flowing = source === 'camera' ? 's?.packets > 0 && s.frames > 0' : 's?.packets > 0';
  await p.page.waitFor(
    `window.voice.inbound(${JSON.stringify(identity)}, ${JSON.stringify(source)}).then((s) => ${flowing})`,
    WAIT,
  );
  const first = await inbound(p, identity, source);
  await sleep(1500);
  return { first, second: await inbound(p, identity, source) };
}

describe('the shell and the browser build in one voice room', () => {
  let shell;
  let context;
  let problems;
  let inShell;
  let inBrowser;

  before(async () => {
    shell = await startShell({ env: MEDIA_SHELL_ENV });
    const shellPage = await shell.page('app://localhost/');
    await shellPage.waitFor(`document.readyState === 'complete'`);
    // The browser page speaks through playwright; give it the same two calls as the shell's.
    let page;
    ({ context, page, problems } = await newPage(suite.browser));
    await page.goto(`${suite.web.url}/`);
    const browserPage = {
      evaluate: (expression) => page.evaluate(expression),
      // Polled through evaluate, which awaits a promise the expression gives.
      waitFor: (expression, { timeout }) => poll(() => page.evaluate(expression), { timeout, what: expression }),
    };
    inShell = await join('demo', shellPage);
    inBrowser = await join('vera', browserPage);
  });

  after(async () => {
    inShell?.page.close();
    await context?.close();
    await shell?.stop();
  });

  test('each sees the other and receives the other’s microphone', STEP, async () => {
    await inShell.page.waitFor(`!!${remoteOf(inBrowser.identity)}`, WAIT);
    await inBrowser.page.waitFor(`!!${remoteOf(inShell.identity)}`, WAIT);
    for (const [receiver, sender] of [
      [inShell, inBrowser],
      [inBrowser, inShell],
    ]) {
      const { first, second } = await growth(receiver, sender.identity, 'microphone');
      assert.ok(second.bytes > first.bytes, `${receiver.who} from ${sender.who}: ${first.bytes} → ${second.bytes}`);
    }
  });

  test('the shell’s fake camera arrives in the browser; its mute shows there', STEP, async () => {
    await inShell.page.evaluate('window.voice.publishCamera()');
    const { first, second } = await growth(inBrowser, inShell.identity, 'camera');
    assert.ok(second.frames > first.frames, `frames ${first.frames} → ${second.frames}: ${JSON.stringify(second)}`);
    await inShell.page.evaluate('window.voice.setMicMuted(true)');
    await inBrowser.page.waitFor(
      `${remoteOf(inShell.identity)}?.tracks.find((t) => t.source === 'microphone')?.muted === true`,
      WAIT,
    );
    await inShell.page.evaluate('window.voice.setMicMuted(false)');
  });

  test('the local policy lets both reach the loopback media server and nothing else over ws:', STEP, async () => {
    for (const p of [inShell, inBrowser]) {
      assert.deepEqual(await p.page.evaluate('window.__refused'), [], `${p.who}: refused by the policy`);
      // Another host over plain ws: is still refused.
      await p.page.evaluate(`(() => { try { new WebSocket('ws://192.0.2.1:7880/rtc'); } catch {} return true; })()`);
      await p.page.waitFor(`window.__refused.some((r) => r.startsWith('connect-src ws://192.0.2.1:7880'))`, WAIT);
    }
  });

  test('leaving from the shell removes it in the browser', STEP, async () => {
    await inShell.page.evaluate('window.voice.leave()');
    await inBrowser.page.waitFor(`!${remoteOf(inShell.identity)}`, WAIT);
    const channel = lounge.channels.find((c) => c.channel_type === 'voice');
    assert.deepEqual(suite.media.occupants(channel.id), [inBrowser.identity]);
    assert.deepEqual(
      problems.filter((p) => !/192\.0\.2\.1/.test(p)),
      [],
      'browser page errors',
    );
  });
});
