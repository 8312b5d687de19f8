/** When the onboarding screen stands in for the main window, and the flag that skips it for good. */
import { declareStore } from '../../core/declareStore';
import { readStorage, writeStorage } from '../../core/storage';
import { useAppStore, type AppFields } from '../../core/store';

export const ONBOARDING_SKIPPED_KEY = 'zorvant_onboarding_skipped';

/** "1" once the user went home from the onboarding screen; any other value is not skipped. */
export const readOnboardingSkipped = () => readStorage(ONBOARDING_SKIPPED_KEY) === '1';

/** Read once at start; never cleared, not even by signing out. */
export const useOnboardingStore = declareStore<{ skipped: boolean }>('onboarding', { signOut: 'kept' })(() => ({
  skipped: readOnboardingSkipped(),
}));

/** A loaded user without servers, outside the home zone, who has never skipped it. */
export function showsOnboarding(state: Pick<AppFields, 'user' | 'servers' | 'activeZone'>, skipped: boolean): boolean {
  return state.user !== null && state.servers.length === 0 && state.activeZone !== 'home' && !skipped;
}

/** Going home from the onboarding screen: remembered from now on, in memory and stored. */
export function enterHomeFromOnboarding(): void {
  useOnboardingStore.setState({ skipped: true });
  writeStorage(ONBOARDING_SKIPPED_KEY, '1');
  useAppStore.getState().setActiveZone('home');
}
