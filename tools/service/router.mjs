// A small path router: `/servers/:server/members/@me` style patterns, literal segments winning over
// parameters so that `/users/@me` is never taken for a user id.
import { HttpError } from './util.mjs';

export class Router {
  constructor() {
    this.routes = [];
  }

  /** `auth` true: the handler gets the signed-in user and a request without a valid token gets 401. */
  /** `raw` true: the handler gets the body as bytes instead of parsed JSON. */
  add(method, pattern, handler, { auth = true, raw = false } = {}) {
    const segments = pattern.split('/').filter(Boolean);
    this.routes.push({ method, pattern, segments, handler, auth, raw });
    this.routes.sort((a, b) => compareSpecificity(a.segments, b.segments));
    return this;
  }

  get(p, h, o) {
    return this.add('GET', p, h, o);
  }
  post(p, h, o) {
    return this.add('POST', p, h, o);
  }
  put(p, h, o) {
    return this.add('PUT', p, h, o);
  }
  patch(p, h, o) {
    return this.add('PATCH', p, h, o);
  }
  delete(p, h, o) {
    return this.add('DELETE', p, h, o);
  }

  /** The route and its decoded parameters, or a 404/405 error. */
  match(method, path) {
    const parts = path.split('/').filter(Boolean);
    let pathKnown = false;
    for (const route of this.routes) {
      const params = matchSegments(route.segments, parts);
      if (!params) continue;
      pathKnown = true;
      if (route.method === method) return { route, params };
    }
    throw new HttpError(pathKnown ? 405 : 404, pathKnown ? 'Метод не поддерживается' : 'Не найдено');
  }
}

function matchSegments(segments, parts) {
  if (segments.length !== parts.length) return null;
  const params = {};
  for (let i = 0; i < segments.length; i++) {
    const seg = segments[i];
    if (seg.startsWith(':')) {
      let value;
      try {
        value = decodeURIComponent(parts[i]);
      } catch {
        throw new HttpError(400, 'Некорректный адрес');
      }
      params[seg.slice(1)] = value;
    } else if (seg !== parts[i]) {
      return null;
    }
  }
  return params;
}

function compareSpecificity(a, b) {
  for (let i = 0; i < Math.min(a.length, b.length); i++) {
    const pa = a[i].startsWith(':');
    const pb = b[i].startsWith(':');
    if (pa !== pb) return pa ? 1 : -1;
  }
  return 0;
}
