// Test windows on an X display, made by a small Xlib program that the tests build themselves.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, renameSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { outputDir, repoRoot } from './settings.mjs';

const source = join(repoRoot, 'tools/harness/test-windows.c');
export const testWindowsProgram = join(outputDir, 'zorvant-e2e-windows');

/** Builds the program when it is missing or older than its source. */
export function buildTestWindows() {
  if (existsSync(testWindowsProgram) && statSync(testWindowsProgram).mtimeMs >= statSync(source).mtimeMs) return;
  mkdirSync(outputDir, { recursive: true });
  // Under another name first: a file running beside this one may be starting the program.
  const built = `${testWindowsProgram}.${process.pid}`;
  execFileSync('cc', ['-O1', '-o', built, source, '-lXrandr', '-lX11'], { stdio: 'inherit' });
  renameSync(built, testWindowsProgram);
}

/** One running program; every command answers with one line. */
export class TestWindows {
  constructor(proc) {
    this.proc = proc;
    this.lines = [];
    this.waiters = [];
    let buffer = '';
    proc.stdout.setEncoding('utf8');
    proc.stdout.on('data', (chunk) => {
      buffer += chunk;
      for (let at = buffer.indexOf('\n'); at >= 0; at = buffer.indexOf('\n')) {
        const line = buffer.slice(0, at);
        buffer = buffer.slice(at + 1);
        const waiter = this.waiters.shift();
        if (waiter) waiter(line);
        else this.lines.push(line);
      }
    });
  }

  static start(display) {
    buildTestWindows();
    const proc = spawn(testWindowsProgram, [], {
      env: { ...process.env, DISPLAY: display },
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    return new TestWindows(proc);
  }

  get pid() {
    return this.proc.pid;
  }

  send(command) {
    this.proc.stdin.write(`${command.replace(/\n/g, ' ')}\n`);
    const ready = this.lines.shift();
    if (ready !== undefined) return Promise.resolve(ready);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no answer to ${command}`)), 30000);
      this.waiters.push((line) => {
        clearTimeout(timer);
        resolve(line);
      });
    });
  }

  /** A mapped window; `iconic` leaves the minimised state a window manager would set. */
  async create(title, width, height, { iconic = false } = {}) {
    const answer = await this.send(`new ${width} ${height} ${iconic ? 1 : 0} ${title}`);
    const id = Number(answer);
    if (!Number.isInteger(id) || id <= 0) throw new Error(`cannot create a window: ${answer}`);
    return id;
  }

  async createMany(count, width, height, prefix) {
    return (await this.send(`many ${count} ${width} ${height} ${prefix}`)).split(' ').map(Number);
  }

  async destroy(...ids) {
    await this.send(`del ${ids.join(' ')}`);
  }

  /** Splits the screen into two RandR monitors side by side. */
  async splitScreen() {
    if ((await this.send('halves')) !== 'ok') throw new Error('cannot set the monitors');
  }

  /** Owns the system-tray selection for as long as this program runs: a tray host that takes no icons. */
  async trayHost() {
    if ((await this.send('tray')) !== 'ok') throw new Error('cannot own the system-tray selection');
  }

  /** The window's _NET_WM_NAME, or null when it has none (or is gone). */
  async title(id) {
    const hex = await this.send(`title ${id}`);
    return hex === '-' ? null : Buffer.from(hex, 'hex').toString('utf8');
  }

  stop() {
    return new Promise((resolve) => {
      if (this.proc.exitCode !== null || this.proc.signalCode !== null) return resolve();
      this.proc.on('exit', resolve);
      this.proc.kill('SIGKILL');
    });
  }
}
