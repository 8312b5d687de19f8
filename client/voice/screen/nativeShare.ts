/**
 * The page's side of the shell's screen-share helper: the start and stop commands, run one after
 * another. The shell keeps one helper, but two starts that overlap there can leave the first
 * helper running unstopped; so a start waits for the one before it and stops a helper that this
 * page started before it asks for a new one.
 */
import type { BridgeCommandArgs } from '../../framework/commands';
import type { ScreenToken } from '../model';
import type { PickedSource } from './screenSources';
import type { ScreenQuality, ScreenShareSettings } from './screenQuality';

/** The arguments of `start_native_screen_share`, as the command table gives them. */
export type NativeShareArgs = BridgeCommandArgs['start_native_screen_share'];

/** The capture height asked of the helper at start; 0 lets it choose. */
export const nativeStartHeights: Readonly<Record<ScreenQuality, number>> = {
  auto: 0,
  '480p': 480,
  '720p': 720,
  '1080p': 1080,
  '1440p': 1440,
};

/** A whole number of at least 0: the shell takes only unsigned integers. */
const whole = (value: number) => (Number.isFinite(value) ? Math.max(0, Math.floor(value)) : 0);

export function nativeShareArgs(
  token: ScreenToken,
  source: PickedSource,
  settings: ScreenShareSettings,
): NativeShareArgs {
  return {
    url: token.url,
    token: token.token,
    kind: source.kind,
    id: source.kind === 'window' ? source.windowId : source.screenId,
    height: nativeStartHeights[settings.quality] ?? 0,
    maxHeight: whole(token.maxHeight),
    fps: whole(Math.min(Math.round(settings.fps), token.maxFps)),
    audio: settings.audio,
  };
}

/** The bridge module, loaded at the first call. */
const bridge = () => import('../../framework/core');

// Every start and stop runs after the one before it has been answered.
let queue: Promise<unknown> = Promise.resolve();
// A helper that this page asked for and has not asked to stop since.
let helperStarted = false;

function enqueue<T>(step: () => Promise<T>): Promise<T> {
  const run = queue.then(step, step);
  queue = run.catch(() => undefined);
  return run;
}

async function stopNow(): Promise<void> {
  helperStarted = false;
  await bridge()
    .then(({ invoke }) => invoke('stop_native_screen_share'))
    .catch(() => undefined);
}

/**
 * Starts the helper with `args`, after any start or stop still under way; a helper started
 * before is stopped first. Rejects with the shell's error text.
 */
export function startNativeShare(args: NativeShareArgs): Promise<void> {
  return enqueue(async () => {
    if (helperStarted) await stopNow();
    await bridge().then(({ invoke }) => invoke('start_native_screen_share', { ...args }));
    helperStarted = true;
  });
}

/** Stops the helper; a failure of the command is ignored. */
export function stopNativeShare(): Promise<void> {
  return enqueue(stopNow);
}

/** A new capture height for a running helper, without the shell test; a failure is ignored. */
export function setNativeShareHeight(height: number): void {
  void bridge()
    .then(({ invoke }) => invoke('set_native_screen_height', { height: whole(height) }))
    .catch(() => undefined);
}

/** Tests: a fresh page. */
export function resetNativeShareForTests(): void {
  queue = Promise.resolve();
  helperStarted = false;
}
