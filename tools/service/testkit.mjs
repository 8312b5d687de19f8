// Shared pieces of the service's and the media server's tests, which run under `node --test`
// (make test-service); the web tests' runner leaves them out.
import WebSocket from 'ws';
import { startService } from './service.mjs';
import { SEED_ACCOUNTS } from './seed.mjs';

export { after, afterEach, before, beforeEach, describe, test } from 'node:test';
export { SEED_ACCOUNTS };

export async function startTestService(options = {}) {
  const service = await startService({ port: 0, quiet: true, ...options });
  const call = async (method, path, { token, body, headers = {}, raw } = {}) => {
    const h = { ...headers };
    if (token) h.Authorization = `Bearer ${token}`;
    let payload;
    if (raw !== undefined) payload = raw;
    else if (body !== undefined) {
      h['Content-Type'] ??= 'application/json';
      payload = JSON.stringify(body);
    }
    const res = await fetch(`${service.url}${path}`, { method, headers: h, body: payload });
    const text = await res.text();
    let json;
    try {
      json = text ? JSON.parse(text) : null;
    } catch {
      json = null;
    }
    return { status: res.status, json, text, headers: res.headers };
  };
  const api = (method, path, opts) => call(method, `/api/v1${path}`, opts);
  const admin = (name, body) =>
    call(body === undefined ? 'GET' : 'POST', `/__admin/${name}`, body === undefined ? {} : { body });
  const login = async (who) => {
    const acc = SEED_ACCOUNTS[who] ?? who;
    const r = await api('POST', '/auth/login', { body: { email: acc.email, password: acc.password } });
    if (r.status !== 200) throw new Error(`login ${acc.email}: ${r.status} ${r.text}`);
    return r.json;
  };
  return {
    ...service,
    call,
    api,
    admin,
    login,
    get state() {
      return service.state;
    },
    get seeded() {
      return service.seeded;
    },
  };
}

/** A feed socket that records every frame; `next(op)` waits for the first unseen frame of that op. */
export async function openFeed(serviceUrl, token) {
  const ws = new WebSocket(`${serviceUrl.replace(/^http/, 'ws')}/ws?token=${encodeURIComponent(token)}`);
  const frames = [];
  const waiters = [];
  let closed = null;
  ws.on('message', (data) => {
    const frame = JSON.parse(String(data));
    frames.push(frame);
    for (const w of [...waiters]) w();
  });
  const closedPromise = new Promise((resolve) => ws.on('close', (code) => resolve((closed = code))));
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  return {
    frames,
    closed: () => closedPromise,
    get isClosed() {
      return closed !== null;
    },
    next(op, predicate = () => true) {
      return new Promise((resolve) => {
        const look = () => {
          const f = frames.find((x) => x.op === op && !x.taken && predicate(x.d));
          if (!f) return false;
          f.taken = true;
          waiters.splice(waiters.indexOf(check), 1);
          resolve(f);
          return true;
        };
        const check = () => look();
        waiters.push(check);
        look();
      });
    },
    close() {
      ws.close();
      return closedPromise;
    },
  };
}

/** The socket's close code when the service refuses it at once. */
export function feedCloseCode(serviceUrl, token) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`${serviceUrl.replace(/^http/, 'ws')}/ws?token=${encodeURIComponent(token)}`);
    ws.on('close', (code) => resolve(code));
    ws.on('error', reject);
  });
}
