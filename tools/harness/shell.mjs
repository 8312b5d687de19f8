// Starts the real `zorvant` under Xvfb with the DevTools endpoint on and evaluates in its pages.
// playwright's connectOverCDP does not work with Qt WebEngine, so this speaks the protocol itself.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createServer } from 'node:net';
import WebSocket from 'ws';
import { loginTokens } from './signin.mjs';
import { binDir, cmakeDir } from './settings.mjs';
import { poll, sleep } from './wait.mjs';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * An Xvfb server on a display it picks itself; resolves once it accepts clients. With
 * `framebufferDir` the screen is also a file there (`Xvfb_screen0`, in XWD form) on a black root, so
 * that a test can read what the screen shows at any moment.
 */
export async function startXvfb({ framebufferDir, size = '1920x1080' } = {}) {
  const extra = framebufferDir ? ['-fbdir', framebufferDir, '-br'] : [];
  const proc = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', `${size}x24`, ...extra, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    proc.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    proc.on('error', reject);
    proc.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  return {
    display,
    stop: () =>
      new Promise((resolve) => {
        if (proc.exitCode !== null) return resolve();
        proc.on('exit', resolve);
        proc.kill('SIGTERM');
      }),
  };
}

/** A DevTools page session: evaluate expressions, awaiting promises. */
export class DevToolsPage {
  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Map();
    socket.on('message', (data) => {
      const msg = JSON.parse(String(data));
      if (msg.method) for (const listener of this.listeners.get(msg.method) ?? []) listener(msg.params);
      const waiter = this.pending.get(msg.id);
      if (waiter) {
        this.pending.delete(msg.id);
        if (msg.error) waiter.reject(new Error(msg.error.message));
        else waiter.resolve(msg.result);
      }
    });
    // A page whose process ended answers nothing more: its callers hear so instead of waiting forever.
    socket.on('close', () => {
      for (const waiter of this.pending.values()) waiter.reject(new Error('the page went away'));
      this.pending.clear();
    });
  }

  static async connect(webSocketDebuggerUrl) {
    const socket = new WebSocket(webSocketDebuggerUrl);
    await new Promise((resolve, reject) => {
      socket.once('open', resolve);
      socket.once('error', reject);
    });
    return new DevToolsPage(socket);
  }

  send(method, params = {}) {
    const id = this.nextId++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }

  /** Calls `listener(params)` on every protocol event named `method` (after its domain is enabled). */
  on(method, listener) {
    if (!this.listeners.has(method)) this.listeners.set(method, []);
    this.listeners.get(method).push(listener);
  }

  /** Evaluates `expression` in the page and returns its JSON value; page exceptions reject. */
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (result.exceptionDetails) {
      const detail = result.exceptionDetails.exception?.description ?? result.exceptionDetails.text;
      throw new Error(`page threw: ${detail}`);
    }
    return result.result.value;
  }

  /** Polls `expression` until it is truthy. */
  waitFor(expression, { timeout = 20000, interval = 200 } = {}) {
    return poll(() => this.evaluate(expression), { timeout, interval, what: expression });
  }

  close() {
    this.socket.close();
  }
}

const APP_PAGES = 'app://localhost/';
const WHATS_NEW_PAGE = 'app://localhost/whatsnew.html';

/**
 * The DevTools session of the first page whose URL starts with `prefix` on a DevTools port; `check`
 * runs before each try and may throw (a process that has ended). The app origin's own prefix means
 * the main window's page: the what's-new window, which a first start opens, is found by its address.
 */
export async function pageOnPort(port, prefix, { timeout = 30000, interval = 250, check = () => {} } = {}) {
  const matches = (url) => url.startsWith(prefix) && !(prefix === APP_PAGES && url.startsWith(WHATS_NEW_PAGE));
  let failed = null;
  const target = await poll(
    async () => {
      try {
        check();
      } catch (error) {
        failed = error;
        return true;
      }
      // Until the endpoint is up, the fetch throws: not yet.
      const targets = await (await fetch(`http://127.0.0.1:${port}/json`)).json();
      return targets.find((t) => t.type === 'page' && matches(t.url));
    },
    { timeout, interval, what: `a page at ${prefix} on port ${port}` },
  );
  if (failed) throw failed;
  return DevToolsPage.connect(target.webSocketDebuggerUrl);
}

