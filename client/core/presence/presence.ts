// What the service is told about the user's presence: the chosen status (idle after ten minutes
// without input in the page), the game found among the running processes, and screen sharing.
import { declareStore } from '../declareStore';
import { useMemo } from 'react';
import { api } from '../api';
import { useLiveStore, type Presence } from '../realtime/realtimeState';
import { isShell } from '../../framework/global';
import { readStorage, writeStorage } from '../storage';
import { useAppStore } from '../store';
import type { PresenceStatus, User } from '../records';

export const IDLE_AFTER_MS = 600_000;
export const IDLE_CHECK_MS = 30_000;
export const GAME_POLL_MS = 15_000;
export const GAME_AUTODETECT_KEY = 'zorvant_game_autodetect';
export const ACTIVITY_AUTOCLEAR_KEY = 'zorvant_activity_autoclear_v2';
const INPUT_EVENTS = ['mousemove', 'mousedown', 'keydown', 'wheel', 'touchstart'] as const;

export function effectiveStatus(chosen: PresenceStatus, idle: boolean): PresenceStatus {
  return idle && chosen === 'online' ? 'idle' : chosen;
}

/** Whether one of the screen-share tiles is the user's own (the native helper joins as `<id>:screen`). */
export function isOwnScreenShared(
  tiles: ReadonlyArray<{ identity: string }>,
  userId: string | null | undefined,
): boolean {
  return !!userId && tiles.some((t) => t.identity === userId);
}

/** The feed's presence map with the user's own entry, which carries the chosen status, not the idle one. */
export function shownPresences(
  presenceMap: Record<string, Presence>,
  user: Pick<User, 'id'> | null,
  detectedGame: string | null,
  streaming: boolean,
  chosen: PresenceStatus,
): Record<string, Presence> {
  if (!user) return presenceMap;
  return { ...presenceMap, [user.id]: ownPresence(detectedGame, streaming, chosen) };
}

/** The signed-in user's own entry: the detected game, the own share, the chosen status. */
export function ownPresence(detectedGame: string | null, streaming: boolean, chosen: PresenceStatus): Presence {
  return { activityName: detectedGame, streaming, status: chosen };
}

interface PresenceState {
  idle: boolean;
  gameAutoDetect: boolean;
  detectedGame: string | null;
  coverUrl: string | null;
  streaming: boolean;
}

export const usePresenceStore = declareStore<PresenceState>('presence', { signOut: 'kept' })(() => ({
  idle: false,
  gameAutoDetect: readStorage(GAME_AUTODETECT_KEY) !== 'false',
  detectedGame: null,
  coverUrl: null,
  streaming: false,
}));

// The poll is rebound whenever the flag changes; null while presence is not running.
let rebindPoll: (() => void) | null = null;

export function setGameAutoDetect(on: boolean): void {
  writeStorage(GAME_AUTODETECT_KEY, on ? 'true' : 'false');
  usePresenceStore.setState({ gameAutoDetect: on });
  rebindPoll?.();
}

/** Set by the voice client from its screen-share tiles (see `isOwnScreenShared`). */
export function setStreaming(streaming: boolean): void {
  if (usePresenceStore.getState().streaming !== streaming) usePresenceStore.setState({ streaming });
}

export function useEffectiveStatus(): PresenceStatus {
  const chosen = useAppStore((s) => s.presenceStatus);
  const idle = usePresenceStore((s) => s.idle);
  return effectiveStatus(chosen, idle);
}

export function useShownPresences(): Record<string, Presence> {
  const presenceMap = useLiveStore((s) => s.presenceMap);
  const user = useAppStore((s) => s.user);
  const chosen = useAppStore((s) => s.presenceStatus);
  const game = usePresenceStore((s) => s.detectedGame);
  const streaming = usePresenceStore((s) => s.streaming);
  return useMemo(
    () => shownPresences(presenceMap, user, game, streaming, chosen),
    [presenceMap, user, game, streaming, chosen],
  );
}

/**
 * Starts presence for the page: the one-time activity clearing, idle detection, the game poll and
 * the presence update on every change of its inputs. Returns the stop function for the page's end.
 */
export function startPresence(now: () => number = Date.now): () => void {
  let stopped = false;

  if (readStorage(ACTIVITY_AUTOCLEAR_KEY) !== '1') {
    useAppStore.getState().setActivityText('');
    writeStorage(ACTIVITY_AUTOCLEAR_KEY, '1');
  }
  writeStorage(GAME_AUTODETECT_KEY, usePresenceStore.getState().gameAutoDetect ? 'true' : 'false');

  // Input only records the time; the ten-minute rule is one timer, not one restarted per event.
  let lastInput = now();
  const onInput = () => {
    lastInput = now();
    if (usePresenceStore.getState().idle) usePresenceStore.setState({ idle: false });
  };
  for (const type of INPUT_EVENTS) window.addEventListener(type, onInput, { passive: true });
  const idleTimer = setInterval(() => {
    if (now() - lastInput > IDLE_AFTER_MS && !usePresenceStore.getState().idle)
      usePresenceStore.setState({ idle: true });
  }, IDLE_CHECK_MS);

  let generation = 0;
  let pollTimer: ReturnType<typeof setInterval> | null = null;
  const clearGame = () => {
    const s = usePresenceStore.getState();
    if (s.detectedGame !== null || s.coverUrl !== null)
      usePresenceStore.setState({ detectedGame: null, coverUrl: null });
  };
  rebindPoll = () => {
    generation += 1;
    if (pollTimer !== null) clearInterval(pollTimer);
    pollTimer = null;
    if (!isShell() || !usePresenceStore.getState().gameAutoDetect) {
      clearGame();
      return;
    }
    const mine = generation;
    const current = () => !stopped && mine === generation;
    const poll = async () => {
      // The table of games and the lookups load with the first poll, not with the page.
      const { detectRunningGame, lookupGameCover } = await import('./games');
      const game = await detectRunningGame();
      if (!current()) return;
      if (!game) return clearGame();
      const withCover = await lookupGameCover(game);
      if (!current()) return;
      usePresenceStore.setState({ detectedGame: game.name, coverUrl: withCover.coverUrl ?? null });
    };
    // A chunk that fails to load leaves the game unknown until the next poll.
    const pollQuietly = () => void poll().catch(() => undefined);
    pollQuietly();
    pollTimer = setInterval(pollQuietly, GAME_POLL_MS);
  };
  rebindPoll();

  let lastSent = '';
  const sendIfChanged = () => {
    const app = useAppStore.getState();
    const p = usePresenceStore.getState();
    const token = app.session?.accessToken || null;
    const body = {
      activity_name: p.detectedGame,
      streaming: p.streaming,
      status: effectiveStatus(app.presenceStatus, p.idle),
    };
    const key = JSON.stringify([token, body]);
    if (key === lastSent) return;
    lastSent = key;
    if (token) api.updatePresence(token, body).catch(() => undefined);
  };
  sendIfChanged();
  const unsubscribeApp = useAppStore.subscribe(sendIfChanged);
  const unsubscribePresence = usePresenceStore.subscribe(sendIfChanged);

  return () => {
    stopped = true;
    rebindPoll = null;
    if (pollTimer !== null) clearInterval(pollTimer);
    clearInterval(idleTimer);
    for (const type of INPUT_EVENTS) window.removeEventListener(type, onInput);
    unsubscribeApp();
    unsubscribePresence();
  };
}
