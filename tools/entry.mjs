// Entry points of the stand-in servers: ports from the command line, and running until signalled.
import { pathToFileURL } from 'node:url';

export function parsePort(text, flag) {
  const port = Number(text);
  if (!/^\d+$/.test(String(text)) || port > 65535) throw new Error(`bad ${flag} ${text}`);
  return port;
}

/**
 * Runs `main` when the module at `moduleUrl` is the program itself. `main` resolves with a
 * function that closes what it started (called on SIGINT and SIGTERM, then the process exits), or
 * with nothing when there is nothing to keep running.
 */
export function runAsProgram(moduleUrl, name, main) {
  if (!process.argv[1] || moduleUrl !== pathToFileURL(process.argv[1]).href) return;
  main().then(
    (close) => {
      if (!close) return;
      const stop = () => close().then(() => process.exit(0));
      process.on('SIGINT', stop);
      process.on('SIGTERM', stop);
    },
    (err) => {
      console.error(`[${name}] ${err.message}`);
      process.exit(1);
    },
  );
}