/**
 * The test shell: the product plus the switches `--test-tray-menu=<id>` and `--test-close-main` that a
 * second start hands to it. Not part of the product build; built here the first time a test needs it.
 */
export function testShellBinary() {
  const binary = join(cmakeDir, 'tests', 'zorvant-test-shell');
  if (!existsSync(binary)) {
    const built = spawnSync('cmake', ['--build', cmakeDir, '--target', 'zorvant-test-shell'], { encoding: 'utf8' });
    if (built.status !== 0) throw new Error(`cannot build zorvant-test-shell:\n${built.stdout}${built.stderr}`);
  }
  return binary;
}

/**
 * Starts `zorvant` (or `binary`) on its own X display with a private data folder. Returns helpers to find its
 * pages over DevTools and to stop it.
 */
export async function startShell({ args = [], env = {}, display, dataHome, binary = join(binDir, 'zorvant') } = {}) {
  if (!existsSync(binary)) throw new Error(`${binary} is missing; run make build first`);
  const ownX = display ? null : await startXvfb();
  const ownData = dataHome ? null : mkdtempSync(join(tmpdir(), 'zorvant-e2e-'));
  const port = await freePort();
  const childEnv = {
    ...process.env,
    DISPLAY: display ?? ownX.display,
    XDG_DATA_HOME: dataHome ?? ownData,
    XDG_RUNTIME_DIR: dataHome ?? ownData,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    QT_QPA_PLATFORM: 'xcb',
    ...env,
  };
  // Chromium's sandbox does not start as root; only the test turns it off, never the product.
  if (process.getuid?.() === 0) childEnv.QTWEBENGINE_DISABLE_SANDBOX = '1';
  const proc = spawn(binary, args, { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  proc.stdout.on('data', (d) => (output += d));
  proc.stderr.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));

  const listPages = async () => {
    const res = await fetch(`http://127.0.0.1:${port}/json`);
    return (await res.json()).filter((t) => t.type === 'page');
  };

  /** The DevTools session of the first page whose URL starts with `prefix`. */
  const page = (prefix = 'app://localhost/', timeout = 30000) =>
    pageOnPort(port, prefix, {
      timeout,
      check: () => {
        if (proc.exitCode !== null) throw new Error(`zorvant exited early (${proc.exitCode})`);
      },
    }).catch((error) => {
      throw new Error(`${error.message}:\n${output}`);
    });

  const stop = async () => {
    if (proc.exitCode === null && proc.signalCode === null) {
      proc.kill('SIGTERM');
      const timer = setTimeout(() => proc.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    if (ownX) await ownX.stop();
    // Web-engine helpers may still be writing for a moment after the shell ended.
    if (ownData) rmSync(ownData, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  };

  return { proc, page, listPages, stop, exited, output: () => output, display: childEnv.DISPLAY, port };
}

/**
 * Signs the shell's page in as `account` with the lounge's general channel remembered, and reloads
 * it; returns the service's token pair.
 */
export async function signInShellPage(page, service, account) {
  await page.waitFor(`document.readyState === 'complete'`);
  const tokens = await loginTokens(service.url, account);
  const session = JSON.stringify({ accessToken: tokens.access_token, refreshToken: tokens.refresh_token });
  await page.evaluate(
    `localStorage.setItem('zorvant_session', ${JSON.stringify(session)}),
     localStorage.setItem('zorvant_active_server_id', ${JSON.stringify(service.seeded.servers.lounge.id)}),
     localStorage.setItem('zorvant_active_channel_id', ${JSON.stringify(service.seeded.channels.general.id)}), 1`,
  );
  await page.send('Page.reload', { ignoreCache: true });
  return tokens;
}

/** A display and a data folder that several starts share, as one user's session would. */
export async function shellSession() {
  const x = await startXvfb();
  const dataHome = mkdtempSync(join(tmpdir(), 'zorvant-session-e2e-'));
  return {
    display: x.display,
    dataHome,
    close: async () => {
      await x.stop();
      rmSync(dataHome, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    },
  };
}

/** Starts the product in a session of its own, runs `use({ s, shell, page })` on its app page, then ends both. */
export async function withAppPage(use) {
  const s = await shellSession();
  try {
    const shell = await startShell({ display: s.display, dataHome: s.dataHome });
    try {
      const page = await appPage(shell);
      try {
        return await use({ s, shell, page });
      } finally {
        page.close();
      }
    } finally {
      await shell.stop();
    }
  } finally {
    await s.close();
  }
}

/** Runs a second start (of `binary`, the product by default) in the session; resolves with its exit and output. */
export function secondStart({ display, dataHome }, args, { binary = join(binDir, 'zorvant'), timeout = 60000 } = {}) {
  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_DATA_HOME: dataHome,
    XDG_RUNTIME_DIR: dataHome,
    QT_QPA_PLATFORM: 'xcb',
  };
  delete env.QTWEBENGINE_REMOTE_DEBUGGING;
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const timer = setTimeout(() => child.kill('SIGKILL'), timeout);
  return new Promise((resolve) =>
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, output });
    }),
  );
}

