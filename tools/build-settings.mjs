// Build-time settings: defaults from build-settings.json, overridden by the environment.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const defaultsPath = fileURLToPath(new URL('../build-settings.json', import.meta.url));
const cmakeListsPath = fileURLToPath(new URL('../CMakeLists.txt', import.meta.url));

/** The program's version: the one fact is `project(zorvant VERSION x.y.z ...)` in CMakeLists.txt. */
export function readVersion(text = readFileSync(cmakeListsPath, 'utf8')) {
  const match = /^project\(\s*zorvant\s+VERSION\s+(\d+\.\d+\.\d+)[\s)]/m.exec(text);
  if (!match) throw new Error('CMakeLists.txt gives no project(zorvant VERSION x.y.z)');
  return match[1];
}

/** The compile-time constants of the web build (Vite's `define`). */
export function buildDefines(settings = readBuildSettings()) {
  return {
    __ZORVANT_API_URL__: JSON.stringify(settings.ZORVANT_API_URL),
    __ZORVANT_UPDATE_URL__: JSON.stringify(settings.ZORVANT_UPDATE_URL),
    __ZORVANT_SITE_URL__: JSON.stringify(settings.ZORVANT_SITE_URL),
    __ZORVANT_VERSION__: JSON.stringify(readVersion()),
    __ZORVANT_SITE_HOST__: JSON.stringify(settings.ZORVANT_SITE_HOST),
    __ZORVANT_INVITE_HOST__: JSON.stringify(settings.ZORVANT_INVITE_HOST),
  };
}

const HOST_NAME =
  /^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*(?::\d{1,5})?$/;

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
  const site = new URL(settings.ZORVANT_SITE_URL);
  if (site.protocol !== 'https:' && site.protocol !== 'http:') {
    throw new Error(`ZORVANT_SITE_URL must be http(s): ${settings.ZORVANT_SITE_URL}`);
  }
  settings.ZORVANT_SITE_URL = site.origin;
  // The host of the invite links the client builds: the site's own.
  settings.ZORVANT_SITE_HOST = site.host;
  // A bare host name (and port): the invite parser matches it.
  if (!HOST_NAME.test(settings.ZORVANT_INVITE_HOST)) {
    throw new Error(`ZORVANT_INVITE_HOST must be a host name: ${settings.ZORVANT_INVITE_HOST}`);
  }
  settings.ZORVANT_INVITE_HOST = settings.ZORVANT_INVITE_HOST.toLowerCase();
  return settings;
}

const isLoopbackHost = (hostname) =>
  hostname === 'localhost' || hostname === '[::1]' || /^127(\.\d{1,3}){3}$/.test(hostname);

/**
 * Media servers are reached over `wss:`. A local build, whose API is plain http on loopback, also
 * reaches the loopback stand-in media server on any port of that host: its signalling over `ws:`
 * and the check the library makes over http after a refused connection.
 */
export function localMediaSources(apiUrl) {
  const api = new URL(apiUrl);
  if (api.protocol !== 'http:' || !isLoopbackHost(api.hostname)) return [];
  return [`ws://${api.hostname}:*`, `http://${api.hostname}:*`];
}

/** The page's Content-Security-Policy, derived from the API host. */
export function contentSecurityPolicy(settings) {
  const api = new URL(settings.ZORVANT_API_URL);
  const feed = `${api.protocol === 'https:' ? 'wss:' : 'ws:'}//${api.host}`;
  const update = new URL(settings.ZORVANT_UPDATE_URL).origin;
  const connect = ["'self'", api.origin, feed, update, 'wss:', ...localMediaSources(api.origin)];
  return [
    "default-src 'self'",
    "script-src 'self'",
    "style-src 'self'",
    `connect-src ${[...new Set(connect)].join(' ')}`,
    `img-src 'self' data: blob: https: ${api.origin}`,
    `media-src 'self' data: blob: https: ${api.origin}`,
    "font-src 'self' data:",
    "object-src 'none'",
    "base-uri 'self'",
  ].join('; ');
}
