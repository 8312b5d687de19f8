// The stand-in chat service: REST under /api/v1, the realtime feed at /ws, the update manifest,
// uploads and generated images, and the /__admin/ controls that tests use.
import http from 'node:http';
import { createAuth } from './auth.mjs';
import { createFeed } from './feed.mjs';
import { Router } from './router.mjs';
import { accountRoutes } from './routes-account.mjs';
import { messageRoutes } from './routes-messages.mjs';
import { serverRoutes } from './routes-servers.mjs';
import { socialRoutes } from './routes-social.mjs';
import { bulkChannels, bulkMembers, bulkMessages } from './bulk.mjs';
import { buildCatalogue, seed as seedWorld } from './seed.mjs';
import { createState } from './state.mjs';
import { readVersion } from '../build-settings.mjs';
import { fail, HttpError, isAllowedOrigin, isLoopbackAddress, isObject, randomToken } from './util.mjs';
import { mediaCredentials } from '../media/tokens.mjs';

const API = '/api/v1';
const JSON_LIMIT = 1024 * 1024;
// The admin routes carry odd records of any size (a frame with a megabyte-long name).
const ADMIN_JSON_LIMIT = 8 * 1024 * 1024;
const UPLOAD_LIMIT = 25 * 1024 * 1024;
const STATIC_KINDS = new Set(['avatars', 'cosmetics', 'emoji', 'games', 'icons', 'photos', 'stickers']);

export const DEFAULT_VERSION = readVersion();

/**
 * Starts the service. `seed`: false for an empty world, or `{ seedTime }` to date the demo history.
 * `accessTtlMs` / `refreshTtlMs`: token lifetimes. `signUpdate(bytes, version)`: returns the base64
 * minisign signature of an update package of `version` for the manifest (its trusted comment naming
 * the version, as `signUpdatePackage` of tools/release/ signs); without it packages go out unsigned.
 * `catalogue`: fields that replace the seeded catalogue's (for instance `announcements`, `ads`).
 * `media`: the running media server (tools/media) whose address, key pair and occupants the voice
 * and screen tokens use; without it tokens name `mediaUrl` and are signed with the key pair of the
 * settings. `mediaTokenTtlSeconds`: how long a voice or screen token lets its holder join.
 */
