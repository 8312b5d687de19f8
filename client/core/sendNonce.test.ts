import { describe, expect, it } from 'vitest';
import { ApiError, NO_CONNECTION } from './api';
import { afterSend, nonceFor, sendKey } from './sendNonce';

const key = sendKey('c1', 'привет', ['https://cdn/a.png']);
const fresh = () => 'new';

describe('the nonce of a send', () => {
  it.each<[string, unknown, string, string]>([
    ['no answer, the same message again', new ApiError(NO_CONNECTION, 0), key, 'n1'],
    [
      'no answer, an edited text',
      new ApiError(NO_CONNECTION, 0),
      sendKey('c1', 'привет!', ['https://cdn/a.png']),
      'new',
    ],
    [
      'no answer, the same text elsewhere',
      new ApiError(NO_CONNECTION, 0),
      sendKey('c2', 'привет', ['https://cdn/a.png']),
      'new',
    ],
    ['no answer, another file', new ApiError(NO_CONNECTION, 0), sendKey('c1', 'привет', []), 'new'],
    ['an answered 500', new ApiError('HTTP 500', 500), key, 'new'],
    ['an answered 429', new ApiError('Медленный режим', 429), key, 'new'],
    ['a failure that is no answer of the service', new TypeError('x'), key, 'new'],
    ['a success', undefined, key, 'new'],
  ])('after %s: %s', (_, error, next, nonce) => {
    expect(nonceFor(afterSend(key, 'n1', error), next, fresh)).toBe(nonce);
  });

  it('takes a new one when nothing was left unanswered', () => {
    expect(nonceFor(null, key, fresh)).toBe('new');
  });
});
