/**
 * Records of the voice room as the page sees them, and the identity marks of a native share.
 * Nothing here loads the room library: the page's first bundle reads these without it.
 */

/** Capture settings of the microphone and the chosen devices (absent id: the system default). */
export interface VoicePrefs {
  noiseSuppression: boolean;
  echoCancellation: boolean;
  autoGainControl: boolean;
  inputDeviceId?: string;
  outputDeviceId?: string;
}

export const defaultVoicePrefs: Readonly<VoicePrefs> = Object.freeze({
  noiseSuppression: true,
  echoCancellation: true,
  autoGainControl: true,
});

export interface VoiceParticipant {
  identity: string;
  name: string;
  isLocal: boolean;
  isSpeaking: boolean;
  micEnabled: boolean;
  isScreenSharing: boolean;
  cameraEnabled: boolean;
  /** 0..1; the local participant always 1. */
  volume: number;
}

export interface MediaTile {
  /** The person the tile belongs to: a native share's identity without its mark. */
  identity: string;
  name: string;
  track: MediaStreamTrack;
  /** The publishing participant's identity unchanged; the tile's sound control keys on it. */
  audioIdentity: string;
  paused: boolean;
}

export interface VoiceState {
  connected: boolean;
  /** The room lost its connection and the room library is getting it back. */
  reconnecting: boolean;
  participants: VoiceParticipant[];
  screenShares: MediaTile[];
  cameras: MediaTile[];
}

export function emptyVoiceState(): VoiceState {
  return { connected: false, reconnecting: false, participants: [], screenShares: [], cameras: [] };
}

/** Answer of the service's voice-token route. */
export interface VoiceToken {
  url: string;
  token: string;
}

/** Answer of the service's screen-token route, with the limits as whole numbers. */
export interface ScreenToken {
  url: string;
  token: string;
  /** Highest video height in lines that the service allows. */
  maxHeight: number;
  maxFps: number;
}

const positiveWhole = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) && value >= 1 ? Math.floor(value) : null;

/** The screen token from the service's answer; an answer without its four fields is a failure. */
export function screenTokenOf(answer: unknown): ScreenToken {
  const { url, token, max_height: maxHeight, max_fps: maxFps } = (answer ?? {}) as Record<string, unknown>;
  const height = positiveWhole(maxHeight);
  const fps = positiveWhole(maxFps);
  if (typeof url !== 'string' || url === '' || typeof token !== 'string' || token === '' || !height || !fps) {
    throw new Error('сервис не выдал доступ к демонстрации экрана');
  }
  return { url, token, maxHeight: height, maxFps: fps };
}

const SCREEN_SUFFIX = ':screen';

/** The identity of a native share's own participant: the user's id with the screen mark. */
export function isScreenIdentity(identity: string): boolean {
  return identity.endsWith(SCREEN_SUFFIX);
}

export function stripScreenSuffix(identity: string): string {
  return isScreenIdentity(identity) ? identity.slice(0, -SCREEN_SUFFIX.length) : identity;
}

export function screenIdentityOf(identity: string): string {
  return identity + SCREEN_SUFFIX;
}

export function stripScreenName(name: string): string {
  return name.replace(/\s*\(экран\)$/u, '');
}

/** The message of an error, also of a media error that is no `Error` instance. */
export function failureMessage(error: unknown): string {
  if (typeof error === 'string') return error;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : String(error);
}

/**
 * The user's or the system's refusal of a device or a capture, which is reported to nobody. Media
 * errors carry the kind in their name ("NotAllowedError"), so the name is read with the message.
 */
export function isRefusal(error: unknown): boolean {
  const name = (error as { name?: unknown } | null)?.name;
  const text = `${typeof name === 'string' ? name : ''} ${failureMessage(error)}`;
  return /cancel|denied|permission|notallowed|aborterror/i.test(text);
}
