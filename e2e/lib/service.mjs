// The stand-in chat service, started in-process on the port the built client talks to.
import { servicePort } from './settings.mjs';

export async function startTestService() {
  const { startService } = await import('../../tools/service/main.mjs');
  const service = await startService({ port: servicePort, host: '127.0.0.1', quiet: true });
  const admin = async (path, body) => {
    const res = await fetch(`${service.url}/__admin/${path}`, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`admin ${path}: HTTP ${res.status}`);
    return res.status === 204 ? null : res.json();
  };
  return { ...service, admin };
}
