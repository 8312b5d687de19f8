/**
 * How the user's screen reaches the voice room: through the shell's helper inside the shell on
 * Windows (after the capture-source picker), else captured and published by the page itself. Also
 * the three stored screen-share settings and their re-application to a running share.
 */
import { declareStore } from '../../core/declareStore';
import { api, errorText } from '../../core/api';
import { setNotice } from '../../core/notices';
import { playSound } from '../../core/sounds';
import { loadClampedNumber, readStorage, writeStorage } from '../../core/storage';
import { useAppStore } from '../../core/store';
import { screenTokenOf, type ScreenToken } from '../model';
import { nativeShareArgs, setNativeShareHeight, startNativeShare, stopNativeShare } from './nativeShare';
import { screenQualities, type ScreenQuality, type ScreenShareSettings } from './screenQuality';
import type { PickedSource } from './screenSources';
import { currentVoiceClient, isNativeShareEnvironment, useVoiceStore } from '../voiceSession';
import { closeOverlay, openOverlay } from '../../core/overlays';
import { sessionToken } from '../../core/sessionRequest';

export const SCREEN_QUALITY_KEY = 'zorvant_screen_quality';
export const SCREEN_FPS_KEY = 'zorvant_screen_fps';
export const SCREEN_AUDIO_KEY = 'zorvant_screen_audio';

export const NOT_JOINED = 'Сначала подключитесь к голосовому каналу';
export const SHARE_FAILED = 'Демонстрация не удалась: ';
const QUALITY_FAILED = 'Не удалось сменить качество трансляции';

export interface ScreenShareSessionState {
  screenQuality: ScreenQuality;
  /** Frames per second, a whole number from 15 to 60. */
  screenFps: number;
  screenAudio: boolean;
}

declare module '../../core/overlays' {
  interface OverlayKinds {
    /** The capture-source picker of the native environment. */
    screenPicker: true;
  }
}

export function loadScreenQuality(): ScreenQuality {
  const stored = readStorage(SCREEN_QUALITY_KEY);
  return screenQualities.find((q) => q === stored) ?? 'auto';
}

export function loadScreenFps(): number {
  return Math.round(loadClampedNumber(SCREEN_FPS_KEY, 30, 15, 60));
}

export function initialScreenShareSession(): ScreenShareSessionState {
  return {
    screenQuality: loadScreenQuality(),
    screenFps: loadScreenFps(),
    screenAudio: readStorage(SCREEN_AUDIO_KEY) !== 'false',
  };
}

export const useScreenShareStore = declareStore<ScreenShareSessionState>('screenShare', { signOut: 'kept' })(() =>
  initialScreenShareSession(),
);

function currentSettings(): ScreenShareSettings {
  const { screenQuality, screenFps, screenAudio } = useScreenShareStore.getState();
  return { quality: screenQuality, fps: screenFps, audio: screenAudio };
}

/** The access token and the joined channel a share goes to, or null without either. */
function shareTarget(): { accessToken: string; channelId: string } | null {
  const accessToken = sessionToken();
  const channelId = useVoiceStore.getState().joinedVoiceChannelId;
  return accessToken && channelId ? { accessToken, channelId } : null;
}

const stillJoined = (channelId: string) => useVoiceStore.getState().joinedVoiceChannelId === channelId;

async function fetchScreenToken(target: { accessToken: string; channelId: string }): Promise<ScreenToken> {
  return screenTokenOf(await api.screenToken(target.accessToken, target.channelId));
}

/** The user's share is live: a screen tile carries the user's own id (a native share's is stripped). */
export function isOwnShareLive(): boolean {
  const userId = useAppStore.getState().user?.id;
  return !!userId && useVoiceStore.getState().voiceRoomState.screenShares.some((t) => t.identity === userId);
}

// A browser start is one capture at a time: a second click while the web view's picker is open does nothing.
let browserStarting = false;

