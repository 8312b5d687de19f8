/**
 * Which `client_nonce` a send carries. The service keeps one message per nonce, so a send whose
 * answer never came (it may have been stored) goes again with the same one; anything else (an
 * answered failure, another text, another target) is a new message with a new nonce.
 */
import { isNoAnswer } from './api';
import { randomId } from './ids';

/** A send that got no answer: what it sent (as a key) and the nonce it carried. */
export interface UnansweredSend {
  key: string;
  nonce: string;
}

/** One key per message as it would be stored: where it goes, its content and its files. */
export function sendKey(target: string, content: string, files: readonly string[] = []): string {
  return JSON.stringify([target, content, files]);
}

/** The nonce for a send of `key`: the unanswered send's when it is the same message, else a new one. */
export function nonceFor(unanswered: UnansweredSend | null, key: string, fresh: () => string = randomId): string {
  return unanswered !== null && unanswered.key === key ? unanswered.nonce : fresh();
}

/** What a send leaves for the next one: only a send that got no answer at all is remembered. */
export function afterSend(key: string, nonce: string, error: unknown): UnansweredSend | null {
  return error !== undefined && isNoAnswer(error) ? { key, nonce } : null;
}
