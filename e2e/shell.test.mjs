// The shell's command bridge and start-up, driven through the real binary under Xvfb.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { chmodSync, copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PROBE_PAGE, probeWindow, startShell } from '../tools/harness/shell.mjs';
import { binDir } from '../tools/harness/settings.mjs';
import { startTestService } from '../tools/harness/service.mjs';
import { loginTokens } from '../tools/harness/signin.mjs';
import { poll, sleep } from '../tools/harness/wait.mjs';

// Runs `invoke` in the page for each [command, args] and reports how each call settled.
const invokeAll = (calls) => `(async () => {
  const calls = ${JSON.stringify(calls)};
  const out = [];
  for (const [command, args] of calls) {
    out.push(await window.__ZORVANT_SHELL__.invoke(command, args).then(
      (value) => ({ ok: true, value: value === undefined ? '<undefined>' : value }),
      (error) => ({ ok: false, error })));
  }
  return out;
})()`;

// Speaks the web channel's own protocol over qt.webChannelTransport, bypassing the shim, and
// returns the settled signal of every call: what a hostile document in the window could do.
const rawCalls = (commands) => `(async () => {
  if (typeof qt === 'undefined' || !qt.webChannelTransport) return { transport: false };
  const transport = qt.webChannelTransport;
  const inbox = [];
  transport.onmessage = (m) => inbox.push(typeof m.data === 'string' ? JSON.parse(m.data) : m.data);
  const next = async (match) => {
    for (let i = 0; i < 200; i++) {
      const found = inbox.find(match);
      if (found) return found;
      await new Promise((r) => setTimeout(r, 25));
    }
    return null;
  };
  transport.send(JSON.stringify({ type: 3, id: 'init' }));
  const init = await next((m) => m.type === 10 && m.id === 'init');
  const bridge = init && init.data && init.data.zorvantBridge;
  if (!bridge) return { transport: true, bridge: false };
  transport.send(JSON.stringify({ type: 4 }));
  const method = bridge.methods.find(([name]) => name === 'invoke')[1];
  const signal = bridge.signals.find(([name]) => name === 'settled')[1];
  transport.send(JSON.stringify({ type: 7, object: 'zorvantBridge', signal }));
  const commands = ${JSON.stringify(commands)};
  commands.forEach(([command, args], i) =>
    transport.send(JSON.stringify({
      type: 6, object: 'zorvantBridge', method, id: 'call' + i,
      args: ['raw' + i, command, JSON.stringify(args), false],
    })));
  const replies = [];
  for (let i = 0; i < commands.length; i++) {
    const m = await next((m) => m.type === 1 && m.signal === signal && m.args[0] === 'raw' + i);
    replies.push(m ? { ok: m.args[1], value: JSON.parse(m.args[2]) } : null);
  }
  return { transport: true, bridge: true, replies };
})()`;

const validStart = {
  url: 'wss://media.invalid',
  token: 'e2e-token',
  kind: 'screen',
  id: 0,
  height: 720,
  maxHeight: 1080,
  fps: 30,
  audio: false,
};
const { maxHeight, ...startWithoutMaxHeight } = validStart;

const RECORD_KEYS = ['id', 'kind', 'title', 'app_name', 'thumbnail', 'is_primary'];
const EIGHT = [
  'open_external',
  'list_capture_sources',
  'list_running_processes',
  'mark_capture_window',
  'unmark_capture_window',
  'start_native_screen_share',
  'stop_native_screen_share',
  'set_native_screen_height',
];

let work;
let opener;
let openerLog;
let shell;
let probes = [];
let otherServer;
let otherHits = 0;
let service;

