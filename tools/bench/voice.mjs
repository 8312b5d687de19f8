// Voice benchmark: the stand-in media server in a process of its own, participants in headless
// Chromium on the bare voice page with the real livekit-client, each sending a steady tone.
//
//   join   from the click on a page's join button to the first packet of the microphone of a
//          participant already in the room (median of --runs, each a fresh page).
//   cpu    the media server's CPU time per second of audio for 2, 4, 8 and 16 participants, each
//          receiving everyone else: per participant and per forwarded stream, against the floor
//          of the same participants connected with nothing published.
//   voices rooms of the same sizes with two of the participants the client's own room client
//          (`VoiceRoomClient`, in a page of its own) and the others light publishers in this
//          process (the media server's test client sending a voice), so that 16 fit a loaded
//          machine: one client joined first, the other together with all the publishers at once.
//          For each client, after joining and again after its signalling was lost and came back:
//          the remote voices its room subscribed, the audio elements it holds for them and the
//          ones that play (in the page, unpaused, their clock moving).
//
//   node tools/bench/voice.mjs [--runs 7] [--sizes 2,4,8,16] [--seconds 10] [--parts join,cpu,voices]
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchBrowser } from '../harness/browser.mjs';
import { MEDIA_CHROMIUM_ARGS, startVoicePage } from '../harness/media.mjs';
import { startStaticServer } from '../harness/static-server.mjs';
import { joinRoom } from '../media/testkit.mjs';
import { mintToken } from '../media/tokens.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '7' },
    sizes: { type: 'string', default: '2,4,8,16' },
    seconds: { type: 'string', default: '10' },
    parts: { type: 'string', default: 'join,cpu,voices' },
  },
});
const runs = Number(options.runs);
const sizes = options.sizes.split(',').map(Number);
const seconds = Number(options.seconds);
const parts = new Set(options.parts.split(','));
const credentials = { apiKey: 'bench', apiSecret: randomBytes(24).toString('base64url') };
const CLOCK_TICKS = 100; // USER_HZ on Linux

/** The media server as a child process; resolves with its address and pid. */
function startMediaProcess() {
  const child = spawn(process.execPath, [`${root}tools/media/main.mjs`, '--port', '0', '--quiet'], {
    env: { ...process.env, ZORVANT_MEDIA_API_KEY: credentials.apiKey, ZORVANT_MEDIA_API_SECRET: credentials.apiSecret },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  process.on('exit', () => child.kill());
  return new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`media server exited with ${code}`)));
    child.stdout.on('data', (chunk) => {
      const match = /listening on (ws:\/\/\S+)/.exec(chunk.toString());
      if (match) resolve({ url: match[1], pid: child.pid, stop: () => child.kill('SIGTERM') });
    });
  });
}

/** CPU seconds (user + system) the process has used so far. */
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

/** The room client alone in a page, built from `tools/bench/voice-client-page/`. */
async function buildClientPage() {
  const { build } = await import('vite');
  const pageRoot = `${root}tools/bench/voice-client-page`;
  const outDir = `${root}tools/bench/.out-voice-client`;
  await build({
    configFile: false,
    logLevel: 'error',
    root: pageRoot,
    base: '/',
    publicDir: false,
    build: { target: 'chrome102', outDir, emptyOutDir: true, reportCompressedSize: false },
  });
  return startStaticServer(outDir);
}

