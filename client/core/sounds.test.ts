import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  getSoundSettings,
  playSound,
  resetSoundsForTests,
  setSoundEnabled,
  setSoundUrls,
  setSoundVolume,
  soundEvents,
  SOUND_EVENTS_KEY,
  SOUND_VOLUME_KEY,
} from './sounds';

class FakeAudio {
  static created: FakeAudio[] = [];
  volume = 1;
  currentTime = 0;
  preload = '';
  plays = 0;
  constructor(readonly src: string) {
    FakeAudio.created.push(this);
  }
  play() {
    this.plays += 1;
    return Promise.reject(new Error('NotAllowedError'));
  }
}

const playersFor = (src: string) => FakeAudio.created.filter((a) => a.src === src);

beforeEach(() => {
  FakeAudio.created = [];
  vi.stubGlobal('Audio', FakeAudio);
});
afterEach(() => vi.unstubAllGlobals());

function load(stored: Record<string, string> = {}) {
  for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
  resetSoundsForTests();
}

describe('stored sound settings', () => {
  it.each([
    ['nothing stored', {}, 0.5],
    ['1.5', { [SOUND_VOLUME_KEY]: '1.5' }, 0.5],
    ['-1', { [SOUND_VOLUME_KEY]: '-1' }, 0.5],
    ['a non-number', { [SOUND_VOLUME_KEY]: 'loud' }, 0.5],
    ['0', { [SOUND_VOLUME_KEY]: '0' }, 0],
    ['0.37', { [SOUND_VOLUME_KEY]: '0.37' }, 0.37],
  ])('volume with %s reads as %d', (_name, stored, volume) => {
    load(stored);
    expect(getSoundSettings().volume).toBe(volume);
  });

  it('lays a stored map over all on, and an unreadable one leaves all on', () => {
    load({ [SOUND_EVENTS_KEY]: JSON.stringify({ message: false }) });
    const { enabled } = getSoundSettings();
    expect(soundEvents.filter((e) => !enabled[e])).toEqual(['message']);
    localStorage.setItem(SOUND_EVENTS_KEY, '{bad');
    resetSoundsForTests();
    expect(Object.values(getSoundSettings().enabled).every(Boolean)).toBe(true);
  });

  it('writes through: the whole map, the clamped volume as text', () => {
    load();
    setSoundEnabled('mute', false);
    expect(JSON.parse(localStorage.getItem(SOUND_EVENTS_KEY)!)).toMatchObject({ mute: false, message: true });
    setSoundVolume(0.37);
    expect(localStorage.getItem(SOUND_VOLUME_KEY)).toBe('0.37');
    setSoundVolume(7);
    expect(localStorage.getItem(SOUND_VOLUME_KEY)).toBe('1');
    setSoundVolume(0);
    expect(localStorage.getItem(SOUND_VOLUME_KEY)).toBe('0');
  });

  it('hands out a copy of the enabled map', () => {
    load();
    getSoundSettings().enabled.message = false;
    expect(getSoundSettings().enabled.message).toBe(true);
  });
});

describe('playSound', () => {
  it('plays the embedded file at half volume from the start, one player per event', () => {
    load();
    playSound('message');
    const [player] = playersFor('/sounds/message.wav');
    player.currentTime = 0.3;
    playSound('message');
    playSound('mention');
    expect(playersFor('/sounds/message.wav')).toHaveLength(1);
    expect(player).toMatchObject({ plays: 2, currentTime: 0, volume: 0.5, preload: 'auto' });
    expect(playersFor('/sounds/mention.wav')[0].plays).toBe(1);
  });

  it.each([
    ['an unknown event', () => load(), 'beep'],
    ['a disabled event', () => (load(), setSoundEnabled('message', false)), 'message'],
    ['volume 0', () => load({ [SOUND_VOLUME_KEY]: '0' }), 'message'],
  ])('is silent for %s', (_name, arrange, event) => {
    arrange();
    playSound(event);
    expect(FakeAudio.created.every((a) => a.plays === 0)).toBe(true);
  });

  it('survives a player that throws', () => {
    load();
    vi.stubGlobal(
      'Audio',
      class {
        constructor() {
          throw new Error('no audio');
        }
      },
    );
    expect(() => playSound('message')).not.toThrow();
  });

  it('takes overrides for known events only and makes new players from them', () => {
    load();
    playSound('mention');
    setSoundUrls([
      { event: 'mention', url: 'https://cdn.example/first.wav' },
      { event: 'bogus', url: 'https://cdn.example/b.wav' },
      { event: 'mention', url: 'https://cdn.example/m.wav' },
    ]);
    playSound('mention');
    playSound('message');
    expect(FakeAudio.created.map((a) => a.src)).toEqual([
      '/sounds/mention.wav',
      'https://cdn.example/m.wav',
      '/sounds/message.wav',
    ]);
    setSoundUrls(undefined);
    playSound('mention');
    expect(FakeAudio.created.at(-1)!.src).toBe('/sounds/mention.wav');
  });
});

describe('sources set by the bootstrap', () => {
  it('replaces a player made before the overrides arrived', () => {
    load();
    playSound('mention');
    setSoundUrls([{ event: 'mention', url: 'https://cdn.example/m.wav' }]);
    playSound('mention');
    expect(FakeAudio.created.map((a) => a.src)).toEqual(['/sounds/mention.wav', 'https://cdn.example/m.wav']);
  });
});
