// Interface sounds: which of the thirteen events sound, how loud, and from where.
export const soundEvents = [
  'message',
  'mention',
  'voice-join',
  'voice-leave',
  'user-join',
  'user-leave',
  'mute',
  'unmute',
  'deafen',
  'undeafen',
  'stream-start',
  'stream-stop',
  'friend-request',
] as const;

export type SoundEvent = (typeof soundEvents)[number];

export const soundLabels: Record<SoundEvent, string> = {
  message: 'Новое сообщение',
  mention: 'Упоминание меня',
  'voice-join': 'Я зашёл в голосовой канал',
  'voice-leave': 'Я вышел из голосового канала',
  'user-join': 'Кто-то зашёл в голосовой канал',
  'user-leave': 'Кто-то вышел из голосового канала',
  mute: 'Выключил микрофон',
  unmute: 'Включил микрофон',
  deafen: 'Выключил звук',
  undeafen: 'Включил звук',
  'stream-start': 'Началась демонстрация экрана',
  'stream-stop': 'Демонстрация экрана завершилась',
  'friend-request': 'Заявка в друзья',
};

export const SOUND_EVENTS_KEY = 'zorvant_sound_events';
export const SOUND_VOLUME_KEY = 'zorvant_sound_volume';
const DEFAULT_VOLUME = 0.5;

export interface SoundSettings {
  enabled: Record<SoundEvent, boolean>;
  volume: number;
}

export function isSoundEvent(value: unknown): value is SoundEvent {
  return typeof value === 'string' && (soundEvents as readonly string[]).includes(value);
}

function storage(): Storage | undefined {
  return globalThis.localStorage;
}

function readEnabled(): Record<SoundEvent, boolean> {
  const enabled = Object.fromEntries(soundEvents.map((e) => [e, true])) as Record<SoundEvent, boolean>;
  try {
    const text = storage()?.getItem(SOUND_EVENTS_KEY);
    const parsed: unknown = text ? JSON.parse(text) : null;
    // Laid over "all on" entry by entry as stored, so an older map keeps newer events on.
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) Object.assign(enabled, parsed);
  } catch {
    // Unreadable: every event stays on.
  }
  return enabled;
}

function readVolume(): number {
  const text = storage()?.getItem(SOUND_VOLUME_KEY);
  if (text === null || text === undefined || text.trim() === '') return DEFAULT_VOLUME;
  const value = Number(text);
  return Number.isFinite(value) && value >= 0 && value <= 1 ? value : DEFAULT_VOLUME;
}

let enabled = readEnabled();
let volume = readVolume();
let overrides = new Map<SoundEvent, string>();
let players = new Map<SoundEvent, { src: string; player: HTMLAudioElement }>();

/** Reads the stored settings again and forgets sources and players, as a fresh page would. */
export function resetSoundsForTests(): void {
  enabled = readEnabled();
  volume = readVolume();
  overrides = new Map();
  players = new Map();
}

export function getSoundSettings(): SoundSettings {
  return { enabled: { ...enabled }, volume };
}

function write(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // A refused write keeps the setting for this page only.
  }
}

export function setSoundEnabled(event: SoundEvent, on: boolean): void {
  enabled = { ...enabled, [event]: on };
  write(SOUND_EVENTS_KEY, JSON.stringify(enabled));
}

export function setSoundVolume(value: number): void {
  volume = Math.min(1, Math.max(0, Number.isFinite(value) ? value : DEFAULT_VOLUME));
  write(SOUND_VOLUME_KEY, String(volume));
}

/** Replaces the service's sound addresses as a whole; of two entries for one event the later wins. */
export function setSoundUrls(entries: ReadonlyArray<{ event?: unknown; url?: unknown }> | null | undefined): void {
  const next = new Map<SoundEvent, string>();
  for (const entry of entries ?? []) {
    if (entry && isSoundEvent(entry.event) && typeof entry.url === 'string') next.set(entry.event, entry.url);
  }
  overrides = next;
  players = new Map();
}

/** Where an event's sound comes from: the service's address, else the embedded file. */
export function soundSource(event: SoundEvent): string {
  return overrides.get(event) ?? `/sounds/${event}.wav`;
}

export function getSoundPlayer(event: SoundEvent): HTMLAudioElement {
  const src = soundSource(event);
  const cached = players.get(event);
  // The bootstrap may set the sources after a first play; a player for an old source is replaced.
  if (cached && cached.src === src) return cached.player;
  const player = new Audio(src);
  player.preload = 'auto';
  players.set(event, { src, player });
  return player;
}

export function playSound(event: string): void {
  if (!isSoundEvent(event) || enabled[event] !== true || volume === 0) return;
  try {
    const player = getSoundPlayer(event);
    player.volume = volume;
    player.currentTime = 0;
    const started = player.play();
    // Autoplay rules and missing files reject the start; a sound that cannot play stays silent.
    if (started && typeof started.catch === 'function') started.catch(() => undefined);
  } catch {
    // Same as a refused start.
  }
}