// Test processes under chosen names, longer than the kernel's 15-byte comm: the list names a
// process by its executable's file name, so each probe is a copy of sleep under that name.
const probeTag = `${process.pid}${Date.now().toString(36)}`;
const probeNames = [
  { file: `Zorvant-Probe-${probeTag}`, listed: `zorvant-probe-${probeTag}` },
  { file: `Probe ${probeTag}.EXE`, listed: `probe ${probeTag}.exe` },
];

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zorvant-shell-e2e-'));
  openerLog = join(work, 'opened');
  opener = join(work, 'opener.sh');
  // Records the argument count and each argument; a real browser is never started. Answers as
  // xdg-open does when no program handles an address (3) or the program fails (4).
  writeFileSync(
    opener,
    `#!/bin/sh\n{ printf '%s\\n' "$#"; for a in "$@"; do printf '%s\\n' "$a"; done; } >> '${openerLog}'\n` +
      `case "$1" in *no-handler*) exit 3;; *handler-fails*) exit 4;; esac\n`,
  );
  chmodSync(opener, 0o700);
  for (const { file } of probeNames) {
    const program = join(work, file);
    copyFileSync('/bin/sleep', program);
    chmodSync(program, 0o700);
    // They live until the suite ends and kills them, however long the tests before take.
    probes.push(spawn(program, ['3600'], { stdio: 'ignore' }));
  }
  otherServer = createServer((req, res) => {
    otherHits++;
    res.writeHead(200, { 'content-type': 'text/html' }).end('<title>other</title><p>x');
  });
  await new Promise((resolve) => otherServer.listen(0, '127.0.0.1', resolve));
  service = await startTestService();
  shell = await startShell({ env: { ZORVANT_OPENER: opener } });
});

after(async () => {
  for (const probe of probes) probe.kill('SIGKILL');
  await shell?.stop();
  await service?.close();
  otherServer?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

async function appPage() {
  const page = await shell.page('app://localhost/');
  await page.waitFor(`!!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
  return page;
}

/** The app page of the window labelled "probe", opened from the main window the first time. */
async function inProbeWindow() {
  const main = await appPage();
  try {
    return await probeWindow(shell, main);
  } finally {
    main.close();
  }
}

test('an app-origin page reaches all eight commands and gets their JSON replies', async () => {
  const page = await appPage();
  try {
    const url = "http://example.invalid/a b;$(touch /tmp/zorvant-e2e-pwned)'`id`";
    const [opened, capture, running, mark, unmark, start, stop, height] = await page.evaluate(
      invokeAll([
        ['open_external', { url }],
        ['list_capture_sources', {}],
        ['list_running_processes', {}],
        ['mark_capture_window', { id: 0 }],
        ['unmark_capture_window', { id: 0 }],
        ['start_native_screen_share', validStart],
        ['stop_native_screen_share', {}],
        ['set_native_screen_height', { height: 720 }],
      ]),
    );
    assert.deepEqual(opened, { ok: true, value: null });
    assert.ok(capture.ok && Array.isArray(capture.value), JSON.stringify(capture));
    for (const source of capture.value) assert.deepEqual(Object.keys(source), RECORD_KEYS);
    assert.ok(running.ok && Array.isArray(running.value), JSON.stringify(running));
    assert.equal(typeof mark.value, 'boolean', JSON.stringify(mark));
    assert.equal(typeof unmark.value, 'boolean', JSON.stringify(unmark));
    // Without a media server the start may or may not get the helper going; either way the
    // call reached its body: it is neither unknown, refused nor an argument error.
    if (!start.ok) {
      assert.equal(typeof start.error, 'string');
      assert.doesNotMatch(start.error, /not found|not allowed|invalid args|missing required key/);
    } else {
      assert.equal(start.value, null);
    }
    assert.deepEqual(stop, { ok: true, value: null });
    assert.deepEqual(height, { ok: true, value: null });

    // The opener got the address as exactly one argument, unchanged, and no shell ran it.
    let log = '';
    await poll(() => (log = existsSync(openerLog) ? readFileSync(openerLog, 'utf8') : '').endsWith('\n'), {
      interval: 50,
      what: 'the opener’s log',
    });
    assert.equal(log, `1\n${url}\n`);
    assert.equal(existsSync('/tmp/zorvant-e2e-pwned'), false);
  } finally {
    page.close();
  }
});

test('answers still on their way when the page reloads reach the new document without an error', async () => {
  const page = await appPage();
  const errors = [];
  page.on('Runtime.exceptionThrown', ({ exceptionDetails }) =>
    errors.push(exceptionDetails.exception?.description ?? exceptionDetails.text),
  );
  try {
    await page.send('Runtime.enable');
    for (let round = 0; round < 10; round++) {
      // Calls in flight, then at once a new document on the same transport.
      await page.evaluate(
        `const shell = window.__ZORVANT_SHELL__;
         for (let i = 0; i < 50; i++) shell.invoke(i % 10 ? 'set_native_screen_height' : 'list_capture_sources', { height: 720 }).catch(() => {});
         location.reload(); 1`,
      );
      await sleep(50);
      await page.waitFor(`!!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
    }
    const [after] = await page.evaluate(invokeAll([['set_native_screen_height', { height: 720 }]]));
    assert.deepEqual(after, { ok: true, value: null });
    await sleep(500);
    assert.deepEqual(errors, []);
  } finally {
    page.close();
  }
});

