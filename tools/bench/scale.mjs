// Scale benchmark: the built client in headless Chromium against the stand-in service seeded with
// bulk records, each figure beside a floor or a peer measured in the same run:
//
//   members   a server of 100, 1,000, 10,000 and 50,000 members opened from another server: from
//             the click to the list drawn, the DOM nodes and the JS heap then, and the script time
//             of one presence frame for a member in view; against the same number of bare rows
//             (one button each, one innerHTML) in the same page, and the time the service takes
//             to send the list.
//   channels  a server of 50, 500 and 2,000 channels: opening it, a drag of the third-last
//             channel one row down (the script time of its moves), and its saves: the requests
//             sent, the time until the service lists the order shown, and any notice.
//   waves     1,000 and 10,000 presence frames, and as many typing frames, pushed onto the page's
//             feed at once: the script time until the page is idle again.
//   burst     1,000 messages a second for 3 s into the open channel, beside a bare socket of the
//             same account in the same page that only parses them: when each has the last one,
//             a key press in the composer during the burst (its event duration), the longest task.
//   dense     a channel of 50 messages of 4,000 characters of markup opened from another channel,
//             against the same 50 rendered with markdown-it into innerHTML in the same page.
//
//   node tools/bench/scale.mjs [--parts members,channels,waves,burst,dense] [--members 100,1000,10000,50000]
//        [--channels 50,500,2000] [--runs 3]
//   ZORVANT_WEB_DIR=<dir> picks another build of the client (default build/web; make bench builds it).
import { existsSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchBrowser } from '../harness/browser.mjs';
import { startTestService } from '../harness/service.mjs';
import { startStaticServer } from '../harness/static-server.mjs';
import { DEMO, LEV, LOUNGE, loginTokens, submitSignIn } from '../harness/signin.mjs';
import { repoRoot, webDir } from '../harness/settings.mjs';

const { values: options } = parseArgs({
  options: {
    parts: { type: 'string', default: 'members,channels,waves,burst,dense' },
    members: { type: 'string', default: '100,1000,10000,50000' },
    channels: { type: 'string', default: '50,500,2000' },
    runs: { type: 'string', default: '3' },
  },
});
const parts = new Set(options.parts.split(','));
const memberSizes = options.members.split(',').map(Number);
const channelSizes = options.channels.split(',').map(Number);
const runs = Number(options.runs);
const WAIT = { timeout: 180_000 };
const ROLES = [
  { name: 'Старшие', color: '#e0a030' },
  { name: 'Младшие', color: '#30a0e0' },
];

if (!existsSync(join(webDir, 'index.html'))) {
  console.error(`no client build in ${webDir}: run make web first`);
  process.exit(1);
}

const median = (xs) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const ms = (x) => `${x < 10 ? x.toFixed(2) : x.toFixed(0)} ms`;
const ratio = (x) => `${x.toFixed(2)}×`;
const load = () =>
  loadavg()
    .map((x) => x.toFixed(1))
    .join(' ');
const goals = [];
const goal = (text, met) => goals.push(`${met ? 'met   ' : 'MISSED'}  ${text}`);

const service = await startTestService();
const web = await startStaticServer(webDir);
const browser = await launchBrowser();
const demo = await loginTokens(service.url, DEMO);
const act = (method, path, body) => service.admin('act', { email: DEMO.email, method, path, body });

/** A signed-in page of demo in the lounge, with a DevTools session for metrics and the heap. */
async function signedInPage({ bypassCSP = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ru-RU', bypassCSP });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error(`pageerror: ${error.message}`));
  await page.goto(`${web.url}/index.html`);
  await submitSignIn(page, DEMO.email, DEMO.password);
  await page.click(`.server-rail [title="${LOUNGE}"]`, WAIT);
  await page.waitForSelector('.message-row', WAIT);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  return { context, page, cdp };
}

async function metric(cdp, name) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === name)?.value ?? 0;
}

