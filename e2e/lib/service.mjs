// The stand-in chat service, started in-process on the port the built client talks to.
import { setTimeout as wait } from 'node:timers/promises';
import { servicePort } from './settings.mjs';

// Other e2e runs on this machine hold the fixed port for a while; wait for it instead of failing.
const PORT_ATTEMPTS = 60;
const PORT_RETRY_MS = 2000;

async function startOnFixedPort(startService, options) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await startService({ ...options, port: servicePort, host: '127.0.0.1', quiet: true });
    } catch (error) {
      if (error?.code !== 'EADDRINUSE' || attempt >= PORT_ATTEMPTS) throw error;
      await wait(PORT_RETRY_MS);
    }
  }
}

/** `options` go to the service as they are (for example `media`, a running media server). */
export async function startTestService(options = {}) {
  const { startService } = await import('../../tools/service/main.mjs');
  const service = await startOnFixedPort(startService, options);
  const admin = async (path, body) => {
    const res = await fetch(`${service.url}/__admin/${path}`, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`admin ${path}: HTTP ${res.status}`);
    return res.status === 204 ? null : res.json();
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
  return { ...service, admin, api };
}
