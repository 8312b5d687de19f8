// Entry of the stand-in chat service: `npm run service -- --port 8787 [--host 127.0.0.1]`.
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { startService } from './service.mjs';

export { startService } from './service.mjs';
export { SEED_ACCOUNTS, SEED_INVITES, SEED_RECOVERY_CODES, SEED_TOTP_SECRET } from './seed.mjs';
export { totpCode } from './util.mjs';

async function main() {
  const { values } = parseArgs({
    options: {
      port: { type: 'string', default: '8787' },
      host: { type: 'string', default: '127.0.0.1' },
      'access-ttl': { type: 'string' },
      quiet: { type: 'boolean', default: false },
      help: { type: 'boolean', default: false },
    },
  });
  if (values.help) {
    console.log('usage: node tools/service/main.mjs [--port N] [--host ADDR] [--access-ttl SECONDS] [--quiet]');
    return;
  }
  const port = Number(values.port);
  if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error(`bad --port ${values.port}`);
  const options = { port, host: values.host, quiet: values.quiet };
  if (values['access-ttl'] !== undefined) {
    const seconds = Number(values['access-ttl']);
    if (!(seconds > 0)) throw new Error(`bad --access-ttl ${values['access-ttl']}`);
    options.accessTtlMs = seconds * 1000;
  }
  const service = await startService(options);
  console.log(`[service] listening on ${service.url} (API ${service.url}/api/v1, feed ws${service.url.slice(4)}/ws)`);
  console.log('[service] demo account: demo@zorvant.test / demo-password');
  const stop = () => service.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  main().catch((err) => {
    console.error(`[service] ${err.message}`);
    process.exit(1);
  });
}
