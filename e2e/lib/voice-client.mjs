// Page-side probes of the built client in a call, shared by the Chromium and the shell suites. Each
// probe is a page expression (a string) or builds one, so both drivers evaluate the same code. Below
// them, the suites' accounts, their world and a participant in Debian's Chromium.
import { mkdirSync } from 'node:fs';
import { newPage } from '../../tools/harness/browser.mjs';
import { loginTokens, signIn } from '../../tools/harness/signin.mjs';
import { webSuite } from './suite.mjs';
import { poll as pollUntil } from '../../tools/harness/wait.mjs';

/**
 * Installed before the page's scripts: keeps every peer connection the page makes (to read their
 * statistics), every microphone track it captures, and the interface sounds it plays, in order.
 */
export const INSTRUMENT = `(() => {
  if (window.__voiceProbe) return;
  const probe = (window.__voiceProbe = { connections: [], sounds: [], microphones: [] });
  const devices = navigator.mediaDevices;
  if (devices?.getUserMedia) {
    const capture = devices.getUserMedia.bind(devices);
    devices.getUserMedia = async (...args) => {
      const stream = await capture(...args);
      probe.microphones.push(...stream.getAudioTracks());
      return stream;
    };
  }
  const Native = window.RTCPeerConnection;
  if (Native) {
    window.RTCPeerConnection = class extends Native {
      constructor(...args) {
        super(...args);
        probe.connections.push(this);
      }
    };
  }
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function (...args) {
    const match = /\\/sounds\\/([a-z-]+)\\./.exec(this.currentSrc || this.src || '');
    if (match) probe.sounds.push(match[1]);
    return play.apply(this, args);
  };
})()`;

/** Bytes of inbound audio RTP over all of the page's open peer connections. */
export const INBOUND_AUDIO_BYTES = `(async () => {
  let bytes = 0;
  for (const pc of window.__voiceProbe.connections) {
    if (pc.connectionState === 'closed') continue;
    (await pc.getStats()).forEach((r) => {
      if (r.type === 'inbound-rtp' && (r.kind ?? r.mediaType) === 'audio') bytes += r.bytesReceived ?? 0;
    });
  }
  return bytes;
})()`;

export const SOUNDS = `window.__voiceProbe.sounds.slice()`;

/** How many of the microphone tracks the page captured are still capturing. */
export const LIVE_MICROPHONES = `window.__voiceProbe.microphones.filter((t) => t.readyState === 'live').length`;

/** The hidden audio elements through which the room client plays remote sound. */
export const ROOM_AUDIO = `[...document.querySelectorAll('body > audio')].map((a) => ({ muted: a.muted, volume: a.volume }))`;

/** Names and marks of the voice bar's participant entries. */
export const BAR_PARTICIPANTS = `[...document.querySelectorAll('.voice-bar .voice-participant-row')].map((row) => ({
  name: row.querySelector('.voice-participant-name').textContent,
  micOff: !!row.querySelector('[aria-label="Микрофон выключен"]'),
  camera: !!row.querySelector('[aria-label="Камера включена"]'),
  screen: !!row.querySelector('[aria-label="Транслирует экран"]'),
}))`;

/** Names under a voice channel's row in the channel list. */
export const channelMembers = (channelId) => `(() => {
  const row = document.querySelector('.channel-row[data-channel-id="${channelId}"]');
  const list = row?.nextElementSibling;
  if (!list || !list.classList.contains('channel-voice-members')) return [];
  return [...list.querySelectorAll('.cvm-name')].map((n) => n.textContent);
})()`;

/** A tile of `kind` for `identity`, with the size of what it shows (the canvas of a screen). */
export const tileOf = (kind, identity) => `(() => {
  const tile = document.querySelector('.screen-tile[data-kind="${kind}"][data-identity="${identity}"]');
  if (!tile) return null;
  const video = tile.querySelector('video');
  const canvas = tile.querySelector('canvas');
  return {
    caption: tile.querySelector('figcaption').textContent,
    videoWidth: video.videoWidth,
    videoHeight: video.videoHeight,
    canvas: canvas ? [canvas.width, canvas.height] : null,
  };
})()`;

