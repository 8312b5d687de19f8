/**
 * When the microphone is on in a voice channel: in voice-activity mode whenever the user is not
 * muted; in push-to-talk mode only while the talk key is held, whatever the mute and deafen flags
 * say (muting or deafening only closes it at once, a new press opens it again). A held key is let
 * go when the window loses focus or the page is hidden, since its key-up would never reach the page.
 */
import { useEffect, useRef, useState } from 'react';
import type { StoreApi } from 'zustand';

export type VoiceInputMode = 'vad' | 'ptt';

export interface MicrophoneInputs {
  joinedVoiceChannelId: string | null;
  voiceInputMode: VoiceInputMode;
  pttKey: string;
  voiceMuted: boolean;
  voiceDeafened: boolean;
}

export interface MicrophoneRule {
  /** Whether the microphone should be on at this moment. */
  wanted(): boolean;
  stop(): void;
}

const TEXT_ENTRY = "input, textarea, [contenteditable='true']";

/** A key typed into a text field is text, not a talk key. */
export function isTextEntryTarget(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(TEXT_ENTRY) !== null;
}

export function startMicrophoneRule(store: StoreApi<MicrophoneInputs>, setMic: (on: boolean) => void): MicrophoneRule {
  let held = false;
  let unlisten: (() => void) | null = null;

  const release = () => {
    if (!held) return;
    held = false;
    setMic(false);
  };
  const stopListening = () => {
    unlisten?.();
    unlisten = null;
    held = false;
  };
  const listen = (key: string) => {
    const down = (event: KeyboardEvent) => {
      if (event.code !== key || held || event.repeat || isTextEntryTarget(event.target)) return;
      held = true;
      setMic(true);
    };
    const up = (event: KeyboardEvent) => {
      if (event.code === key) release();
    };
    const hidden = () => {
      if (document.visibilityState === 'hidden') release();
    };
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    window.addEventListener('blur', release);
    document.addEventListener('visibilitychange', hidden);
    unlisten = () => {
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
      window.removeEventListener('blur', release);
      document.removeEventListener('visibilitychange', hidden);
    };
  };

  const apply = (next: MicrophoneInputs, prev: MicrophoneInputs | null) => {
    const joinedChanged = prev === null || next.joinedVoiceChannelId !== prev.joinedVoiceChannelId;
    const modeChanged = prev === null || next.voiceInputMode !== prev.voiceInputMode;
    if (next.joinedVoiceChannelId === null) {
      stopListening();
      return;
    }
    if (next.voiceInputMode === 'vad') {
      if (joinedChanged || modeChanged) stopListening();
      if (joinedChanged || modeChanged || next.voiceMuted !== prev?.voiceMuted) setMic(!next.voiceMuted);
      return;
    }
    if (joinedChanged || modeChanged || next.pttKey !== prev?.pttKey) {
      stopListening();
      setMic(false);
      if (next.pttKey) listen(next.pttKey);
    } else if ((next.voiceMuted && !prev?.voiceMuted) || (next.voiceDeafened && !prev?.voiceDeafened)) {
      held = false;
      setMic(false);
    }
  };

  apply(store.getState(), null);
  const unsubscribe = store.subscribe((next, prev) => {
    const fields: (keyof MicrophoneInputs)[] = [
      'joinedVoiceChannelId',
      'voiceInputMode',
      'pttKey',
      'voiceMuted',
      'voiceDeafened',
    ];
    if (fields.some((f) => next[f] !== prev[f])) apply(next, prev);
  });

  return {
    wanted() {
      const s = store.getState();
      if (s.joinedVoiceChannelId === null) return false;
      return s.voiceInputMode === 'vad' ? !s.voiceMuted && !s.voiceDeafened : held;
    },
    stop() {
      unsubscribe();
      stopListening();
    },
  };
}

/**
 * Takes the very next key pressed anywhere in the page, text fields included, and keeps it from
 * acting there. Escape ends the capture without a key (null). The returned function cancels.
 */
export function captureTalkKey(onKey: (code: string | null) => void): () => void {
  const take = (event: KeyboardEvent) => {
    event.preventDefault();
    event.stopPropagation();
    window.removeEventListener('keydown', take, true);
    onKey(event.code === 'Escape' ? null : event.code);
  };
  window.addEventListener('keydown', take, true);
  return () => window.removeEventListener('keydown', take, true);
}

/** A key button's capture state; a capture under way ends when the button goes. */
export function useTalkKeyCapture(setKey: (code: string) => void): { capturing: boolean; start: () => void } {
  const [capturing, setCapturing] = useState(false);
  const cancel = useRef<(() => void) | null>(null);
  useEffect(() => () => cancel.current?.(), []);
  const start = () => {
    cancel.current?.();
    setCapturing(true);
    cancel.current = captureTalkKey((code) => {
      cancel.current = null;
      setCapturing(false);
      if (code !== null) setKey(code);
    });
  };
  return { capturing, start };
}

const KEY_NAMES: Readonly<Record<string, string>> = {
  ControlLeft: 'Ctrl',
  ControlRight: 'Ctrl',
  ShiftLeft: 'Shift',
  ShiftRight: 'Shift',
  AltLeft: 'Alt',
  AltRight: 'Alt',
  Space: 'Пробел',
};

/** How a talk key's `code` reads on its button. */
export function pttKeyLabel(code: string): string {
  if (!code) return 'Назначить';
  return KEY_NAMES[code] ?? code.replace(/^Key/, '').replace(/^Digit/, '');
}