test('names and arguments are checked exactly as they cross the bridge', async () => {
  const page = await appPage();
  try {
    const cases = [
      [
        ['start_native_screen_share', startWithoutMaxHeight],
        'command start_native_screen_share missing required key maxHeight',
      ],
      [['open_external', { url: 'file:///etc/passwd' }], 'разрешены только http(s)-ссылки'],
      [['open_external', { url: 'HTTPS://example.invalid' }], 'разрешены только http(s)-ссылки'],
      [['open_external', {}], 'command open_external missing required key url'],
      [['open_external ', { url: 'https://example.invalid' }], 'command open_external  not found'],
      [['List_Running_Processes', {}], 'command List_Running_Processes not found'],
      [
        ['set_native_screen_height', { height: 720.5 }],
        'invalid args `height` for command `set_native_screen_height`: invalid type: floating point `720.5`, expected u32',
      ],
      [
        ['set_native_screen_height', { height: -1 }],
        'invalid args `height` for command `set_native_screen_height`: invalid value: integer `-1`, expected u32',
      ],
      [
        ['set_native_screen_height', { height: 4294967296 }],
        'invalid args `height` for command `set_native_screen_height`: invalid value: integer `4294967296`, expected u32',
      ],
      [
        ['set_native_screen_height', { height: '720' }],
        'invalid args `height` for command `set_native_screen_height`: invalid type: string "720", expected u32',
      ],
      [
        ['mark_capture_window', { id: null }],
        'invalid args `id` for command `mark_capture_window`: invalid type: null, expected u32',
      ],
      [
        ['start_native_screen_share', { ...validStart, audio: 1 }],
        'invalid args `audio` for command `start_native_screen_share`: invalid type: integer `1`, expected a boolean',
      ],
    ];
    const replies = await page.evaluate(invokeAll(cases.map(([call]) => call)));
    cases.forEach(([call, expected], i) =>
      assert.deepEqual(replies[i], { ok: false, error: expected }, JSON.stringify(call)),
    );

    // A whole number written by the page arrives as an integer; extra keys change nothing.
    const accepted = await page.evaluate(
      invokeAll([
        ['set_native_screen_height', { height: 4294967295, app: 1, state: { helper: true } }],
        ['list_running_processes', { anything: [1, 2, 3] }],
      ]),
    );
    assert.deepEqual(accepted[0], { ok: true, value: null });
    assert.equal(accepted[1].ok, true);
  } finally {
    page.close();
  }
});

test('the process list holds test processes under their chosen names', async () => {
  const page = await appPage();
  try {
    const now = Math.floor(Date.now() / 1000);
    const [reply] = await page.evaluate(invokeAll([['list_running_processes', {}]]));
    assert.equal(reply.ok, true);
    const names = reply.value.map((p) => p.name);
    assert.equal(new Set(names).size, names.length, 'names are unique');
    for (const { listed } of probeNames) {
      const entry = reply.value.find((p) => p.name === listed);
      assert.ok(entry, `${listed} is listed`);
      assert.deepEqual(Object.keys(entry), ['name', 'start_time']);
      assert.ok(Math.abs(entry.start_time - now) < 120, `start time ${entry.start_time} is near ${now}`);
    }
  } finally {
    page.close();
  }
});

