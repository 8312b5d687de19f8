import { beforeEach, describe, expect, it } from 'vitest';
import { deferred } from './testing/fakeFetch';
import {
  DROPPED,
  forgetReplacedTokens,
  LatestAnswer,
  LatestAnswerBy,
  noteReplacedToken,
  sessionTurn,
} from './sessionRequest';
import { useAppStore } from './store';

const signIn = (accessToken: string) => useAppStore.setState({ session: { accessToken, refreshToken: 'r' } });

beforeEach(() => {
  forgetReplacedTokens();
  signIn('a1');
  useAppStore.setState({ activeServerId: 's1' });
});

describe('a session turn', () => {
  it('asks with the session token and gives none without a session', async () => {
    const asked: string[] = [];
    const turn = sessionTurn();
    await expect(turn?.ask(async (token: string, id: string) => asked.push(`${token}:${id}`), 'x')).resolves.toBe(1);
    expect(asked).toEqual(['a1:x']);
    useAppStore.setState({ session: null });
    expect(sessionTurn()).toBeNull();
    expect(sessionTurn({ token: '' })).toBeNull();
  });

  // What happens between the ask and its answer, and whether the answer still lands.
  it.each<[string, () => void, boolean]>([
    ['nothing', () => {}, true],
    ['a refresh of the same session', () => (noteReplacedToken('a2', 'a1'), signIn('a2')), true],
    [
      'two refreshes in a row',
      () => (noteReplacedToken('a2', 'a1'), noteReplacedToken('a3', 'a2'), signIn('a3')),
      true,
    ],
    ['sign-out', () => useAppStore.setState({ session: null }), false],
    ['sign-out and a new sign-in', () => (forgetReplacedTokens(), signIn('b1')), false],
    ['another server made active', () => useAppStore.setState({ activeServerId: 's2' }), false],
  ])('after %s: lands %s, for an answer and a failure alike', async (_, meanwhile, lands) => {
    for (const fails of [false, true]) {
      signIn('a1');
      useAppStore.setState({ activeServerId: 's1' });
      forgetReplacedTokens();
      const answer = deferred<string>();
      const turn = sessionTurn({ still: () => useAppStore.getState().activeServerId === 's1' });
      const asked = turn!.ask(() => answer.promise);
      meanwhile();
      if (fails) answer.reject(new Error('boom'));
      else answer.resolve('ok');
      if (!lands) await expect(asked).resolves.toBe(DROPPED);
      else if (fails) await expect(asked).rejects.toThrow('boom');
      else await expect(asked).resolves.toBe('ok');
    }
  });

  it('drops the answer of a request that a later one of its kind overtook', async () => {
    const loads = new LatestAnswer();
    const first = deferred<string>();
    const early = sessionTurn({ latest: loads })!.ask(() => first.promise);
    await expect(sessionTurn({ latest: loads })!.ask(async () => 'second')).resolves.toBe('second');
    first.resolve('first');
    await expect(early).resolves.toBe(DROPPED);
  });
});

describe('the latest answer', () => {
  it('lets only the latest request apply, and none once dropped', () => {
    const answers = new LatestAnswer();
    const one = answers.begin();
    const two = answers.begin();
    expect([one.current(), two.current()]).toEqual([false, true]);
    const watching = answers.watch();
    expect(watching()).toBe(true);
    answers.drop();
    expect([two.current(), watching()]).toEqual([false, false]);
  });

  it('lands an overtaken answer until a later one has landed', () => {
    const loads = new LatestAnswer();
    const [one, two, three] = [loads.begin(), loads.begin(), loads.begin()];
    expect(one.land()).toBe(true);
    expect(three.land()).toBe(true);
    expect(two.land()).toBe(false);
  });

  it('keeps one latest request per key', () => {
    const byRole = new LatestAnswerBy<string>();
    const r1 = byRole.begin('r1');
    const r2 = byRole.begin('r2');
    const r1Again = byRole.begin('r1');
    expect([r1(), r2(), r1Again()]).toEqual([false, true, true]);
    byRole.clear();
    expect([r2(), r1Again()]).toEqual([false, false]);
  });
});
