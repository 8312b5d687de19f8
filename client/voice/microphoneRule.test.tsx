import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createStore, type StoreApi } from 'zustand';
import {
  captureTalkKey,
  startMicrophoneRule,
  useTalkKeyCapture,
  type MicrophoneInputs,
  type MicrophoneRule,
} from './microphoneRule';

let store: StoreApi<MicrophoneInputs>;
let mic: boolean[];
let rule: MicrophoneRule | null;

function start(inputs: Partial<MicrophoneInputs>) {
  store = createStore<MicrophoneInputs>()(() => ({
    joinedVoiceChannelId: 'v1',
    voiceInputMode: 'ptt',
    pttKey: 'KeyV',
    voiceMuted: false,
    voiceDeafened: false,
    ...inputs,
  }));
  rule = startMicrophoneRule(store, (on) => mic.push(on));
}

function key(
  type: 'keydown' | 'keyup',
  code: string,
  init: KeyboardEventInit = {},
  target: EventTarget = document.body,
) {
  const event = new KeyboardEvent(type, { code, bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  mic = [];
  rule = null;
});
afterEach(() => {
  rule?.stop();
  cleanup();
  document.body.innerHTML = '';
});

describe('push-to-talk', () => {
  it('starts with the microphone off and opens it only while the key is held', () => {
    start({});
    expect(mic).toEqual([false]);
    key('keydown', 'KeyV');
    expect(rule!.wanted()).toBe(true);
    key('keydown', 'KeyV', { repeat: true });
    key('keydown', 'KeyB');
    key('keyup', 'KeyV');
    key('keyup', 'KeyV');
    expect(mic).toEqual([false, true, false]);
    expect(rule!.wanted()).toBe(false);
  });

  it.each([
    ['the composer', () => document.createElement('textarea')],
    ['a text field', () => document.createElement('input')],
    [
      'inside an editable block',
      () => {
        const box = document.createElement('div');
        box.setAttribute('contenteditable', 'true');
        const inner = document.createElement('span');
        box.append(inner);
        return inner;
      },
    ],
  ])('ignores the key typed in %s', (_, make) => {
    start({});
    const target = make();
    document.body.append(target.closest('div') ?? target);
    key('keydown', 'KeyV', {}, target);
    expect(mic).toEqual([false]);
  });

  it('takes the key on an element that is not editable', () => {
    start({});
    const box = document.createElement('div');
    box.setAttribute('contenteditable', 'false');
    document.body.append(box);
    key('keydown', 'KeyV', {}, box);
    expect(mic).toEqual([false, true]);
  });

  it('keeps the microphone off for the whole call without a key', () => {
    start({ pttKey: '' });
    for (const code of ['KeyV', 'Space', '']) key('keydown', code);
    expect(mic).toEqual([false]);
  });

  it('starts again with the microphone off when the key changes, and only the new key works', () => {
    start({});
    key('keydown', 'KeyV');
    store.setState({ pttKey: 'F8' });
    key('keyup', 'KeyV');
    key('keydown', 'KeyV');
    key('keydown', 'F8');
    expect(mic).toEqual([false, true, false, true]);
  });

  it.each([
    ['the window loses focus', () => window.dispatchEvent(new Event('blur'))],
    [
      'the page is hidden',
      () => {
        Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
        Reflect.deleteProperty(document, 'visibilityState');
      },
    ],
  ])('lets go of a held key when %s, and its auto-repeat does not take it again', (_, leave) => {
    start({});
    leave();
    expect(mic).toEqual([false]);
    key('keydown', 'KeyV');
    leave();
    expect(mic).toEqual([false, true, false]);
    key('keydown', 'KeyV', { repeat: true });
    key('keyup', 'KeyV');
    expect(mic).toEqual([false, true, false]);
  });

  it.each([
    ['muted', { voiceMuted: true }],
    ['deafened', { voiceMuted: true, voiceDeafened: true }],
    ['deafened without the mute flag', { voiceDeafened: true }],
  ])('opens the microphone while the key is held, also while %s', (_, flags) => {
    start(flags);
    key('keydown', 'KeyV');
    expect(rule!.wanted()).toBe(true);
    key('keyup', 'KeyV');
    expect(mic).toEqual([false, true, false]);
    expect(rule!.wanted()).toBe(false);
  });

  it.each([
    ['mute', { voiceMuted: true }],
    ['deafen', { voiceMuted: true, voiceDeafened: true }],
  ])('closes at once on %s while the key is held, and the next press opens it again', (_, flags) => {
    start({});
    key('keydown', 'KeyV');
    store.setState(flags);
    expect(rule!.wanted()).toBe(false);
    store.setState({ voiceMuted: false, voiceDeafened: false });
    key('keyup', 'KeyV');
    expect(mic).toEqual([false, true, false]);
    key('keydown', 'KeyV');
    expect(mic).toEqual([false, true, false, true]);
  });

  it('stops listening when the channel is left', () => {
    start({});
    store.setState({ joinedVoiceChannelId: null });
    key('keydown', 'KeyV');
    expect(mic).toEqual([false]);
  });
});

describe('voice activity', () => {
  it('follows mute, channel and mode changes, and the talk key no longer acts', () => {
    start({ voiceInputMode: 'vad', voiceMuted: true });
    store.setState({ voiceMuted: false });
    store.setState({ joinedVoiceChannelId: 'v2' });
    key('keydown', 'KeyV');
    store.setState({ voiceInputMode: 'ptt' });
    store.setState({ voiceInputMode: 'vad' });
    expect(mic).toEqual([false, true, true, false, true]);
  });

  it('does nothing outside a channel', () => {
    start({ voiceInputMode: 'vad', joinedVoiceChannelId: null });
    store.setState({ voiceMuted: true });
    expect(mic).toEqual([]);
  });
});

describe('talk-key capture', () => {
  it('takes the very next key anywhere, text fields included, and keeps it from acting there', () => {
    start({});
    const field = document.createElement('input');
    document.body.append(field);
    const taken: (string | null)[] = [];
    captureTalkKey((code) => taken.push(code));
    const event = key('keydown', 'KeyB', {}, field);
    key('keydown', 'KeyN', {}, field);
    expect(taken).toEqual(['KeyB']);
    expect(event.defaultPrevented).toBe(true);
    // Capturing the talk key itself does not open the microphone.
    captureTalkKey((code) => taken.push(code));
    key('keydown', 'KeyV');
    expect(taken).toEqual(['KeyB', 'KeyV']);
    expect(mic).toEqual([false]);
  });

  it('ends on Escape without a key, and can be cancelled', () => {
    const taken: (string | null)[] = [];
    captureTalkKey((code) => taken.push(code));
    key('keydown', 'Escape');
    const cancel = captureTalkKey((code) => taken.push(code));
    cancel();
    key('keydown', 'KeyQ');
    expect(taken).toEqual([null]);
  });

  it('shows the capture on the button and ends it when the button goes', () => {
    const keys: string[] = [];
    function KeyButton() {
      const { capturing, start: begin } = useTalkKeyCapture((code) => keys.push(code));
      return (
        <button type="button" onClick={begin}>
          {capturing ? 'Нажмите клавишу…' : 'клавиша'}
        </button>
      );
    }
    const view = render(<KeyButton />);
    act(() => screen.getByRole('button').click());
    expect(screen.getByRole('button').textContent).toBe('Нажмите клавишу…');
    act(() => void key('keydown', 'ShiftRight'));
    expect(keys).toEqual(['ShiftRight']);
    expect(screen.getByRole('button').textContent).toBe('клавиша');

    act(() => screen.getByRole('button').click());
    view.unmount();
    key('keydown', 'KeyZ');
    expect(keys).toEqual(['ShiftRight']);
  });
});