// The window's page never leaves the app origin by itself, so the foreign documents are loaded over
// DevTools, as a typed address would be. The program's own windows show their own page again at
// once; a window of another label keeps the foreign document, so the gate is seen there.
const otherOrigins = [
  {
    prefix: 'data:',
    origin: 'null',
    go: async (page) => page.send('Page.navigate', { url: 'data:text/html,<title>other</title><p>x' }),
  },
  {
    prefix: 'http://127.0.0.1:',
    origin: () => `http://127.0.0.1:${otherServer.address().port}`,
    go: async (page) => page.send('Page.navigate', { url: `http://127.0.0.1:${otherServer.address().port}/` }),
  },
];

test('a document at another origin in the same window gets no bridge and its raw calls are refused', async () => {
  const raw = EIGHT.map((command) => [
    command,
    command === 'start_native_screen_share' ? validStart : { url: 'https://example.invalid', id: 0, height: 1 },
  ]);
  raw.push(['plugin:event|listen', { event: 'deep-link' }]);
  for (const other of otherOrigins) {
    const page = await inProbeWindow();
    try {
      // The shim only hides the channel; the native gate is what refuses.
      const fromApp = await page.evaluate(rawCalls([['list_running_processes', {}]]));
      assert.equal(fromApp.replies?.[0]?.ok, true, JSON.stringify(fromApp));
      await other.go(page);
    } finally {
      page.close();
    }
    const foreign = await shell.page(other.prefix);
    try {
      await foreign.waitFor(`document.readyState === 'complete' && document.title === 'other'`);
      const origin = typeof other.origin === 'function' ? other.origin() : other.origin;
      assert.equal(await foreign.evaluate(`location.origin`), origin);
      assert.equal(await foreign.evaluate(`typeof window.__ZORVANT_SHELL__`), 'undefined', other.prefix);
      const result = await foreign.evaluate(rawCalls(raw));
      if (result.transport) {
        assert.equal(result.bridge, true, 'the channel answered its handshake');
        raw.forEach(([command], i) =>
          assert.deepEqual(
            result.replies[i],
            { ok: false, value: `command ${command} not allowed` },
            `${other.prefix} ${command}`,
          ),
        );
      }
      // Back at the app origin the same window's page has the bridge again.
      await foreign.send('Page.navigate', { url: PROBE_PAGE });
    } finally {
      foreign.close();
    }
    const back = await inProbeWindow();
    try {
      const [reply] = await back.evaluate(invokeAll([['stop_native_screen_share', {}]]));
      assert.deepEqual(reply, { ok: true, value: null });
    } finally {
      back.close();
    }
  }
});

/** Evaluates `expression` as if the user had just clicked: a page may open windows only then. */
async function withGesture(page, expression) {
  const result = await page.send('Runtime.evaluate', {
    expression,
    userGesture: true,
    awaitPromise: true,
    returnByValue: true,
  });
  if (result.exceptionDetails) throw new Error(`page threw: ${result.exceptionDetails.text}`);
  return result.result.value;
}

/** Clicks a new link with `target=_blank`, the way the client's links are written. */
const clickLink = (href) => `(() => {
  const a = document.createElement('a');
  a.href = ${JSON.stringify(href)};
  a.target = '_blank';
  a.rel = 'noreferrer';
  a.textContent = 'link';
  document.body.append(a);
  a.click();
  a.remove();
  return true;
})()`;

/** The addresses the opener got since the log had `from` bytes; each call is "argc\nargs…". */
function openedSince(from) {
  const text = existsSync(openerLog) ? readFileSync(openerLog, 'utf8').slice(from) : '';
  const lines = text.split('\n');
  const out = [];
  for (let i = 0; i + 1 < lines.length;) {
    const count = Number(lines[i]);
    out.push(lines.slice(i + 1, i + 1 + count).join(' '));
    i += 1 + count;
  }
  return out;
}
const logSize = () => (existsSync(openerLog) ? readFileSync(openerLog, 'utf8').length : 0);