/** Clicks the button with this title (or accessible label) inside `scope`. */
export const clickTitled = (title, scope = 'body') => `(() => {
  const button = [...document.querySelectorAll('${scope} button')].find(
    (b) => b.title === ${JSON.stringify(title)} || b.getAttribute('aria-label') === ${JSON.stringify(title)});
  if (!button) throw new Error('no button ' + ${JSON.stringify(title)});
  button.click();
  return true;
})()`;

/** Sets the range or select that `element` (a page expression) finds, as a user's input does, so React sees it. */
export const setControlOf = (element, value) => `(() => {
  const el = ${element};
  if (!el) throw new Error('no control');
  const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, ${JSON.stringify(String(value))});
  el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  return true;
})()`;

export const setControl = (selector, value) =>
  setControlOf(`document.querySelector(${JSON.stringify(selector)})`, value);

/** The join button on a voice channel's row in the channel list. */
export const joinFromList = (channelId) =>
  clickTitled('Войти в голос', `.channel-row[data-channel-id="${channelId}"] .channel-actions`);

export const NOTICE = `document.querySelector('.chat-panel .notice')?.textContent ?? null`;

/** The accounts of the voice suites, with the names the client shows for them. */
export const ACCOUNTS = {
  demo: { email: 'demo@zorvant.test', password: 'demo-password', name: 'demo' },
  vera: { email: 'vera@zorvant.test', password: 'vera-password', name: 'Вера' },
  lev: { email: 'lev@zorvant.test', password: 'lev-password', name: 'Лев' },
};
export const LOUNGE = 'Зорвант Лаунж';
export const WAIT_MS = 30_000;

/**
 * The suite of a voice test file (media server included), and its world: the lounge as the
 * service holds it and each account's user id, filled in when the suite starts. Screenshots go to
 * `shots`.
 */
export function voiceSuite(shots) {
  const world = {
    lounge: null,
    ids: {},
    voiceChannel: (name) => world.lounge.channels.find((c) => c.channel_type === 'voice' && c.name === name),
  };
  const suite = webSuite({
    media: true,
    setUp: async (s) => {
      mkdirSync(shots, { recursive: true });
      world.lounge = (await s.service.admin('state')).servers.find((server) => server.name === LOUNGE);
      for (const [who, account] of Object.entries(ACCOUNTS)) {
        const { access_token: token } = await loginTokens(s.service.url, account);
        const me = await fetch(`${s.service.url}/api/v1/users/@me`, { headers: { Authorization: `Bearer ${token}` } });
        world.ids[who] = (await me.json()).id;
      }
    },
  });
  return { suite, world };
}

// The page's policy allows no string evaluation in the page, so waits poll over the protocol.
export const poll = (check, what, interval = 100) => pollUntil(check, { timeout: WAIT_MS, interval, what });

/** An account's page in its own context of `browser`, signed in and showing the lounge. */
export async function browserParticipant(browser, webUrl, who) {
  const { context, page, problems } = await newPage(browser, { viewport: { width: 1440, height: 900 } });
  await context.addInitScript(INSTRUMENT);
  await page.goto(`${webUrl}/index.html`);
  await signIn(page, ACCOUNTS[who].email, ACCOUNTS[who].password);
  await page.click(`.server-rail .server-pill[title="${LOUNGE}"]`);
  await page.waitForFunction((n) => document.querySelector('.panel-header strong')?.textContent === n, LOUNGE);
  return {
    who,
    page,
    problems,
    eval: (expression) => page.evaluate(expression),
    until: (expression) => poll(() => page.evaluate(expression), expression),
    close: () => context.close(),
  };
}

/**
 * Clicks «Войти в голос» on the channel's row once the row is drawn: the channel list shows when its
 * own answer is in, which may be after the server's header.
 */
export async function clickJoinInList(p, channelId) {
  await p.until(`!!document.querySelector('.channel-row[data-channel-id="${channelId}"] .channel-actions button')`);
  await p.eval(joinFromList(channelId));
}

/** Joins `channel` from the channel list and waits for the voice bar. */
export async function joinChannel(p, channel) {
  await clickJoinInList(p, channel.id);
  await p.until(`!!document.querySelector('.voice-bar')`);
}