export async function startService({
  port = 8787,
  host = '127.0.0.1',
  seed = true,
  quiet = false,
  accessTtlMs = 30 * 60_000,
  refreshTtlMs = 30 * 24 * 3600_000,
  mediaUrl = 'ws://127.0.0.1:7880',
  media = null,
  mediaTokenTtlSeconds = 600,
  signUpdate = null,
  catalogue: catalogueFields = {},
  now = () => Date.now(),
  logger = console.log,
} = {}) {
  const log = quiet ? () => {} : (line) => logger(`[service] ${line}`);
  let world = null;
  // Requests that arrive while the world is being (re)built wait for it instead of meeting half a world.
  let ready = null;
  let faults = [];
  let delays = [];
  let losses = [];
  // Calls answered with a chosen status and body instead of the route's own (odd records for the client).
  let answers = [];

  const httpServer = http.createServer((req, res) => {
    handle(req, res).catch((err) => {
      log(`unexpected failure: ${err?.stack ?? err}`);
      if (!res.headersSent) sendError(res, new HttpError(500, 'Внутренняя ошибка сервиса'));
      else res.destroy();
    });
  });
  httpServer.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, 'http://localhost');
    if (url.pathname !== '/ws') {
      socket.destroy();
      return;
    }
    ready.then(() => world.feed.handleUpgrade(req, socket, head, url));
  });

  await new Promise((resolve, reject) => {
    httpServer.once('error', reject);
    httpServer.listen(port, host, () => resolve());
  });
  const actualPort = httpServer.address().port;
  const baseUrl = `http://${host.includes(':') ? `[${host}]` : host}:${actualPort}`;

  async function buildWorld() {
    const state = createState({ baseUrl, now });
    let feed;
    const auth = createAuth(state, { accessTtlMs, refreshTtlMs, onSessionRevoked: (id) => feed?.closeSession(id) });
    feed = createFeed({ state, auth, log });
    const catalogue = { ...buildCatalogue(baseUrl), ...catalogueFields };
    const router = new Router();
    const ctx = {
      state,
      auth,
      feed,
      catalogue,
      options: {
        media: {
          url: media?.url ?? mediaUrl,
          credentials: media?.credentials ?? mediaCredentials(),
          occupants: media ? (room) => media.occupants(room) : () => [],
          ttlSeconds: mediaTokenTtlSeconds,
        },
      },
    };
    accountRoutes(router, ctx);
    serverRoutes(router, ctx);
    messageRoutes(router, ctx);
    socialRoutes(router, ctx);
    router.post('/uploads', uploadRoute(state), { raw: true });
    state.manifest = manifestFor(DEFAULT_VERSION, 'Текущая версия', baseUrl, '');
    const seeded = seed === false ? null : await seedWorld(state, isObject(seed) ? seed : {});
    return { ...ctx, router, seeded };
  }

  ready = buildWorld().then((w) => {
    world = w;
  });
  await ready;

  // ---- request handling ------------------------------------------------------
  async function handle(req, res) {
    const started = Date.now();
    const url = new URL(req.url, 'http://localhost');
    const path = url.pathname;
    applyCors(req, res);
    await ready;
    res.on('finish', () => {
      if (!path.startsWith('/static/'))
        log(`${req.method} ${maskPath(path)} ${res.statusCode} ${Date.now() - started}ms`);
    });

    if (req.method === 'OPTIONS') {
      res.writeHead(204).end();
      return;
    }
    try {
      if (path.startsWith('/__admin/')) return await handleAdmin(req, res, url);
      await applyFaults(req.method, path);
      const loss = takeRule(losses, req.method, path);
      // The connection cut as the call arrives: nothing of it reaches the routes.
      if (loss?.when === 'before') return void res.destroy();
      const canned = takeRule(answers, req.method, path);
      if (canned) {
        res.writeHead(canned.status, { 'Content-Type': 'application/json; charset=utf-8' });
        return void res.end(canned.text);
      }
      if (path.startsWith(`${API}/`) || path === API) return await handleApi(req, res, url, loss);
      if (req.method === 'GET' && path === '/updates/latest.json') return sendJson(res, 200, world.state.manifest);
      if (req.method === 'GET' && path.startsWith('/updates/')) return serveUpdatePackage(res, path);
      if (req.method === 'GET' && path.startsWith('/media/')) return serveUpload(res, path);
      if (req.method === 'GET' && path.startsWith('/static/')) return serveStatic(res, path);
      if (req.method === 'GET' && path === '/')
        return sendJson(res, 200, { service: 'zorvant stand-in', api: `${baseUrl}${API}` });
      fail(404, 'Не найдено');
    } catch (err) {
      if (!(err instanceof HttpError)) throw err;
      if (!res.destroyed) sendError(res, err);
    }
  }

  async function handleApi(req, res, url, loss = null) {
    const { route, params } = world.router.match(req.method, url.pathname.slice(API.length) || '/');
    let who = {};
    if (route.auth) {
      const header = req.headers.authorization ?? '';
      const token = /^Bearer (.+)$/.exec(header)?.[1];
      who = world.auth.authenticate(token);
      if (!who.user) fail(401, who.error);
    }
    const raw = await readBody(req, route.raw ? UPLOAD_LIMIT : JSON_LIMIT);
    const body = route.raw ? raw : parseJson(raw);
    let result;
    try {
      result = await route.handler({
        user: who.user,
        sessionId: who.sessionId,
        params,
        query: url.searchParams,
        body,
        contentType: req.headers['content-type'] ?? '',
      });
    } finally {
      // The call did what it does (stored, pushed); its answer, success or error, is lost on the way.
      if (loss) res.destroy();
    }
    if (loss) return;
    if (result === undefined || result === null) res.writeHead(204).end();
    else sendJson(res, 200, result);
  }

  /** Runs a route as a given user, for the admin controls that act on someone's behalf. */
  async function actAs(user, method, path, body) {
    const [pathname, search = ''] = path.split('?');
    const { route, params } = world.router.match(method, pathname);
    const session = [...world.state.sessions.values()].find((s) => s.userId === user.id);
    return route.handler({
      user,
      sessionId: session?.id,
      params,
      query: new URLSearchParams(search),
      body,
      contentType: 'application/json',
    });
  }

  // ---- faults ------------------------------------------------------------------
  function ruleMatches(rule, method, path) {
    if (rule.method && rule.method !== '*' && rule.method !== method) return false;
    const short = path.startsWith(API) ? path.slice(API.length) : path;
    return rule.regex ? rule.regex.test(path) || rule.regex.test(short) : rule.path === path || rule.path === short;
  }
  function takeRule(list, method, path) {
    const rule = list.find((r) => ruleMatches(r, method, path));
    if (!rule) return null;
    if (rule.times > 0) {
      rule.times -= 1;
      if (rule.times === 0) list.splice(list.indexOf(rule), 1);
    }
    return rule;
  }
  async function applyFaults(method, path) {
    const delay = takeRule(delays, method, path);
    if (delay) await new Promise((r) => setTimeout(r, delay.ms));
    const failure = takeRule(faults, method, path);
    if (failure) throw new HttpError(failure.status, failure.message);
  }
  function parseRule(body) {
    if (!isObject(body) || typeof body.path !== 'string' || body.path === '') fail(400, 'path is required');
    const rule = {
      method: typeof body.method === 'string' ? body.method.toUpperCase() : '*',
      path: body.path,
      regex: null,
      times: body.times === undefined ? 1 : Number(body.times),
    };
    if (!Number.isInteger(rule.times) || rule.times === 0 || rule.times < -1)
      fail(400, 'times: a positive count, or -1 for every call');
    if (body.path.startsWith('^')) {
      try {
        rule.regex = new RegExp(body.path);
      } catch {
        fail(400, 'path is not a valid regular expression');
      }
    }
    return rule;
  }

  // ---- admin -------------------------------------------------------------------
  async function handleAdmin(req, res, url) {
    if (!isLoopbackAddress(req.socket.remoteAddress)) fail(403, 'admin routes answer on loopback only');
    const name = url.pathname.slice('/__admin/'.length);
    let body = {};
    if (req.method === 'POST') {
      // A JSON content type keeps plain cross-site form posts from reaching these controls.
      if (!/^application\/json\b/i.test(req.headers['content-type'] ?? ''))
        fail(415, 'admin calls take application/json');
      body = parseJson(await readBody(req, ADMIN_JSON_LIMIT)) ?? {};
      if (!isObject(body)) fail(400, 'a JSON object is expected');
    }
    const { state } = world;
    const userOf = (email, required = true) => {
      if (email === undefined || email === null) return required ? fail(400, 'email is required') : null;
      return state.userByEmail(email) ?? fail(404, `no user ${email}`);
    };
    const route = `${req.method} ${name}`;
    switch (route) {
      case 'POST reset': {
        world.feed.close();
        faults = [];
        delays = [];
        losses = [];
        answers = [];
        ready = buildWorld().then((w) => {
          world = w;
        });
        await ready;
        return res.writeHead(204).end();
      }
      case 'POST fail': {
        const rule = parseRule(body);
        rule.status = Number.isInteger(body.status) ? body.status : 500;
        rule.message =
          body.message === null ? null : typeof body.message === 'string' ? body.message : 'Сбой сервиса (тест)';
        faults.push(rule);
        return res.writeHead(204).end();
      }
      case 'POST delay': {
        const rule = parseRule(body);
        rule.ms = Number.isFinite(body.ms) && body.ms >= 0 ? body.ms : 1000;
        delays.push(rule);
        return res.writeHead(204).end();
      }
      case 'POST lose-answer': {
        const rule = parseRule(body);
        if (body.when !== undefined && body.when !== 'before' && body.when !== 'after')
          fail(400, 'when: "before" or "after"');
        rule.when = body.when ?? 'after';
        losses.push(rule);
        return res.writeHead(204).end();
      }
      case 'POST answer': {
        const rule = parseRule(body);
        rule.status = Number.isInteger(body.status) && body.status >= 200 && body.status <= 599 ? body.status : 200;
        if (typeof body.text === 'string') rule.text = body.text;
        else if ('body' in body) rule.text = JSON.stringify(body.body);
        else fail(400, 'body (any JSON value) or text (sent as it is) is required');
        answers.push(rule);
        return res.writeHead(204).end();
      }
      case 'POST push-frame': {
        const user = userOf(body.email, false);
        let text;
        if (typeof body.text === 'string') text = body.text;
        else if ('frame' in body) text = JSON.stringify(body.frame);
        else fail(400, 'frame (any JSON value) or text (sent as it is) is required');
        return sendJson(res, 200, { sent: world.feed.pushRaw(user?.id, text) });
      }
      case 'GET faults':
        return sendJson(res, 200, {
          faults: faults.map(({ regex, ...r }) => r),
          delays: delays.map(({ regex, ...r }) => r),
          losses: losses.map(({ regex, ...r }) => r),
          answers: answers.map(({ regex, ...r }) => r),
        });
      case 'POST clear-faults':
        faults = [];
        delays = [];
        losses = [];
        answers = [];
        return res.writeHead(204).end();
      case 'POST expire-tokens':
        world.auth.expireAccess(userOf(body.email, false)?.id);
        return res.writeHead(204).end();
      case 'POST drop-sockets':
        return sendJson(res, 200, { dropped: world.feed.drop(userOf(body.email, false)?.id) });
      case 'GET sockets': {
        const counts = world.feed.counts();
        return sendJson(res, 200, {
          counts,
          total: Object.values(counts).reduce((a, b) => a + b, 0),
          tokens: world.feed.tokens(),
        });
      }
      case 'GET mail': {
        const box = state.mail.get(String(url.searchParams.get('email') ?? '').toLowerCase()) ?? [];
        const kind = url.searchParams.get('kind');
        const list = kind ? box.filter((m) => m.kind === kind) : box;
        if (list.length === 0) fail(404, 'no mail for that address');
        return sendJson(res, 200, { ...list[list.length - 1], messages: list });
      }
      case 'POST post-message': {
        const user = userOf(body.email);
        const msg = await actAs(user, 'POST', `/channels/${encodeURIComponent(String(body.channel_id))}/messages`, {
          content: body.content,
          reply_to_message_id: body.reply_to_message_id,
          attachments: body.attachments,
          client_nonce: randomToken(12),
        });
        return sendJson(res, 200, msg);
      }
      case 'POST bulk-messages': {
        const added = bulkMessages(state, {
          caller: userOf(body.email),
          channelId: body.channel_id,
          count: body.count,
          reactions: body.reactions ?? false,
          dense: body.dense ?? false,
        });
        return sendJson(res, 200, { added });
      }
      case 'POST bulk-members':
        return sendJson(res, 200, {
          added: bulkMembers(state, { caller: userOf(body.email), serverId: body.server_id, count: body.count }),
        });
      case 'POST bulk-channels':
        return sendJson(res, 200, {
          added: bulkChannels(state, { caller: userOf(body.email), serverId: body.server_id, count: body.count }),
        });
      case 'POST push': {
        // Frames straight onto the account's feed sockets: `count` of them (default: the list once),
        // the list taken in turn with "{i}" in any text replaced by the frame's number; all at
        // once, or `rate` a second.
        if (
          !Array.isArray(body.frames) ||
          body.frames.length === 0 ||
          !body.frames.every((f) => typeof f?.op === 'string')
        )
          fail(400, 'frames: a list of {op, d}');
        const count = body.count ?? body.frames.length;
        if (!Number.isInteger(count) || count < 1 || count > 100_000) fail(400, 'count must be an integer 1–100000');
        const rate = body.rate ?? Infinity;
        if (!(typeof rate === 'number' && rate > 0)) fail(400, 'rate must be above 0');
        const texts = body.frames.map((f) => JSON.stringify({ op: f.op, d: f.d ?? {} }));
        const to = [userOf(body.email).id];
        const started = Date.now();
        for (let sent = 0; sent < count;) {
          const due = Math.min(count, Math.floor(((Date.now() - started) / 1000) * rate) + 1);
          for (; sent < due; sent++) {
            const frame = JSON.parse(texts[sent % texts.length].replaceAll('{i}', String(sent)));
            world.feed.publish(to, frame.op, frame.d);
          }
          if (sent < count) await new Promise((resolve) => setTimeout(resolve, 1));
        }
        return sendJson(res, 200, { sent: count, ms: Date.now() - started });
      }
      case 'POST act': {
        const user = userOf(body.email);
        if (typeof body.method !== 'string' || typeof body.path !== 'string') fail(400, 'method and path are required');
        const result = await actAs(user, body.method.toUpperCase(), body.path.replace(/^\/api\/v1/, ''), body.body);
        return result === undefined || result === null ? res.writeHead(204).end() : sendJson(res, 200, result);
      }
      case 'POST verify': {
        const verified = body.verified !== false;
        if (body.server_id !== undefined) {
          const server = state.server(String(body.server_id));
          server.verified = verified;
          world.feed.publish([...state.members.get(server.id).keys()], 'server.verified', {
            server_id: server.id,
            verified,
          });
        } else {
          const user = userOf(body.email);
          user.verified = verified;
          world.feed.publish(state.watchersOf(user.id), 'user.verified', { user_id: user.id, verified });
        }
        return res.writeHead(204).end();
      }
      case 'POST update': {
        const bytes = typeof body.package_base64 === 'string' ? Buffer.from(body.package_base64, 'base64') : undefined;
        return sendJson(res, 200, await publishUpdate({ ...body, bytes }));
      }
      case 'POST catalogue': {
        // Until the next reset: the announcements of the client bootstrap and the ads.
        for (const field of ['announcements', 'ads']) {
          if (field in body) {
            if (!Array.isArray(body[field])) fail(400, `${field} must be a list`);
            world.catalogue[field] = body[field];
          }
        }
        return res.writeHead(204).end();
      }
      case 'GET state':
        return sendJson(res, 200, summary(state));
      default:
        fail(404, `no admin route ${route}`);
    }
  }

  /**
   * The manifest's new version and its package. The signature is the given one, else `signUpdate`'s,
   * else empty; `url` replaces the package's address in the manifest.
   */
  async function publishUpdate({ version, notes, url, signature, bytes }) {
    if (typeof version !== 'string' || !/^\d+\.\d+\.\d+([-+][\w.]+)?$/.test(version))
      fail(400, 'version like 1.2.3 is required');
    const data = bytes === undefined ? Buffer.from(`zorvant ${version} stand-in package\n`) : Buffer.from(bytes);
    const signed = typeof signature === 'string' ? signature : signUpdate ? await signUpdate(data, version) : '';
    const manifest = manifestFor(version, typeof notes === 'string' ? notes : '', baseUrl, signed);
    if (typeof url === 'string') manifest.platforms['linux-x86_64'].url = url;
    world.state.manifest = manifest;
    world.state.updatePackages.set(packageName(version), data);
    return manifest;
  }

  // ---- files ---------------------------------------------------------------------
  function serveUpdatePackage(res, path) {
    const bytes = world.state.updatePackages.get(path.slice('/updates/'.length)) ?? fail(404, 'Не найдено');
    res.writeHead(200, { 'Content-Type': 'application/gzip', 'Content-Length': bytes.length }).end(bytes);
  }
  function serveUpload(res, path) {
    const id = path.split('/')[2];
    const file = world.state.uploads.get(id) ?? fail(404, 'Файл не найден');
    res
      .writeHead(200, {
        'Content-Type': file.type,
        'Content-Length': file.bytes.length,
        // Uploaded bytes come from users: never sniffed into a page, never run as one.
        'X-Content-Type-Options': 'nosniff',
        'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'; sandbox",
        'Cache-Control': 'private, max-age=3600',
      })
      .end(file.bytes);
  }
  function serveStatic(res, path) {
    const m = /^\/static\/([a-z]+)\/([a-z0-9_-]{1,48})\.svg$/.exec(path);
    if (!m || !STATIC_KINDS.has(m[1])) fail(404, 'Не найдено');
    res
      .writeHead(200, { 'Content-Type': 'image/svg+xml', 'Cache-Control': 'public, max-age=86400' })
      .end(placeholderSvg(m[1], m[2]));
  }

  return {
    url: baseUrl,
    port: actualPort,
    /** In-process form of `/__admin/update`, for packages too large for a JSON body: `bytes` is a Buffer. */
    publishUpdate: (update) => publishUpdate(update),
    get state() {
      return world.state;
    },
    get seeded() {
      return world.seeded;
    },
    async close() {
      world.feed.close();
      httpServer.closeAllConnections?.();
      await new Promise((resolve) => httpServer.close(() => resolve()));
    },
  };
}