/** The voice bar's screen button, and with false the stop button of the user's own tile. */
export async function toggleScreenShare(on: boolean): Promise<void> {
  if (!on) {
    if (isNativeShareEnvironment()) await stopNativeShare();
    await currentVoiceClient()
      ?.stopScreenShare()
      .catch(() => undefined);
    playSound('stream-stop');
    return;
  }
  if (isNativeShareEnvironment()) {
    openOverlay('screenPicker');
    return;
  }
  const target = shareTarget();
  if (!target) {
    setNotice(NOT_JOINED);
    return;
  }
  if (browserStarting) return;
  browserStarting = true;
  try {
    const settings = currentSettings();
    let token: ScreenToken;
    try {
      token = await fetchScreenToken(target);
    } catch (error) {
      setNotice(SHARE_FAILED + errorText(error, 'неизвестная ошибка'));
      return;
    }
    const client = currentVoiceClient();
    if (!client || !stillJoined(target.channelId)) return;
    // The sound follows a share that is on the air, never a refused or closed capture picker.
    if (await client.startScreenShare(settings, token)) playSound('stream-start');
  } finally {
    browserStarting = false;
  }
}

/** The picker's start button; the picker opens only in the native environment. */
export async function startPickedScreenShare(source: PickedSource, settings: ScreenShareSettings): Promise<void> {
  closeScreenPicker();
  const target = shareTarget();
  if (!target) {
    setNotice(NOT_JOINED);
    return;
  }
  try {
    const token = await fetchScreenToken(target);
    if (!stillJoined(target.channelId)) return;
    await startNativeShare(nativeShareArgs(token, source, settings));
    playSound('stream-start');
  } catch (error) {
    setNotice(SHARE_FAILED + errorText(error, 'неизвестная ошибка'));
  }
}

export function closeScreenPicker(): void {
  closeOverlay('screenPicker');
}

// Only the answer to the latest quality change is applied.
let qualityChange = 0;

/** Applies a quality and frame rate to the user's live share; without one nothing happens. */
export async function reapplyScreenQuality(quality: ScreenQuality, fps: number): Promise<void> {
  const target = shareTarget();
  if (!target || !isOwnShareLive()) return;
  const change = ++qualityChange;
  try {
    const token = await fetchScreenToken(target);
    if (change !== qualityChange || !stillJoined(target.channelId)) return;
    const settings = { quality, fps, audio: useScreenShareStore.getState().screenAudio };
    await currentVoiceClient()?.applyScreenQuality(settings, token);
  } catch (error) {
    if (change === qualityChange) setNotice(errorText(error, QUALITY_FAILED));
  }
}

export function setScreenQualityPref(quality: ScreenQuality): Promise<void> {
  writeStorage(SCREEN_QUALITY_KEY, quality);
  useScreenShareStore.setState({ screenQuality: quality });
  return reapplyScreenQuality(quality, useScreenShareStore.getState().screenFps);
}

export function setScreenFpsPref(fps: number): Promise<void> {
  const whole = Math.round(fps);
  writeStorage(SCREEN_FPS_KEY, String(whole));
  useScreenShareStore.setState({ screenFps: whole });
  return reapplyScreenQuality(useScreenShareStore.getState().screenQuality, whole);
}

export function setScreenAudioPref(audio: boolean): void {
  writeStorage(SCREEN_AUDIO_KEY, audio ? 'true' : 'false');
  useScreenShareStore.setState({ screenAudio: audio });
}

/** The user's own screen tile's height choice, by the tile's options (0 automatic). */
const tileQualities: Readonly<Record<number, ScreenQuality>> = { 0: 'auto', 1080: '1080p', 720: '720p', 480: '480p' };

/**
 * The quality choice on the user's own screen tile; the stored quality stays. The page's own
 * capture is resized through the room client; a native share gets the height from the shell.
 */
export function setOwnScreenHeight(height: number): void {
  if (currentVoiceClient()?.hasOwnScreenShare()) {
    void reapplyScreenQuality(tileQualities[height] ?? 'auto', useScreenShareStore.getState().screenFps);
    return;
  }
  setNativeShareHeight(height);
}

/** Tests: a fresh page. */
export function resetScreenShareSessionForTests(): void {
  browserStarting = false;
  qualityChange = 0;
  useScreenShareStore.setState(initialScreenShareSession(), true);
}
