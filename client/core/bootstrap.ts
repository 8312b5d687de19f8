/** The service's client bootstrap, fetched once per page load with or without a session. */
import { declareStore } from './declareStore';
import { api } from './api';
import { setSoundUrls } from './sounds';
import { writeStorage } from './storage';
import type { Announcement } from './records';

export const FEATURE_FLAGS_KEY = 'zorvant_client_feature_flags';

interface BootstrapState {
  announcements: Announcement[];
}

export const useBootstrapStore = declareStore<BootstrapState>('bootstrap', { signOut: 'kept' })(() => ({
  announcements: [],
}));

let started: Promise<void> | null = null;

export function runClientBootstrap(): Promise<void> {
  started ??= (async () => {
    try {
      const info = await api.clientBootstrap();
      // An answer without a list counts as one without announcements.
      useBootstrapStore.setState({ announcements: Array.isArray(info?.announcements) ? info.announcements : [] });
      writeStorage(FEATURE_FLAGS_KEY, JSON.stringify(info?.feature_flags ?? null));
      setSoundUrls(Array.isArray(info?.sounds) ? info.sounds : []);
    } catch {
      // no announcements; the embedded sounds play
    }
  })();
  return started;
}

/** Lets a test start a fresh page load. */
export function resetClientBootstrap(): void {
  started = null;
  useBootstrapStore.setState({ announcements: [] });
}