// The stored name's extension by type, so a file opened from its link reads as what it is.
const UPLOAD_EXTENSIONS = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/webp': 'webp',
  'image/gif': 'gif',
  'video/mp4': 'mp4',
  'video/webm': 'webm',
  'audio/mpeg': 'mp3',
  'audio/ogg': 'ogg',
  'audio/wav': 'wav',
  'application/pdf': 'pdf',
  'text/plain': 'txt',
  'application/zip': 'zip',
};

function uploadRoute(state) {
  return ({ user, query, body, contentType }) => {
    const serverId = query.get('server_id');
    if (serverId) state.memberServer(serverId, user.id);
    // An empty file is a file too: the client sends it and names it with one byte.
    const bytes = body ?? Buffer.alloc(0);
    const type = /^[\w.+-]+\/[\w.+-]+$/.test(contentType.split(';')[0].trim())
      ? contentType.split(';')[0].trim().toLowerCase()
      : 'application/octet-stream';
    const id = randomToken(12);
    const ext = UPLOAD_EXTENSIONS[type] ?? 'bin';
    state.uploads.set(id, { bytes, type, owner_id: user.id, server_id: serverId ?? null });
    return { url: `/media/${id}/file.${ext}`, content_type: type, size_bytes: bytes.length };
  };
}

