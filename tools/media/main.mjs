// Entry of the stand-in media server alone: `node tools/media/main.mjs --port 7880`.
// `npm run service` starts it beside the chat service; this entry serves measurements that need
// it in a process of its own.
import { parseArgs } from 'node:util';
import { parsePort, runAsProgram } from '../entry.mjs';
import { startMediaServer } from './server.mjs';

export { startMediaServer } from './server.mjs';
export { mediaCredentials, mintToken, SOURCES, verifyToken } from './tokens.mjs';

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
  return () => media.close();
}

runAsProgram(import.meta.url, 'media', main);
