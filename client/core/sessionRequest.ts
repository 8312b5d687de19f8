/**
 * Requests made for the signed-in session. A turn takes the session's access token itself, and
 * its answer is dropped when it comes after the user moved on: signed out or another account
 * signed in, a later request of the same kind started, or the caller's own condition (the server,
 * channel or conversation it was asked for) no longer holds. A refresh of the same session's token
 * is no moving on: an answer to a request made with the token it replaced still applies.
 */
import { useEffect, useState } from 'react';
import { useAppStore } from './store';

/** What a turn's request gives in place of an answer that came too late. */
export const DROPPED: unique symbol = Symbol('dropped');
export type Dropped = typeof DROPPED;

/** One request of a kind, numbered by `LatestAnswer.begin`. */
export interface Ticket {
  /** No request of the same kind began after this one. */
  current(): boolean;
  /**
   * Lands this answer unless one of a request begun later has landed already; for loads where an
   * overtaken answer still counts until a newer one is in.
   */
  land(): boolean;
}

/** Numbers the requests of one kind, so that only the latest one's answer applies. */
export class LatestAnswer {
  private begun = 0;
  private landed = 0;

  begin(): Ticket {
    const mine = ++this.begun;
    return {
      current: () => mine === this.begun,
      land: () => {
        if (mine < this.landed) return false;
        this.landed = mine;
        return true;
      },
    };
  }

  /** Holds while no request of the kind begins (and none is dropped): for a reload that must not overtake one. */
  watch(): () => boolean {
    const at = this.begun;
    return () => at === this.begun;
  }

  /** Drops every answer still on its way (the view that asked has gone). */
  drop(): void {
    this.begun++;
  }
}

/** The same per key (a role, say): only the latest request for each key applies. */
export class LatestAnswerBy<K> {
  private begun = 0;
  private readonly latest = new Map<K, number>();

  begin(key: K): () => boolean {
    const mine = ++this.begun;
    this.latest.set(key, mine);
    return () => this.latest.get(key) === mine;
  }

  clear(): void {
    this.latest.clear();
  }
}

/** A `LatestAnswer` for a view: what is on its way when the view goes is dropped. */
export function useLatestAnswer(): LatestAnswer {
  const [answers] = useState(() => new LatestAnswer());
  useEffect(() => () => answers.drop(), [answers]);
  return answers;
}

// A refresh brings a new access token for the same session: each token it brought points to the
// one it replaced, so that a request made with an earlier token of the session still counts.
const replacedToken = new Map<string, string>();

/** Notes that a refresh of the session replaced `previous` with `next`. */
export function noteReplacedToken(next: string, previous: string): void {
  if (next !== previous) replacedToken.set(next, previous);
}

/** Called when the session ends: no token of it counts any more. */
export function forgetReplacedTokens(): void {
  replacedToken.clear();
}

/** Whether `token` is the session's access token or one that the session's refreshes replaced. */
export function ofCurrentSession(token: string): boolean {
  let current = useAppStore.getState().session?.accessToken;
  for (let steps = 0; current !== undefined && steps <= replacedToken.size; steps++) {
    if (current === token) return true;
    current = replacedToken.get(current);
  }
  return false;
}

/** The session's access token now, or '' when signed out. */
export const sessionToken = (): string => useAppStore.getState().session?.accessToken ?? '';

export interface SessionTurn {
  readonly token: string;
  /** The answer still applies: the same session, the latest of its kind, the caller's condition. */
  current(): boolean;
  /** Calls `request` with the turn's token; DROPPED when its answer, or its failure, came too late. */
  ask<A extends unknown[], T>(request: (token: string, ...args: A) => Promise<T>, ...args: A): Promise<T | Dropped>;
}

export interface TurnOptions {
  /** The requests of the same kind: a later one drops this one's answer. */
  latest?: LatestAnswer | (() => boolean);
  /** What must still hold when the answer comes (the server it was asked for is the active one). */
  still?: () => boolean;
  /** The token to ask with, when the caller was given it; the session's own otherwise. */
  token?: string;
}

/** A turn for the signed-in session, or null when there is no session (or no token was given). */
export function sessionTurn(options: TurnOptions = {}): SessionTurn | null {
  const token = options.token ?? sessionToken();
  if (!token) return null;
  const latest = options.latest instanceof LatestAnswer ? options.latest.begin().current : options.latest;
  const current = () => ofCurrentSession(token) && (latest?.() ?? true) && (options.still?.() ?? true);
  return {
    token,
    current,
    async ask(request, ...args) {
      try {
        const answer = await request(token, ...args);
        return current() ? answer : DROPPED;
      } catch (error) {
        if (current()) throw error;
        return DROPPED;
      }
    },
  };
}
