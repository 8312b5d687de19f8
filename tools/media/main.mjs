// Entry of the stand-in media server alone: `node tools/media/main.mjs --port 7880`.
// `npm run service` starts it beside the chat service; this entry serves measurements that need
// it in a process of its own.
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { startMediaServer } from './server.mjs';

export { startMediaServer } from './server.mjs';
export { mediaCredentials, mintToken, SOURCES, verifyToken } from './tokens.mjs';

export function parsePort(text, flag) {
  const port = Number(text);
  if (!/^\d+$/.test(String(text)) || port > 65535) throw new Error(`bad ${flag} ${text}`);
  return port;
}

async function main() {
  const { values } = parseArgs({
    options: {
      port: { type: 'string', default: '7880' },
      quiet: { type: 'boolean', default: false },
      help: { type: 'boolean', default: false },
    },
  });
  if (values.help) {
    console.log('usage: node tools/media/main.mjs [--port N] [--quiet]');
    return;
  }
  const media = await startMediaServer({ port: parsePort(values.port, '--port'), quiet: values.quiet });
  console.log(`[media] listening on ${media.url}`);
  const stop = () => media.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  main().catch((err) => {
    console.error(`[media] ${err.message}`);
    process.exit(1);
  });
}
