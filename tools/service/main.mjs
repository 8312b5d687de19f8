// Entry of the stand-in chat service: `npm run service -- --port 8787 [--host 127.0.0.1]`.
import { parseArgs } from 'node:util';
import { startService } from './service.mjs';
import { parsePort, runAsProgram } from '../entry.mjs';
import { startMediaServer } from '../media/main.mjs';

export { startService } from './service.mjs';
export { SEED_ACCOUNTS, SEED_INVITES, SEED_RECOVERY_CODES, SEED_TOTP_SECRET } from './seed.mjs';
export { totpCode } from './util.mjs';

async function main() {
  const { values } = parseArgs({
    options: {
      port: { type: 'string', default: '8787' },
      'media-port': { type: 'string', default: '7880' },
      host: { type: 'string', default: '127.0.0.1' },
      'access-ttl': { type: 'string' },
      quiet: { type: 'boolean', default: false },
      help: { type: 'boolean', default: false },
    },
  });
  if (values.help) {
    console.log(
      'usage: node tools/service/main.mjs [--port N] [--media-port N] [--host ADDR] [--access-ttl SECONDS] [--quiet]',
    );
    return;
  }
  const port = parsePort(values.port, '--port');
  const mediaPort = parsePort(values['media-port'], '--media-port');
  const options = { port, host: values.host, quiet: values.quiet };
  if (values['access-ttl'] !== undefined) {
    const seconds = Number(values['access-ttl']);
    if (!(seconds > 0)) throw new Error(`bad --access-ttl ${values['access-ttl']}`);
    options.accessTtlMs = seconds * 1000;
  }
  // The media server is loopback only, whatever host the service listens on.
  const media = await startMediaServer({ port: mediaPort, quiet: values.quiet });
  options.media = media;
  let service;
  try {
    service = await startService(options);
  } catch (error) {
    await media.close();
    throw error;
  }
  console.log(`[service] listening on ${service.url} (API ${service.url}/api/v1, feed ws${service.url.slice(4)}/ws)`);
  console.log(`[service] media server on ${media.url}`);
  console.log('[service] demo account: demo@zorvant.test / demo-password');
  return () => Promise.all([service.close(), media.close()]);
}

runAsProgram(import.meta.url, 'service', main);
