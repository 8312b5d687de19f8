/** Addresses that the service's bootstrap names for some interface sounds. */
import type { SoundOverride } from './types';

let overrides: SoundOverride[] = [];

export function setSoundOverrides(list: SoundOverride[]): void {
  overrides = list.filter((item) => item && typeof item.event === 'string' && typeof item.url === 'string');
}

/** The address the service names for an event, if any; the player falls back to `/sounds/`. */
export function soundOverrideFor(event: string): string | undefined {
  return overrides.find((item) => item.event === event)?.url;
}