const packageName = (version) => `zorvant-${version}-linux-x86_64.tar.gz`;

function manifestFor(version, notes, baseUrl, signature) {
  return {
    version,
    notes,
    pub_date: new Date().toISOString(),
    platforms: { 'linux-x86_64': { url: `${baseUrl}/updates/${packageName(version)}`, signature } },
  };
}

/** A support ticket's public token is its only key, so it never reaches the log (queries never do). */
function maskPath(path) {
  return path.replace(/^(\/api\/v1\/support\/tickets\/)[^/]+/, '$1***');
}

function summary(state) {
  return {
    users: [...state.users.values()].map((u) => ({
      id: u.id,
      email: u.email,
      username: u.username,
      discriminator: u.discriminator,
    })),
    servers: [...state.servers.values()].map((s) => ({
      id: s.id,
      name: s.name,
      channels: state.channelsOf(s.id).map((c) => ({ id: c.id, name: c.name, channel_type: c.channel_type })),
    })),
  };
}

function applyCors(req, res) {
  const origin = req.headers.origin;
  res.setHeader('Vary', 'Origin');
  if (typeof origin !== 'string' || !isAllowedOrigin(origin)) return;
  res.setHeader('Access-Control-Allow-Origin', origin);
  res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS');
  res.setHeader('Access-Control-Allow-Headers', 'Authorization, Content-Type');
  res.setHeader('Access-Control-Max-Age', '600');
}

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new HttpError(413, 'Слишком большой запрос'));
        req.resume();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function parseJson(buffer) {
  if (!buffer || buffer.length === 0) return undefined;
  try {
    return JSON.parse(buffer.toString('utf8'));
  } catch {
    throw new HttpError(400, 'Некорректный JSON в теле запроса');
  }
}