/**
 * Collects the uncaught errors (exceptions and unhandled rejections) of every app page the shell
 * opens, from each page's first moment: pages are attached as they appear, and enabling `Runtime`
 * reports what a page threw before the attach as well, from the inspector's console store.
 * `stop()` detaches and returns `{ errors: [{ url, text }], urls }`.
 */
export function watchPageErrors(shell, { interval = 100 } = {}) {
  const errors = [];
  const attached = new Map();
  let stopped = false;
  const attach = async () => {
    const targets = await shell.listPages().catch(() => []);
    for (const target of targets) {
      if (!target.url.startsWith('app://') || attached.has(target.id)) continue;
      attached.set(target.id, null);
      try {
        const page = await DevToolsPage.connect(target.webSocketDebuggerUrl);
        attached.set(target.id, { page, url: target.url });
        page.on('Runtime.exceptionThrown', ({ exceptionDetails: d }) =>
          errors.push({ url: target.url, text: d.exception?.description ?? d.text }),
        );
        await page.send('Runtime.enable');
      } catch {
        // the page went before it could be attached; the next round finds any that replaced it
      }
    }
  };
  const running = (async () => {
    while (!stopped) {
      await attach();
      await sleep(interval);
    }
  })();
  let result = null;
  return {
    errors,
    stop() {
      result ??= (async () => {
        stopped = true;
        await running;
        await attach();
        const urls = [];
        for (const entry of attached.values()) {
          if (!entry) continue;
          urls.push(entry.url);
          entry.page.close();
        }
        return { errors, urls };
      })();
      return result;
    },
  };
}

/** The shell's page at `prefix`, once its bridge is in and its document loaded. */
export async function appPage(shell, prefix = 'app://localhost/') {
  const page = await shell.page(prefix);
  await page.waitFor(`!!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
  return page;
}

/** The page of the window that `probeWindow` opens. */
export const PROBE_PAGE = 'app://localhost/whatsnew.html?version=probe';

/**
 * The DevTools session of a window labelled "probe", opened first from the app page `page` as the
 * what's-new window is. The program's two windows show nothing but their own page (anything else
 * is replaced by it at once); the shell keeps no page in a window of another label and grants it
 * nothing, so a document of another origin sent there stays, and what it may do can be seen.
 */
export async function probeWindow(shell, page) {
  const open = (await shell.listPages()).some((p) => p.url.startsWith(PROBE_PAGE));
  if (!open) {
    const options = { label: 'probe', url: PROBE_PAGE.slice('app://localhost/'.length), width: 480, height: 360 };
    const made = await page.evaluate(invokeExpression('plugin:webview|create_webview_window', { options }));
    // Open already, on its way back from another document.
    if (!made.ok && !/already exists/.test(made.error)) throw new Error(`no probe window: ${made.error}`);
  }
  const probe = await shell.page(PROBE_PAGE);
  await probe.waitFor(`!!window.__ZORVANT_SHELL__ && document.readyState === 'complete'`);
  return probe;
}

/** An expression that calls `command` through the bridge and tells how it settled. */
export const invokeExpression = (command, args = {}) =>
  `window.__ZORVANT_SHELL__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}).then(
    (value) => ({ ok: true, value: value === undefined ? '<undefined>' : value }),
    (error) => ({ ok: false, error: String(error) }))`;

/** An expression that subscribes the page to `events`, collecting every delivery into window.__seen. */
export const subscribeExpression = (events) => `(async () => {
  window.__seen = window.__seen || [];
  for (const name of ${JSON.stringify(events)})
    await window.__ZORVANT_SHELL__.listen(name, (e) => window.__seen.push({ event: e.event, payload: e.payload }));
  return true;
})()`;
