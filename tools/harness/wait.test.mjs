import { describe, expect, test } from 'vitest';
import { poll } from './wait.mjs';

describe('poll', () => {
  test.each([
    ['the first truthy answer', [0, '', 'ready'], 'ready'],
    ['past a check that throws', [new Error('not up'), 7], 7],
  ])('returns %s', async (_, answers, expected) => {
    const left = [...answers];
    const check = () => {
      const next = left.shift();
      if (next instanceof Error) throw next;
      return next;
    };
    expect(await poll(check, { interval: 1 })).toBe(expected);
  });

  test('gives up at the deadline however slow each try is, naming what it waited for and the last answer', async () => {
    let tries = 0;
    const slow = async () => {
      tries++;
      await new Promise((r) => setTimeout(r, 40));
      return false;
    };
    await expect(poll(slow, { timeout: 100, interval: 1, what: 'the window' })).rejects.toThrow(
      /waiting for the window \(last: false\)/,
    );
    expect(tries).toBeGreaterThan(1);
  });

  test('names the last error when the check never stopped throwing', async () => {
    await expect(poll(() => Promise.reject(new Error('ECONNREFUSED')), { timeout: 20, interval: 1 })).rejects.toThrow(
      /last: ECONNREFUSED/,
    );
  });
});