function sendJson(res, status, value) {
  const text = JSON.stringify(value);
  res
    .writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) })
    .end(text);
}

function sendError(res, err) {
  if (err.publicMessage === null) res.writeHead(err.status).end();
  else sendJson(res, err.status, { error: { message: err.publicMessage } });
}

function placeholderSvg(kind, slug) {
  let h = 0;
  for (const ch of slug) h = (h * 31 + ch.charCodeAt(0)) % 360;
  const label = slug.replace(/[-_]+/g, ' ').slice(0, 2).toUpperCase();
  const size = kind === 'games' ? '600 800' : kind === 'cosmetics' && slug.startsWith('banner') ? '960 540' : '256 256';
  const [w, hgt] = size.split(' ').map(Number);
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${w} ${hgt}" width="${w}" height="${hgt}">
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="hsl(${h},70%,55%)"/><stop offset="1" stop-color="hsl(${(h + 60) % 360},70%,35%)"/></linearGradient></defs>
<rect width="${w}" height="${hgt}" rx="${kind === 'avatars' ? w / 2 : 24}" fill="url(#g)"/>
<text x="50%" y="54%" font-family="Inter, sans-serif" font-size="${Math.round(Math.min(w, hgt) / 3)}" fill="#fff" text-anchor="middle" dominant-baseline="middle">${label}</text>
</svg>`;
}