async function waitForOpened(from, count) {
  await poll(() => openedSince(from).length >= count, { what: `${count} opened` });
  // Anything opened by mistake would arrive with the rest; give it a moment to show.
  await sleep(500);
  return openedSince(from);
}

test('a page cannot take its window away from the app origin', async () => {
  const page = await appPage();
  try {
    const hits = otherHits;
    const other = `http://127.0.0.1:${otherServer.address().port}`;
    await page.evaluate(`window.__stayed = true; 1`);
    for (const go of [
      `location.href = '${other}/href'`,
      `location.replace('${other}/replace')`,
      `(() => { const f = document.createElement('form'); f.method = 'get'; f.action = '${other}/form'; document.body.append(f); f.submit(); })()`,
      `location.href = 'data:text/html,<title>other</title>'`,
    ]) {
      await page.evaluate(`setTimeout(() => { ${go}; }, 0), 1`);
      await sleep(700);
    }
    assert.equal(await page.evaluate(`location.origin + ' ' + window.__stayed`), 'app://localhost true');
    assert.equal(otherHits, hits, 'the foreign server was never asked');
    assert.deepEqual(
      (await shell.listPages()).map((p) => p.url).filter((url) => !url.startsWith('app://localhost/')),
      [],
    );
  } finally {
    page.close();
  }
});

test('links that ask for a new window: http(s) reach the opener with the exact address, nothing else opens', async () => {
  const page = await appPage();
  try {
    const from = logSize();
    const pages = (await shell.listPages()).length;
    const hits = otherHits;
    const other = `http://127.0.0.1:${otherServer.address().port}/page?a=1`;
    const links = [
      'https://example.invalid/docs/page?q=1&lang=ru#part',
      'javascript:void(document.title = "ran")',
      'file:///etc/passwd',
      'data:text/html,<p>x',
      other,
      'mailto:someone@example.invalid',
      'tel:+70000000000',
    ];
    for (const href of links) await withGesture(page, clickLink(href));
    await withGesture(page, `window.open('https://example.invalid/opened') === null`);
    // Each address opens on a task of its own, so they may reach the opener in any order.
    assert.deepEqual((await waitForOpened(from, 3)).sort(), [links[0], other, 'https://example.invalid/opened'].sort());
    assert.equal((await shell.listPages()).length, pages, 'no window was opened');
    assert.equal(otherHits, hits, 'the shell itself loaded nothing');
    assert.notEqual(await page.evaluate(`document.title`), 'ran');
  } finally {
    page.close();
  }
});