async function openPage(browser, voicePage) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${voicePage.url}/`);
  await page.waitForFunction(() => window.voice);
  return { context, page };
}

async function join(browser, voicePage, media, room, identity) {
  const p = await openPage(browser, voicePage);
  const token = await mintToken(credentials, { room, identity, name: identity });
  const joined = await p.page.evaluate(([u, t]) => window.voice.join(u, t), [`${media.url}/room/${room}`, token]);
  if (!joined.ok) throw new Error(`${identity}: ${joined.message}`);
  return { ...p, identity };
}

const sendTone = (p) =>
  p.page.evaluate(async () => {
    await window.voice.publishMic();
    await window.voice.micTone();
  });

async function measureJoin(browser, voicePage, media) {
  const host = await join(browser, voicePage, media, 'bench-join', 'host');
  await sendTone(host);
  const samples = [];
  for (let run = 0; run < runs; run++) {
    const guest = await openPage(browser, voicePage);
    const token = await mintToken(credentials, { room: 'bench-join', identity: `guest-${run}`, name: 'guest' });
    await guest.page.evaluate(
      ([u, t, i]) => window.voice.armJoin(u, t, i),
      [`${media.url}/room/bench-join`, token, host.identity],
    );
    await guest.page.click('#join');
    const result = await guest.page.waitForFunction(() => window.voice.firstAudio, null, { timeout: 30_000 });
    const timing = await result.jsonValue();
    if (timing.error) throw new Error(timing.error);
    samples.push(timing);
    await guest.page.evaluate(() => window.voice.leave());
    await guest.context.close();
  }
  await host.context.close();
  return {
    connected: median(samples.map((s) => s.connectedMs)),
    first: median(samples.map((s) => s.firstPacketMs)),
    min: Math.min(...samples.map((s) => s.firstPacketMs)),
    max: Math.max(...samples.map((s) => s.firstPacketMs)),
  };
}

/** Packets every participant has received from every other so far. */
async function receivedPackets(participants) {
  let total = 0;
  for (const p of participants) {
    for (const other of participants) {
      if (other === p) continue;
      const stats = await p.page.evaluate((i) => window.voice.inbound(i, 'microphone'), other.identity);
      total += stats?.packets ?? 0;
    }
  }
  return total;
}

async function cpuWindow(media, participants) {
  const cpu0 = cpuSeconds(media.pid);
  const packets0 = await receivedPackets(participants);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const cpu1 = cpuSeconds(media.pid);
  const packets1 = await receivedPackets(participants);
  const wall = (performance.now() - t0) / 1000;
  return { cpuMsPerSecond: ((cpu1 - cpu0) * 1000) / wall, packetsPerSecond: (packets1 - packets0) / wall };
}

async function measureCpu(browser, voicePage, media, size) {
  const room = `bench-${size}`;
  const participants = [];
  for (let i = 0; i < size; i++) participants.push(await join(browser, voicePage, media, room, `p${i}`));
  await sleep(2000);
  const idle = await cpuWindow(media, participants);
  for (const p of participants) await sendTone(p);
  // Everyone hears everyone before the clock starts.
  for (let waited = 0; ; waited += 250) {
    const ready = await Promise.all(
      participants.map((p) =>
        p.page.evaluate(
          async (others) => {
            for (const i of others) if (!((await window.voice.inbound(i, 'microphone'))?.packets > 0)) return false;
            return true;
          },
          participants.filter((o) => o !== p).map((o) => o.identity),
        ),
      ),
    );
    if (ready.every(Boolean)) break;
    if (waited > 60_000) throw new Error(`${size} participants: not everyone receives everyone`);
    await sleep(250);
  }
  await sleep(2000);
  const active = await cpuWindow(media, participants);
  for (const p of participants) await p.context.close();
  await sleep(2000); // the connections of this size are gone before the next one's floor
  return { size, streams: size * (size - 1), active, idle };
}

/** A room client in its page, joined to `room` as `identity`. */
async function joinClient(browser, clientPage, media, room, identity) {
  const context = await browser.newContext();
  const page = await context.newPage();
  // The room library's errors (a track it could not place, say), shown when a voice is missing.
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text().slice(0, 200));
  });
  await page.goto(`${clientPage.url}/index.html`, { timeout: 120_000 });
  await page.waitForFunction(() => window.voiceClient, null, { timeout: 120_000 });
  const token = await mintToken(credentials, { room, identity, name: identity });
  await page.evaluate(([u, t]) => window.voiceClient.join(u, t), [`${media.url}/room/${room}`, token]);
  return { context, page, identity, errors };
}

/** A light participant (the media server's own test client, in this process) that sends a voice. */
async function publisher(media, room, identity, timers) {
  for (let attempt = 0; ; attempt++) {
    const token = await mintToken(credentials, { room, identity, name: identity, canSubscribe: false });
    const peer = await joinRoom(`${media.url}/room/${room}`, token, { receiveSections: 0 });
    try {
      await peer.connected();
    } catch (error) {
      // werift's handshake can fail on a loaded machine; the participant joins again.
      await peer.close().catch(() => {});
      if (attempt >= 4) throw error;
      continue;
    }
    const mic = await peer.publishAudio();
    timers.push(setInterval(() => mic.send(), 20));
    timers.push(setInterval(() => peer.ping(), 3000));
    return peer;
  }
}

/** Waits until the client's room plays `expected` voices (or a minute passes); its counts then. */
async function countVoices(client, expected) {
  let voices;
  for (let waited = 0; ; waited += 500) {
    voices = await client.page.evaluate(() => window.voiceClient.voices());
    if (voices.subscribed >= expected && voices.playing >= expected) break;
    if (waited > 60_000) break;
    await sleep(500);
  }
  return { who: client.identity, expected, ...voices, libraryErrors: [...client.errors] };
}

/**
 * Two room clients and `size - 2` publishers that all join at once, so that subscriptions arrive
 * while others are being attached; then both clients lose their signalling and connect again.
 */
async function measureVoices(browser, clientPage, media, size) {
  const room = `voices-${size}`;
  const timers = [];
  const early = await joinClient(browser, clientPage, media, room, 'client-first');
  const [late, ...others] = await Promise.all([
    joinClient(browser, clientPage, media, room, 'client-last'),
    ...Array.from({ length: size - 2 }, (_, i) => publisher(media, room, `v${i}`, timers)),
  ]);
  // Every other participant sends a voice (the other client its fake microphone).
  const expected = size - 1;
  const counts = [];
  for (const client of [early, late]) counts.push({ phase: 'joined', ...(await countVoices(client, expected)) });
  await Promise.all([early, late].map((c) => c.page.evaluate(() => window.voiceClient.dropSignal())));
  for (const client of [early, late])
    counts.push({ phase: 'signal lost and back', ...(await countVoices(client, expected)) });
  for (const timer of timers) clearInterval(timer);
  for (const p of others) await p.close().catch(() => {});
  for (const c of [early, late]) await c.context.close();
  await sleep(2000);
  return { size, counts };
}

const media = await startMediaProcess();
const voicePage = await startVoicePage();
const clientPage = await buildClientPage();
const browser = await launchBrowser({ args: MEDIA_CHROMIUM_ARGS });
try {
  const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  console.log(`load average at start: ${load()}`);
  const join = parts.has('join') ? await measureJoin(browser, voicePage, media) : null;
  const cpu = [];
  const voices = [];
  const failed = [];
  for (const size of sizes) {
    // A size whose streams do not all flow is reported as such; the others are still measured.
    if (parts.has('cpu')) {
      try {
        cpu.push(await measureCpu(browser, voicePage, media, size));
      } catch (error) {
        failed.push(`${size} participants: ${error.message.split('\n')[0]}`);
      }
    }
    if (parts.has('voices')) {
      try {
        voices.push(await measureVoices(browser, clientPage, media, size));
      } catch (error) {
        failed.push(`${size} participants, voices: ${error.message.split('\n')[0]}`);
      }
    }
  }
  console.log(`load average at end: ${load()}`);
  if (join) {
    console.log('');
    console.log(`| join click → connected | join click → first remote audio packet (median of ${runs}) | min | max |`);
    console.log('|---:|---:|---:|---:|');
    console.log(
      `| ${join.connected.toFixed(0)} ms | ${join.first.toFixed(0)} ms | ${join.min.toFixed(0)} ms | ${join.max.toFixed(0)} ms |`,
    );
  }
  if (parts.has('cpu')) {
    console.log('');
    console.log(
      '| participants | forwarded streams | packets/s delivered | media server CPU per second of audio | per participant | floor: connected, nothing sent | forwarding per stream (above the floor) |',
    );
    console.log('|---:|---:|---:|---:|---:|---:|---:|');
  }
  const perStream = (c) => (c.active.cpuMsPerSecond - c.idle.cpuMsPerSecond) / c.streams;
  for (const c of cpu) {
    console.log(
      `| ${c.size} | ${c.streams} | ${c.active.packetsPerSecond.toFixed(0)} | ${c.active.cpuMsPerSecond.toFixed(1)} ms | ${(c.active.cpuMsPerSecond / c.size).toFixed(1)} ms | ${c.idle.cpuMsPerSecond.toFixed(1)} ms | ${perStream(c).toFixed(2)} ms |`,
    );
  }
  for (const line of failed) console.log(`| failed: ${line} |`);
  if (parts.has('voices')) {
    console.log('');
    console.log(
      '| participants | room client | when | remote voices | published | subscribed | with an audio element | playing |',
    );
    console.log('|---:|---|---|---:|---:|---:|---:|---:|');
    for (const v of voices)
      for (const c of v.counts)
        console.log(
          `| ${v.size} | ${c.who} | ${c.phase} | ${c.expected} | ${c.published} | ${c.subscribed} | ${c.elements} | ${c.playing} |`,
        );
    const all = voices.flatMap((v) => v.counts);
    const silent = all.filter((c) => c.playing < c.expected);
    for (const c of silent)
      for (const line of new Set(c.libraryErrors)) console.log(`${c.who} (${c.phase}), the room library: ${line}`);
    console.log(
      `every voice plays in every room client (goal): ${silent.length === 0 && all.length > 0 ? 'met' : 'MISSED'}${silent.length ? ` (${silent.map((c) => `${c.who} of ${c.expected + 1}, ${c.phase}: ${c.playing}`).join(', ')})` : ''}`,
    );
  }
  if (parts.has('cpu') && cpu.length === 0) throw new Error('no size measured');
  if (cpu.length > 0) {
    const first = cpu[0];
    const last = cpu[cpu.length - 1];
    console.log('');
    console.log(
      `forwarding cost per stream, ${last.size} ÷ ${first.size} participants: ${(perStream(last) / perStream(first)).toFixed(2)} (goal: ≤ 1.5, cost linear in streams)`,
    );
  }
} finally {
  await browser.close();
  await voicePage.close();
  await clientPage.close();
  media.stop();
}
