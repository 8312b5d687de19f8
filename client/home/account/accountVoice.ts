/**
 * What the account bar needs of voice, registered by the voice feature: mute and deafen with their
 * toggles, and whether the user's own screen share or camera is live. Until voice registers, the
 * two flags are kept here, and nothing is shared or shown.
 */
import { createStore } from 'zustand/vanilla';

export interface AccountVoiceView {
  muted: boolean;
  deafened: boolean;
  /** Identities of the live screen-share tiles and camera tiles. */
  screenIdentities: readonly string[];
  cameraIdentities: readonly string[];
}

export interface AccountVoiceLink {
  /** A store whose state is the view above, kept up to date by voice; the bar reads plain values of it. */
  view: { getState(): AccountVoiceView; subscribe(listener: () => void): () => void };
  toggleMute(muted: boolean): void;
  toggleDeafen(deafened: boolean): void;
}

const none: readonly string[] = [];

function localLink(): AccountVoiceLink {
  const view = createStore<AccountVoiceView>()(() => ({
    muted: false,
    deafened: false,
    screenIdentities: none,
    cameraIdentities: none,
  }));
  return {
    view,
    toggleMute: (muted) => view.setState({ muted }),
    // Deafening mutes the microphone too; hearing again leaves it muted.
    toggleDeafen: (deafened) => view.setState(deafened ? { deafened, muted: true } : { deafened }),
  };
}

let link: AccountVoiceLink = localLink();
const listeners = new Set<() => void>();

/** Voice registers once at module level; returns the function that takes the registration back. */
export function registerAccountVoice(next: AccountVoiceLink): () => void {
  const before = link;
  link = next;
  listeners.forEach((l) => l());
  return () => {
    if (link !== next) return;
    link = before;
    listeners.forEach((l) => l());
  };
}

export function accountVoice(): AccountVoiceLink {
  return link;
}

/** For views: re-render when the registration changes. */
export function subscribeAccountVoice(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function resetAccountVoiceForTests(): void {
  link = localLink();
}