test('a link in a message goes to the opener with its exact address', async () => {
  const account = { email: 'demo@zorvant.test', password: 'demo-password' };
  const tokens = await loginTokens(service.url, account);
  const api = async (path, init = {}) => {
    const res = await fetch(`${service.url}/api/v1${path}`, {
      ...init,
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${tokens.access_token}` },
    });
    assert.ok(res.ok, `${path}: HTTP ${res.status}`);
    return res.json();
  };
  const [server] = await api('/servers');
  const channel = (await api(`/servers/${server.id}/channels`)).find((c) => c.channel_type === 'text');
  const link = `https://example.invalid/release-notes?from=shell&n=${Date.now()}#top`;
  await api(`/channels/${channel.id}/messages`, {
    method: 'POST',
    body: JSON.stringify({ content: `Читайте: ${link}` }),
  });

  const page = await appPage();
  try {
    await page.evaluate(`(() => {
      localStorage.setItem('zorvant_session', ${JSON.stringify(JSON.stringify({ accessToken: tokens.access_token, refreshToken: tokens.refresh_token }))});
      window.__beforeReload = true;
      setTimeout(() => location.reload(), 0);
      return true;
    })()`);
  } finally {
    page.close();
  }
  const chat = await appPage();
  try {
    // The document that scheduled the reload may still be the one found: wait for its successor.
    await chat.waitFor(`!window.__beforeReload && !!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
    // A hidden page draws nothing: show the window, as the client will once it is ready.
    await chat.evaluate(`window.__ZORVANT_SHELL__.invoke('plugin:window|show', {})`);
    for (const selector of [`.server-rail [title="${server.name}"]`, `.channel-select[title="${channel.name}"]`]) {
      const element = `document.querySelector(${JSON.stringify(selector)})`;
      await chat.waitFor(`!!${element}`, { timeout: 30000 });
      await chat.evaluate(`(${element}.click(), true)`);
    }
    const anchor = `document.querySelector('a[href=${JSON.stringify(link).replace(/'/g, "\\'")}]')`;
    await chat.waitFor(`!!${anchor}`, { timeout: 30000 });
    assert.equal(await chat.evaluate(`${anchor}.target`), '_blank');
    const from = logSize();
    await withGesture(chat, `(${anchor}.click(), true)`);
    assert.deepEqual(await waitForOpened(from, 1), [link]);
    assert.equal(await chat.evaluate(`location.origin`), 'app://localhost');
    // Signed out again, so that later tests find the sign-in screen they expect.
    await chat.evaluate(`localStorage.clear(), (window.__before = true), setTimeout(() => location.reload(), 0), 1`);
    // The next test must find the new document, not this one on its way out.
    await chat.waitFor(`!window.__before && !!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
  } finally {
    chat.close();
  }
});

test('open_external waits for the opener and answers its failure with a text that names it', async () => {
  const page = await appPage();
  try {
    const replies = await page.evaluate(
      invokeAll([
        ['open_external', { url: 'https://example.invalid/no-handler' }],
        ['open_external', { url: 'https://example.invalid/handler-fails' }],
        ['open_external', { url: 'https://example.invalid/fine' }],
      ]),
    );
    assert.deepEqual(replies, [
      { ok: false, error: `${opener}: нет программы для этого адреса (код 3)` },
      { ok: false, error: `${opener}: не удалось открыть адрес (код 4)` },
      { ok: true, value: null },
    ]);
  } finally {
    page.close();
  }
});

test('screen capture: the app page gets a live track of the whole X screen, a page of another origin none', async () => {
  const capture = `navigator.mediaDevices.getDisplayMedia({ video: true }).then(
    (stream) => {
      const track = stream.getVideoTracks()[0];
      const { width, height } = track.getSettings();
      const answer = { state: track.readyState, width, height };
      stream.getTracks().forEach((t) => t.stop());
      return answer;
    },
    (error) => ({ refused: error.name }))`;
  const page = await appPage();
  let probe;
  let foreign;
  try {
    assert.deepEqual(await withGesture(page, capture), { state: 'live', width: 1920, height: 1080 });
    probe = await inProbeWindow();
    await probe.send('Page.navigate', { url: `http://127.0.0.1:${otherServer.address().port}/capture` });
    foreign = await shell.page(`http://127.0.0.1:${otherServer.address().port}/capture`);
    await foreign.waitFor(`document.readyState === 'complete'`);
    assert.deepEqual(await withGesture(foreign, capture), { refused: 'NotAllowedError' });
    await foreign.send('Page.navigate', { url: PROBE_PAGE });
  } finally {
    page.close();
    probe?.close();
    foreign?.close();
  }
});

test('a data folder that cannot be created ends the start with exit code 101 and the message', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'zorvant-start-'));
  try {
    // A file where the data folder's parent should be: mkdir fails even for root.
    const blocked = join(dir, 'not-a-folder');
    writeFileSync(blocked, '');
    const env = { ...process.env, XDG_DATA_HOME: blocked, XDG_RUNTIME_DIR: dir, QT_QPA_PLATFORM: 'offscreen' };
    if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
    const child = spawn(join(binDir, 'zorvant'), [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => child.kill('SIGKILL'), 30000);
    const code = await new Promise((resolve) => child.on('close', (c) => resolve(c)));
    clearTimeout(timer);
    assert.equal(code, 101, stderr);
    assert.match(
      stderr,
      new RegExp(
        `^error while running Zorvant client: cannot create the data folder ${blocked}/ru\\.zorvantchat\\.client$`,
        'm',
      ),
    );
    assert.equal(stdout, '');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
