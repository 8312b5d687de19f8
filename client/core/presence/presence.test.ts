import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api';
import { detectRunningGame, gameTitlesMatch, lookupGameCover, normalizeGameTitle } from './games';
import {
  ACTIVITY_AUTOCLEAR_KEY,
  GAME_AUTODETECT_KEY,
  isOwnScreenShared,
  setGameAutoDetect,
  setStreaming,
  shownPresences,
  startPresence,
  usePresenceStore,
} from './presence';
import { useAppStore } from '../store';
import type { PresenceStatus } from '../records';

const invoke = vi.fn();
const inShell = () => (window.__ZORVANT_SHELL__ = { invoke, listen: vi.fn() });
const processes = (...list: [string, number][]) => list.map(([name, start_time]) => ({ name, start_time }));

/** The game lookup answers `reply` for every title. */
function lookupAnswers(reply: { status?: number; body: string } | Error) {
  const fetch = vi.fn(async () => {
    if (reply instanceof Error) throw reply;
    return new Response(reply.body, { status: reply.status ?? 200 });
  });
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

beforeEach(() => {
  invoke.mockReset();
  usePresenceStore.setState({
    idle: false,
    gameAutoDetect: true,
    detectedGame: null,
    coverUrl: null,
    streaming: false,
  });
});
afterEach(() => {
  delete window.__ZORVANT_SHELL__;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('detectRunningGame', () => {
  it.each([
    [
      'the most recently started known game',
      processes(['cs2.exe', 1_700_000_000], ['dota2.exe', 1_700_000_100]),
      { name: 'Dota 2', executable: 'dota2.exe' },
    ],
    [
      'either World of Tanks name, the later one reported',
      processes(['worldoftanks.exe', 5], ['wot.exe', 9], ['explorer.exe', 99]),
      { name: 'World of Tanks', executable: 'wot.exe' },
    ],
    [
      'the first listed between equal start times',
      processes(['factorio.exe', 7], ['rustclient.exe', 7]),
      { name: 'Factorio', executable: 'factorio.exe' },
    ],
    [
      'a key with blanks',
      processes(['league of legends.exe', 0]),
      { name: 'League of Legends', executable: 'league of legends.exe' },
    ],
    ['no known game', processes(['bash', 1], ['CS2.exe', 2]), null],
    ['an empty list', [], null],
  ])('finds %s', async (_name, list, expected) => {
    inShell();
    invoke.mockResolvedValue(list);
    expect(await detectRunningGame()).toEqual(expected);
    expect(invoke).toHaveBeenCalledWith('list_running_processes', {});
  });

  it('gives nothing when the command fails or outside the shell', async () => {
    inShell();
    invoke.mockRejectedValue('no such command');
    expect(await detectRunningGame()).toBeNull();
    delete window.__ZORVANT_SHELL__;
    expect(await detectRunningGame()).toBeNull();
  });
});

describe('game titles', () => {
  it.each([
    ['Dota 2', 'DOTA 2', true],
    ['Dota 2', 'Dota', true],
    ['Counter-Strike 2', 'Counter Strike 2', true],
    ['Dota 2', '', false],
    ['Dota 2', '!!! ...', false],
    ['Dota 2', 'Rust', false],
    ['!!!', 'Dota', false],
    ['Атомное сердце', 'АТОМНОЕ СЕРДЦЕ: Ёж', true],
  ])('%j and %j match: %s', (a, b, match) => {
    expect(gameTitlesMatch(a, b)).toBe(match);
  });

  it('keeps only Latin letters, digits and Cyrillic letters with ё', () => {
    expect(normalizeGameTitle("Baldur's Gate 3 — Ёлка!")).toBe('baldursgate3ёлка');
  });
});

describe('lookupGameCover', () => {
  const dota = { name: 'Dota 2', executable: 'dota2.exe' };
  it.each([
    [
      'a matching name',
      { body: JSON.stringify({ name: ' DOTA 2 ', cover_url: 'https://c/d.jpg' }) },
      'https://c/d.jpg',
    ],
    [
      'a shorter matching name',
      { body: JSON.stringify({ name: 'Dota', cover_url: 'https://c/d.jpg' }) },
      'https://c/d.jpg',
    ],
    ['an unrelated name', { body: JSON.stringify({ name: 'Rust', cover_url: 'https://c/r.jpg' }) }, undefined],
    ['no name', { body: JSON.stringify({ cover_url: 'https://c/d.jpg' }) }, undefined],
    ['an empty cover', { body: JSON.stringify({ name: 'Dota 2', cover_url: '' }) }, undefined],
    ['status 404', { status: 404, body: JSON.stringify({ name: 'Dota 2', cover_url: 'x' }) }, undefined],
    ['a body that is not JSON', { body: '<html>' }, undefined],
    ['a network failure', new Error('offline'), undefined],
  ])('with %s', async (_name, reply, cover) => {
    const fetch = lookupAnswers(reply);
    const found = await lookupGameCover(dota);
    expect(found).toEqual(cover ? { ...dota, coverUrl: cover } : dota);
    expect(String((fetch.mock.calls[0] as unknown[])[0])).toMatch(/\/api\/v1\/games\/lookup\?name=Dota%202$/);
  });
});

describe('shown presences and streaming', () => {
  it('gives the own entry the chosen status, the game and the streaming flag', () => {
    const map = { u2: { activityName: null, streaming: false, status: 'dnd' } };
    expect(shownPresences(map, { id: 'me' }, 'Dota 2', true, 'online')).toEqual({
      ...map,
      me: { activityName: 'Dota 2', streaming: true, status: 'online' },
    });
    expect(shownPresences(map, null, 'Dota 2', true, 'online')).toBe(map);
  });

  it('counts only the own tile as streaming', () => {
    expect(isOwnScreenShared([{ identity: 'u2' }, { identity: 'me' }], 'me')).toBe(true);
    expect(isOwnScreenShared([{ identity: 'u2' }], 'me')).toBe(false);
    expect(isOwnScreenShared([{ identity: '' }], '')).toBe(false);
  });
});

describe('startPresence', () => {
  let stop = () => {};
  let update: ReturnType<typeof vi.spyOn>;
  const sent = () => update.mock.calls.map((c: unknown[]) => c[1]);

  function begin({ token = 'tok' as string | null, status = 'online' as PresenceStatus } = {}) {
    useAppStore.setState({
      session: token ? { accessToken: token, refreshToken: 'r' } : null,
      user: null,
      presenceStatus: status,
      activityText: 'старое',
    });
    stop = startPresence();
  }

  beforeEach(() => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    update = vi.spyOn(api, 'updatePresence').mockResolvedValue(undefined);
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
  });

  it('reports idle between ten minutes and ten and a half without input, online again on input', () => {
    begin();
    expect(sent()).toEqual([{ activity_name: null, streaming: false, status: 'online' }]);
    vi.advanceTimersByTime(600_000);
    expect(sent()).toHaveLength(1);
    vi.advanceTimersByTime(30_000);
    expect(sent().at(-1)).toMatchObject({ status: 'idle' });
    window.dispatchEvent(new Event('mousemove'));
    expect(sent().at(-1)).toMatchObject({ status: 'online' });
    expect(sent()).toHaveLength(3);
  });

  it('counts any input as activity, not only the mouse', () => {
    begin();
    vi.advanceTimersByTime(590_000);
    window.dispatchEvent(new KeyboardEvent('keydown'));
    vi.advanceTimersByTime(60_000);
    expect(sent()).toHaveLength(1);
  });

  it.each(['dnd', 'idle'] as const)('leaves a chosen %s alone, idle or not', (status) => {
    begin({ status });
    vi.advanceTimersByTime(700_000);
    window.dispatchEvent(new Event('mousedown'));
    expect(sent()).toEqual([{ activity_name: null, streaming: false, status }]);
  });

  it('stays idle when online is chosen from the tray while idle, until the next input', () => {
    begin({ status: 'dnd' });
    vi.advanceTimersByTime(630_000);
    useAppStore.getState().setPresenceStatus('online');
    expect(sent().at(-1)).toMatchObject({ status: 'idle' });
    window.dispatchEvent(new Event('wheel'));
    expect(sent().at(-1)).toMatchObject({ status: 'online' });
  });

  it('sends nothing signed out, then once at sign-in and again on a token refresh', () => {
    begin({ token: null });
    setStreaming(true);
    expect(update).not.toHaveBeenCalled();
    useAppStore.getState().setSession({ accessToken: 'a1', refreshToken: 'r' });
    useAppStore.getState().setSession({ accessToken: 'a2', refreshToken: 'r' });
    expect(update.mock.calls.map((c: unknown[]) => c[0])).toEqual(['a1', 'a2']);
    expect(sent()[0]).toEqual({ activity_name: null, streaming: true, status: 'online' });
    useAppStore.getState().setSession(null);
    expect(update).toHaveBeenCalledTimes(2);
  });

  it('clears the stored activity text once per storage', () => {
    begin();
    expect(useAppStore.getState().activityText).toBe('');
    expect(localStorage.getItem(ACTIVITY_AUTOCLEAR_KEY)).toBe('1');
    stop();
    useAppStore.getState().setActivityText('слушаю музыку');
    stop = startPresence();
    expect(useAppStore.getState().activityText).toBe('слушаю музыку');
  });

  it('polls the game in the shell, reports it with its cover and clears it when the flag goes off', async () => {
    inShell();
    invoke.mockResolvedValue(processes(['dota2.exe', 1]));
    lookupAnswers({ body: JSON.stringify({ name: 'Dota 2', cover_url: 'https://c/d.jpg' }) });
    begin();
    await vi.advanceTimersByTimeAsync(0);
    expect(usePresenceStore.getState()).toMatchObject({ detectedGame: 'Dota 2', coverUrl: 'https://c/d.jpg' });
    expect(sent().at(-1)).toMatchObject({ activity_name: 'Dota 2' });
    expect(localStorage.getItem(GAME_AUTODETECT_KEY)).toBe('true');

    invoke.mockResolvedValue(processes(['bash', 1]));
    await vi.advanceTimersByTimeAsync(15_000);
    expect(usePresenceStore.getState().detectedGame).toBeNull();
    expect(invoke).toHaveBeenCalledTimes(2);

    invoke.mockResolvedValue(processes(['dota2.exe', 1]));
    await vi.advanceTimersByTimeAsync(15_000);
    expect(usePresenceStore.getState().detectedGame).toBe('Dota 2');
    setGameAutoDetect(false);
    expect(usePresenceStore.getState()).toMatchObject({ detectedGame: null, coverUrl: null });
    expect(sent().at(-1)).toMatchObject({ activity_name: null });
    expect(localStorage.getItem(GAME_AUTODETECT_KEY)).toBe('false');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(invoke).toHaveBeenCalledTimes(3);
  });

  it('drops a poll that answers after the flag was turned off', async () => {
    inShell();
    let answer: (v: unknown) => void = () => {};
    const pending = new Promise((r) => (answer = r));
    invoke.mockReturnValue(pending);
    lookupAnswers({ body: JSON.stringify({ name: 'Dota 2' }) });
    begin();
    setGameAutoDetect(false);
    answer(processes(['dota2.exe', 1]));
    await vi.advanceTimersByTimeAsync(0);
    expect(usePresenceStore.getState().detectedGame).toBeNull();
  });

  it('never polls in a browser, so the update carries no game', async () => {
    lookupAnswers({ body: '{}' });
    begin();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(invoke).not.toHaveBeenCalled();
    expect(sent().every((b: { activity_name: unknown }) => b.activity_name === null)).toBe(true);
  });
});
