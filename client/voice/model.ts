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
  participants: VoiceParticipant[];
  screenShares: MediaTile[];
  cameras: MediaTile[];
}

export function emptyVoiceState(): VoiceState {
  return { connected: false, participants: [], screenShares: [], cameras: [] };
}

/** Answer of the service's voice-token route. */
export interface VoiceToken {
  url: string;
  token: string;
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

/** The user's or the system's refusal of a device or a capture: reported to nobody. */
export function isRefusal(message: string): boolean {
  return /cancel|denied|permission|notallowed|aborterror/i.test(message);
}