/** Script seconds of the page since `from`, once no script has run for `quietMs`. */
async function scriptUntilIdle(cdp, from, quietMs = 400) {
  let last = await metric(cdp, 'ScriptDuration');
  let still = 0;
  for (;;) {
    await sleep(100);
    const now = await metric(cdp, 'ScriptDuration');
    still = now - last < 0.002 ? still + 100 : 0;
    last = now;
    if (still >= quietMs) return (now - from) * 1000;
  }
}

async function heapMb(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  return usedSize / 1024 / 1024;
}

/**
 * Clicks `selector` in the page and times until `ready` (a function's source, evaluated each
 * animation frame) holds: a task that freezes the page delays that frame, so it counts.
 */
function clickUntil(page, selector, ready, arg) {
  return page.evaluate(
    ([sel, readySource, readyArg]) =>
      new Promise((resolve, reject) => {
        const test = new Function('arg', `return (${readySource})(arg);`);
        const start = performance.now();
        document.querySelector(sel).click();
        const give = start + 170_000;
        const frame = () => {
          if (test(readyArg)) resolve(performance.now() - start);
          else if (performance.now() > give)
            reject(new Error(`not ready: ${sel}: ${document.body.innerText.slice(0, 400)}`));
          else requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      }),
    [selector, ready.toString(), arg],
  );
}

const pill = (name) => `.server-rail [title="${name}"]`;

async function createServer(name) {
  const server = await act('POST', '/servers', { name });
  const roles = [];
  for (const role of ROLES) roles.push(await act('POST', `/servers/${server.id}/roles`, role));
  return { server, roles };
}

// ---- members ---------------------------------------------------------------------------------

async function members() {
  const rows = [];
  for (const size of memberSizes) {
    const name = `Участники ${size}`;
    const { server, roles } = await createServer(name);
    if (size > 1) await service.admin('bulk-members', { email: DEMO.email, server_id: server.id, count: size - 1 });
    const list = (await service.api('GET', `/servers/${server.id}/members`, { token: demo.access_token })).json;
    // The first group is the highest role's (the last one created), headed with its count.
    const top = roles.reduce((a, b) => (b.position > a.position ? b : a));
    const first = list.filter((m) => m.role_ids.includes(top.id));
    const firstHead = `${top.name} — ${first.length}`;
    const samples = [];
    for (let run = 0; run < runs; run++) {
      const { context, page, cdp } = await signedInPage();
      await page.waitForSelector(pill(name), WAIT);
      const open = await clickUntil(
        page,
        pill(name),
        (head) => document.querySelector('.member-group-head')?.textContent === head,
        firstHead,
      );
      await sleep(300);
      const nodes = await page.evaluate(() => document.getElementsByTagName('*').length);
      const heap = await heapMb(cdp);
      // A presence frame for the first member of the first group, in view: script until idle.
      const presence = [];
      for (let k = 0; k < 3; k++) {
        const userId = first[0].user_id;
        const status = k % 2 ? 'online' : 'dnd';
        const before = await metric(cdp, 'ScriptDuration');
        await page.evaluate(() => {
          window.__longest = 0;
          window.__observer?.disconnect();
          window.__observer = new PerformanceObserver((l) => {
            for (const e of l.getEntries()) window.__longest = Math.max(window.__longest, e.duration);
          });
          window.__observer.observe({ type: 'longtask' });
        });
        await service.admin('push', {
          email: DEMO.email,
          frames: [{ op: 'presence.update', d: { user_id: userId, status, activity_name: null, streaming: false } }],
        });
        const script = await scriptUntilIdle(cdp, before, 300);
        presence.push({ script, longest: await page.evaluate(() => window.__longest) });
      }
      // The service's time to send the list, read whole in the page.
      const fetchMs = await page.evaluate(
        async ([url, token]) => {
          const start = performance.now();
          await (await fetch(url, { headers: { Authorization: `Bearer ${token}` } })).json();
          return performance.now() - start;
        },
        [`${service.url}/api/v1/servers/${server.id}/members`, demo.access_token],
      );
      // The same number of bare rows in the same page, in a box the size of the member list.
      const bare = await page.evaluate((count) => {
        const box = document.createElement('div');
        box.style.cssText = 'position:fixed;right:0;top:0;width:260px;height:600px;overflow:auto;z-index:9999';
        document.body.append(box);
        let html = '';
        for (let i = 0; i < count; i++)
          html += `<button type="button" style="display:flex;gap:8px;width:100%;height:44px"><span>У</span><span>участник${i}#0001</span></button>`;
        return new Promise((resolve) => {
          const start = performance.now();
          box.innerHTML = html;
          void box.scrollHeight;
          requestAnimationFrame(() => {
            resolve(performance.now() - start);
            box.remove();
          });
        });
      }, size);
      samples.push({
        open,
        nodes,
        heap,
        presence: median(presence.map((p) => p.script)),
        longest: Math.max(...presence.map((p) => p.longest)),
        fetchMs,
        bare,
      });
      await context.close();
    }
    const m = (key) => median(samples.map((s) => s[key]));
    rows.push({
      size,
      open: m('open'),
      nodes: m('nodes'),
      heap: m('heap'),
      presence: m('presence'),
      longest: m('longest'),
      fetchMs: m('fetchMs'),
      bare: m('bare'),
    });
    console.error(`members ${size}: open ${ms(m('open'))}, nodes ${m('nodes')}, presence ${ms(m('presence'))}`);
  }
  console.log(
    '\n| members | open | bare rows | open ÷ bare | DOM nodes | JS heap | presence frame: script | its longest task | service sends the list |',
  );
  console.log('|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
  for (const r of rows)
    console.log(
      `| ${r.size} | ${ms(r.open)} | ${ms(r.bare)} | ${ratio(r.open / r.bare)} | ${r.nodes} | ${r.heap.toFixed(1)} MB | ${ms(r.presence)} | ${r.longest ? ms(r.longest) : '< 50 ms'} | ${ms(r.fetchMs)} |`,
    );
  const at = (size) => rows.find((r) => r.size === size);
  const small = at(100);
  const big = at(10000);
  if (small && big) {
    const allowed = 2 * small.open + Math.max(0, big.fetchMs - small.fetchMs);
    goal(
      `opening 10,000 members ${ms(big.open)} within 2× opening 100 plus the longer list's sending (${ms(allowed)})`,
      big.open <= allowed,
    );
    goal(`a presence frame at 10,000 members: ${ms(big.presence)} of script (under 16 ms)`, big.presence < 16);
  }
}

// ---- channels --------------------------------------------------------------------------------

async function channels() {
  const rows = [];
  for (const size of channelSizes) {
    const name = `Каналы ${size}`;
    const { server } = await createServer(name);
    // The new server has one channel of its own.
    await service.admin('bulk-channels', { email: DEMO.email, server_id: server.id, count: size - 1 });
    const { context, page, cdp } = await signedInPage();
    await page.waitForSelector(pill(name), WAIT);
    const open = await clickUntil(
      page,
      pill(name),
      (count) => document.querySelectorAll('.channel-list .channel-row').length === count,
      size,
    );
    await sleep(500);
    const patches = [];
    page.on('request', (r) => {
      if (r.method() === 'PATCH' && /\/channels\//.test(r.url())) patches.push(r);
    });
    const failed = [];
    page.on('requestfailed', (r) => failed.push(r.failure()?.errorText));
    // The third-last row dragged one row down, as a hand does it.
    const ids = await page.$$eval('.channel-list .channel-row', (els) => els.map((e) => e.dataset.channelId));
    const dragged = ids[ids.length - 3];
    const onto = ids[ids.length - 2];
    await page.$eval(`.channel-row[data-channel-id="${onto}"]`, (el) => el.scrollIntoView({ block: 'center' }));
    const from = await page.$eval(`.channel-row[data-channel-id="${dragged}"]`, (el) =>
      el.getBoundingClientRect().toJSON(),
    );
    const to = await page.$eval(`.channel-row[data-channel-id="${onto}"]`, (el) => el.getBoundingClientRect().toJSON());
    const before = await metric(cdp, 'ScriptDuration');
    const startedAt = Date.now();
    await page.mouse.move(from.x + 40, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 40, from.y + from.height / 2 + 8, { steps: 2 });
    await page.mouse.move(to.x + 40, to.y + to.height / 2, { steps: 10 });
    const dragScript = ((await metric(cdp, 'ScriptDuration')) - before) * 1000;
    await page.mouse.up();
    const dropAt = Date.now();
    const shown = await page.$$eval('.channel-list .channel-row', (els) => els.map((e) => e.dataset.channelId));
    // The saves settle once the service lists the order shown, or 60 s pass.
    let saved = false;
    for (const end = Date.now() + 60_000; Date.now() < end;) {
      const listed = (
        await service.api('GET', `/servers/${server.id}/channels`, { token: demo.access_token })
      ).json.map((c) => c.id);
      if (listed.join() === shown.join()) {
        saved = true;
        break;
      }
      await sleep(100);
    }
    const savedMs = Date.now() - dropAt;
    await sleep(1000);
    const notice = await page.evaluate(() => document.querySelector('.notice')?.textContent ?? null);
    rows.push({
      size,
      open,
      drag: dropAt - startedAt,
      dragScript,
      requests: patches.length,
      failed: failed.length,
      saved,
      savedMs,
      notice,
      moved: shown.indexOf(dragged) === ids.length - 2,
    });
    console.error(`channels ${size}: open ${ms(open)}, ${patches.length} saves, saved ${saved}, notice ${notice}`);
    await context.close();
  }
  console.log(
    '\n| channels | open | drag: moves | their script | saves sent | failed in the engine | saved as shown | drop → saved | notice |',
  );
  console.log('|---:|---:|---:|---:|---:|---:|---|---:|---|');
  for (const r of rows)
    console.log(
      `| ${r.size} | ${ms(r.open)} | ${ms(r.drag)} | ${ms(r.dragScript)} | ${r.requests} | ${r.failed} | ${r.saved && r.moved ? 'yes' : 'no'} | ${r.saved ? ms(r.savedMs) : '—'} | ${r.notice ?? 'none'} |`,
    );
  const big = rows.find((r) => r.size === 2000);
  if (big)
    goal(
      `a 2,000-channel drag saved exactly as shown (${big.saved && big.moved ? 'yes' : 'no'}) with no notice (${big.notice ?? 'none'})`,
      big.saved && big.moved && big.notice === null,
    );
}

// ---- presence and typing waves ---------------------------------------------------------------

async function waves() {
  const rows = [];
  const { context, page, cdp } = await signedInPage();
  const channelId = await page.evaluate(() => localStorage.getItem('zorvant_active_channel_id'));
  const kinds = {
    presence: [
      { op: 'presence.update', d: { user_id: 'wave{i}', status: 'online', activity_name: null, streaming: false } },
    ],
    typing: [{ op: 'typing.start', d: { channel_id: channelId, user_id: 'wave{i}', username: 'волна {i}' } }],
  };
  for (const [kind, frames] of Object.entries(kinds)) {
    for (const count of [1000, 10000]) {
      const samples = [];
      for (let run = 0; run < runs; run++) {
        // Typing entries live 8 s: the next wave starts from an empty map.
        if (kind === 'typing') await sleep(9500);
        const before = await metric(cdp, 'ScriptDuration');
        const t0 = Date.now();
        await service.admin('push', { email: DEMO.email, frames, count });
        const script = await scriptUntilIdle(cdp, before);
        samples.push({ script, wall: Date.now() - t0 });
      }
      rows.push({
        kind,
        count,
        script: median(samples.map((s) => s.script)),
        wall: median(samples.map((s) => s.wall)),
      });
      console.error(`${kind} ${count}: ${ms(rows.at(-1).script)}`);
    }
  }
  await context.close();
  console.log('\n| frames | 1,000: script | 10,000: script | 10,000 ÷ 1,000 |');
  console.log('|---|---:|---:|---:|');
  for (const kind of Object.keys(kinds)) {
    const [one, ten] = rows.filter((r) => r.kind === kind);
    console.log(`| ${kind} | ${ms(one.script)} | ${ms(ten.script)} | ${ratio(ten.script / one.script)} |`);
    goal(`10,000 ${kind} frames within 12× of 1,000: ${ratio(ten.script / one.script)}`, ten.script / one.script <= 12);
  }
}

// ---- a burst into the open channel -----------------------------------------------------------

async function burst() {
  const samples = [];
  const second = await loginTokens(service.url, DEMO);
  const lev = (await service.api('GET', '/users/@me', { token: (await loginTokens(service.url, LEV)).access_token }))
    .json;
  for (let run = 0; run < runs; run++) {
    const { context, page } = await signedInPage();
    const channelId = await page.evaluate(() => localStorage.getItem('zorvant_active_channel_id'));
    const count = 3000;
    const tag = `b${run}x${Date.now()}`;
    const message = {
      id: `${tag}-{i}`,
      channel_id: channelId,
      author_id: lev.id,
      reply_to_message_id: null,
      content: 'сообщение {i} из потока',
      system_kind: null,
      attachments: [],
      created_at: new Date().toISOString(),
      updated_at: null,
      deleted_at: null,
    };
    await page.evaluate(
      ([url, last]) => {
        const state = { bare: 0, app: 0, first: 0, longest: 0, key: null };
        window.__burst = state;
        new PerformanceObserver((l) => {
          for (const e of l.getEntries()) state.longest = Math.max(state.longest, e.duration);
        }).observe({ type: 'longtask' });
        new PerformanceObserver((l) => {
          for (const e of l.getEntries()) if (e.name === 'keydown' && state.key === null) state.key = e.duration;
        }).observe({ type: 'event', durationThreshold: 16 });
        const socket = new WebSocket(url);
        socket.onmessage = (event) => {
          const frame = JSON.parse(event.data);
          if (frame.op !== 'message.create' || !frame.d.message.id.startsWith(last.split('-')[0])) return;
          if (!state.first) state.first = performance.now();
          if (frame.d.message.id === last) state.bare = performance.now();
        };
        const watch = () => {
          if (document.querySelector(`[data-message-id="${last}"]`)) state.app = performance.now();
          else requestAnimationFrame(watch);
        };
        requestAnimationFrame(watch);
        return new Promise((resolve) => {
          socket.onopen = resolve;
        });
      },
      [
        `${service.url.replace(/^http/, 'ws')}/ws?token=${encodeURIComponent(second.access_token)}`,
        `${tag}-${count - 1}`,
      ],
    );
    const pushed = service.admin('push', {
      email: DEMO.email,
      frames: [{ op: 'message.create', d: { message } }],
      count,
      rate: 1000,
    });
    await sleep(1500);
    await page.focus('.composer input[type=text]');
    await page.keyboard.press('KeyA');
    await pushed;
    await page.waitForFunction(() => window.__burst.app > 0, null, { timeout: 60_000 });
    await sleep(500);
    const r = await page.evaluate(() => window.__burst);
    samples.push({
      bare: r.bare - r.first,
      app: r.app - r.first,
      key: r.key ?? 0,
      longest: r.longest,
    });
    console.error(`burst ${run}: bare ${ms(r.bare - r.first)}, app ${ms(r.app - r.first)}, key ${r.key}`);
    await context.close();
  }
  const m = (key) => median(samples.map((s) => s[key]));
  const pace = m('bare') / m('app');
  console.log(
    '\n| 3,000 messages at 1,000/s | bare socket: last frame | app: last row drawn | pace (bare ÷ app) | key press during it | longest task |',
  );
  console.log('|---|---:|---:|---:|---:|---:|');
  console.log(
    `| median of ${runs} | ${ms(m('bare'))} | ${ms(m('app'))} | ${ratio(pace)} | ${m('key') ? ms(m('key')) : '< 16 ms'} | ${m('longest') ? ms(m('longest')) : '< 50 ms'} |`,
  );
  goal(`the app keeps pace with a bare socket: ${ratio(pace)} (≥ 0.95×)`, pace >= 0.95);
  goal(`the longest task during the burst: ${ms(m('longest'))} (under 100 ms on a quiet machine)`, m('longest') < 100);
}

// ---- a dense page ----------------------------------------------------------------------------

async function dense() {
  const name = 'плотный';
  const lounge = (await act('GET', '/servers')).find((s) => s.name === LOUNGE);
  const created = await act('POST', `/servers/${lounge.id}/channels`, { name, channel_type: 'text' });
  await service.admin('bulk-messages', { email: DEMO.email, channel_id: created.id, count: 50, dense: true });
  const contents = (
    await service.api('GET', `/channels/${created.id}/messages?limit=50`, { token: demo.access_token })
  ).json.map((m) => m.content);
  const library = readFileSync(join(repoRoot, 'node_modules/markdown-it/dist/browser/markdown-it.umd.min.js'), 'utf8');
  const samples = [];
  for (let run = 0; run < runs; run++) {
    const { context, page } = await signedInPage({ bypassCSP: true });
    await page.addScriptTag({ content: library });
    const open = await clickUntil(
      page,
      `.channel-select[title="${name}"]`,
      () => {
        const rows = document.querySelectorAll('.message-list [data-message-id]');
        if (rows.length < 50) return false;
        void document.querySelector('.message-list').scrollHeight;
        return true;
      },
      null,
    );
    const nodes = await page.evaluate(() => {
      const rows = [...document.querySelectorAll('.message-list .message-content')];
      return rows.reduce((n, r) => n + r.querySelectorAll('*').length, 0) / rows.length;
    });
    await sleep(2000);
    const floor = await page.evaluate((texts) => {
      const md = window.markdownit({ linkify: true, breaks: true });
      const list = document.querySelector('.message-list');
      const box = document.createElement('div');
      box.className = 'message-list';
      box.style.cssText = `position:fixed;left:0;top:0;width:${list.clientWidth}px;height:${list.clientHeight}px;overflow:auto;z-index:9999`;
      document.body.append(box);
      return new Promise((resolve) => {
        const start = performance.now();
        box.innerHTML = texts.map((t) => `<article><b>автор</b> <time>12:00</time>${md.render(t)}</article>`).join('');
        void box.scrollHeight;
        requestAnimationFrame(() => {
          resolve(performance.now() - start);
          box.remove();
        });
      });
    }, contents);
    samples.push({ open, floor, nodes });
    console.error(`dense ${run}: open ${ms(open)}, floor ${ms(floor)}`);
    await context.close();
  }
  const m = (key) => median(samples.map((s) => s[key]));
  console.log('\n| 50 messages of 4,000 characters | open | markdown-it floor | open ÷ floor | elements a message |');
  console.log('|---|---:|---:|---:|---:|');
  console.log(
    `| median of ${runs} | ${ms(m('open'))} | ${ms(m('floor'))} | ${ratio(m('open') / m('floor'))} | ${m('nodes').toFixed(0)} |`,
  );
  goal(
    `the dense page within 1.2× the markdown-it floor: ${ratio(m('open') / m('floor'))}`,
    m('open') / m('floor') <= 1.2,
  );
}

try {
  console.log(`load average at start: ${load()}`);
  if (parts.has('members')) await members();
  if (parts.has('channels')) await channels();
  if (parts.has('waves')) await waves();
  if (parts.has('burst')) await burst();
  if (parts.has('dense')) await dense();
  console.log(`\nload average at end: ${load()}\n`);
  for (const line of goals) console.log(line);
} finally {
  await browser.close();
  await web.close();
  await service.close();
}
