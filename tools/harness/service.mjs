// The stand-in chat service, started in-process on the port the built client talks to.
import { servicePort } from './settings.mjs';
import { digest } from '../service/util.mjs';
import { poll, sleep } from './wait.mjs';

// Other e2e runs on this machine hold the fixed port for a while; wait for it instead of failing.
const PORT_ATTEMPTS = 60;
const PORT_RETRY_MS = 2000;

async function startOnFixedPort(startService, options) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await startService({ ...options, port: servicePort, host: '127.0.0.1', quiet: true });
    } catch (error) {
      if (error?.code !== 'EADDRINUSE' || attempt >= PORT_ATTEMPTS) throw error;
      await sleep(PORT_RETRY_MS);
    }
  }
}

// The seeded announcement's dialog and the home advertisement would lie over every suite's page;
// the suites about them pass their own.
const QUIET_CATALOGUE = { announcements: [], ads: [] };

/**
 * The service on the built client's port; `catalogue` replaces the quiet catalogue's fields, the
 * other options go to the service as they are (for example `media`, a running media server).
 */
export async function startTestService({ catalogue = {}, ...options } = {}) {
  const { startService } = await import('../service/main.mjs');
  const service = await startOnFixedPort(startService, { ...options, catalogue: { ...QUIET_CATALOGUE, ...catalogue } });
  const admin = async (path, body) => {
    const res = await fetch(`${service.url}/__admin/${path}`, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`admin ${path}: HTTP ${res.status}`);
    return res.status === 204 ? null : res.json();
  };
  /**
   * Waits until the service holds an open feed socket of that account on that access token: only
   * then does a frame published for the account reach the page.
   */
  const feedOpenOn = async (email, accessToken, { timeout = 20000 } = {}) => {
    const wanted = digest(accessToken);
    await poll(async () => (await admin('sockets')).tokens[email]?.includes(wanted), {
      timeout,
      interval: 50,
      what: `a feed socket of ${email} on its current token`,
    });
  };
  /** A REST call as a client makes it: `{ status, json }`, the JSON body or null. */
  const api = async (method, path, { token, body } = {}) => {
    const headers = { 'Content-Type': 'application/json' };
    if (token) headers.Authorization = `Bearer ${token}`;
    const res = await fetch(`${service.url}/api/v1${path}`, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    return { status: res.status, json: text ? JSON.parse(text) : null };
  };
  return { ...service, admin, api, feedOpenOn };
}
