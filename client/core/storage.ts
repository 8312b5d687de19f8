/** Reading stored preferences back: anything absent, malformed or out of range gives the default. */
import type { NotificationMode, PresenceStatus } from './records';

export function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

// A refused write (quota, private mode) must not break the action that wanted to remember something.
export function writeStorage(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    /* nothing to do: the value lives on in memory */
  }
}

export function removeStorage(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    /* see writeStorage */
  }
}

/** The JSON value stored under the key; undefined when absent or not JSON. */
export function readStoredJson(key: string): unknown {
  const text = readStorage(key);
  if (!text) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function loadStringList(key: string): string[] {
  const value = readStoredJson(key);
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
}

export function loadClampedNumber(key: string, fallback: number, min: number, max: number): number {
  const text = readStorage(key);
  if (text === null || text.trim() === '') return fallback;
  const value = Number(text.trim());
  if (!Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, value));
}

const NOTIFICATION_MODES: readonly string[] = ['all', 'mentions', 'none'];

export function isNotificationMode(value: unknown): value is NotificationMode {
  return typeof value === 'string' && NOTIFICATION_MODES.includes(value);
}

export function loadNotificationMode(key: string, fallback: NotificationMode): NotificationMode {
  const text = readStorage(key);
  return isNotificationMode(text) ? text : fallback;
}

function plainObject(value: unknown): Record<string, unknown> {
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

export function loadNotificationOverrides(key: string): Record<string, NotificationMode> {
  const result: Record<string, NotificationMode> = {};
  for (const [id, mode] of Object.entries(plainObject(readStoredJson(key)))) {
    if (isNotificationMode(mode)) result[id] = mode;
  }
  return result;
}

export function loadMutes(key: string, now: number = Date.now()): Record<string, number> {
  const result: Record<string, number> = {};
  for (const [id, until] of Object.entries(plainObject(readStoredJson(key)))) {
    if (typeof until === 'number' && (until === 0 || until > now)) result[id] = until;
  }
  return result;
}

const PRESENCE_STATUSES: readonly string[] = ['online', 'idle', 'dnd', 'offline'];

export function isPresenceStatus(value: unknown): value is PresenceStatus {
  return typeof value === 'string' && PRESENCE_STATUSES.includes(value);
}
