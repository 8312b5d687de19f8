// A stand-in for `fetch` in unit tests: records every request and answers from a handler.
import { vi } from 'vitest';
import { apiBaseUrl } from '../api';

export interface FakeCall {
  method: string;
  url: string;
  /** The address without `apiBaseUrl`. */
  path: string;
  headers: Record<string, string>;
  rawBody: unknown;
  /** The body parsed as JSON when it is text. */
  body: unknown;
}

export interface Reply {
  status?: number;
  json?: unknown;
  text?: string;
}

export type Handler = (call: FakeCall) => Reply | Promise<Reply>;

export function fakeFetch(handler: Handler) {
  const calls: FakeCall[] = [];
  const fn = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    const rawBody = init.body;
    let body: unknown = undefined;
    if (typeof rawBody === 'string') {
      try {
        body = JSON.parse(rawBody);
      } catch {
        body = rawBody;
      }
    }
    const call: FakeCall = {
      method: init.method ?? 'GET',
      url,
      path: url.startsWith(apiBaseUrl) ? url.slice(apiBaseUrl.length) : url,
      headers: { ...((init.headers as Record<string, string> | undefined) ?? {}) },
      rawBody,
      body,
    };
    calls.push(call);
    const reply = await handler(call);
    const status = reply.status ?? 200;
    const text = reply.text ?? (reply.json !== undefined ? JSON.stringify(reply.json) : '');
    return new Response(status === 204 ? null : text, { status });
  });
  vi.stubGlobal('fetch', fn);
  return { calls, fn };
}

/** Answers by "METHOD /path"; anything else is a 404 with the service's error shape. */
export function routes(table: Record<string, Reply | Handler>): Handler {
  return (call) => {
    const entry = table[`${call.method} ${call.path}`];
    if (!entry) return { status: 404, json: { error: { message: `нет маршрута ${call.method} ${call.path}` } } };
    return typeof entry === 'function' ? entry(call) : entry;
  };
}

export function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (reason?: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** What a signed-in start asks the service for, answered for `user` with no servers, friends or conversations. */
export function emptyAccountRoutes(user: unknown): Record<string, Reply> {
  return {
    'GET /users/@me': { json: user },
    'GET /servers': { json: [] },
    'GET /users/@me/mentions': { json: [] },
    'GET /users/@me/friends': { json: [] },
    'GET /users/@me/friend-requests': { json: [] },
    'GET /users/@me/blocks': { json: [] },
    'GET /users/@me/dms': { json: [] },
    'GET /users/@me/friends/online': { json: [] },
  };
}
