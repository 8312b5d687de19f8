// Build-time settings: defaults from build-settings.json, overridden by the environment.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const defaultsPath = fileURLToPath(new URL('../build-settings.json', import.meta.url));

export function readBuildSettings(env = process.env) {
  const defaults = JSON.parse(readFileSync(defaultsPath, 'utf8'));
  const settings = {};
  for (const [key, value] of Object.entries(defaults)) {
    settings[key] = env[key] !== undefined && env[key] !== '' ? env[key] : value;
  }
  const api = new URL(settings.ZORVANT_API_URL);
  if (api.protocol !== 'http:' && api.protocol !== 'https:') {
    throw new Error(`ZORVANT_API_URL must be http(s): ${settings.ZORVANT_API_URL}`);
  }
  settings.ZORVANT_API_URL = api.origin;
  return settings;
}

/** The page's Content-Security-Policy, derived from the API host. */
export function contentSecurityPolicy(settings) {
  const api = new URL(settings.ZORVANT_API_URL);
  const feed = `${api.protocol === 'https:' ? 'wss:' : 'ws:'}//${api.host}`;
  const update = new URL(settings.ZORVANT_UPDATE_URL).origin;
  return [
    "default-src 'self'",
    "script-src 'self'",
    "style-src 'self'",
    `connect-src ${[...new Set(["'self'", api.origin, feed, update, 'wss:'])].join(' ')}`,
    `img-src 'self' data: blob: https: ${api.origin}`,
    `media-src 'self' data: blob: https: ${api.origin}`,
    "font-src 'self' data:",
    "object-src 'none'",
    "base-uri 'self'",
  ].join('; ');
}
