// The two ways the tests and the harness wait: a named pause, and a poll until something holds.
import { setTimeout as sleepFor } from 'node:timers/promises';

/**
 * A pause of `ms`. Only for what a test means to leave time for: "nothing happens for N s", a
 * frame to settle before a screenshot, a pace between tries. Waiting for a state is `poll`.
 */
export const sleep = (ms) => sleepFor(ms);

/**
 * Calls `check` every `interval` ms until it returns something truthy, and returns that. A check
 * that throws counts as not yet. Past `timeout` ms it throws, naming `what` and the last answer or
 * error. A deadline rather than a count of tries: on a loaded machine each try takes longer.
 */
export async function poll(check, { timeout = 20000, interval = 100, what = 'the condition' } = {}) {
  const until = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() >= until) {
      const detail = last instanceof Error ? last.message : JSON.stringify(last);
      throw new Error(`timed out after ${timeout} ms waiting for ${what} (last: ${detail})`);
    }
    await sleepFor(interval);
  }
}
