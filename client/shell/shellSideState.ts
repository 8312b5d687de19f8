/** The root view's state of the shell side: version and update; the kinds of what's new and of the two questions. */
import { declareStore } from '../core/declareStore';
import { keepOverSignOut } from '../core/overlays';

export interface WhatsNewContent {
  version: string;
  notes: string;
}

interface ShellState {
  /** The running version, empty until the shell has told it (always empty in a browser). */
  clientVersion: string;
  /** The version that the latest successful probe found, or none. */
  availableUpdateVersion: string | null;
  /** True while an install runs: the pill and the settings button are disabled. */
  updaterBusy: boolean;
}

declare module '../core/overlays' {
  interface OverlayKinds {
    /** The in-app what's-new card. */
    whatsNew: WhatsNewContent;
    /** A deep-link invite waiting for the user's yes or no. */
    inviteQuestion: string;
    /** The install waiting for the user's yes while a call runs. */
    installQuestion: true;
  }
}

// Neither the card nor the install is the account's.
keepOverSignOut('whatsNew', 'installQuestion');

export const useShellStore = declareStore<ShellState>('shell', { signOut: 'kept' })(() => ({
  clientVersion: '',
  availableUpdateVersion: null,
  updaterBusy: false,
}));

/** "Зорвант 0.2.56", or "Зорвант —" while the version is unknown. */
export function clientVersionLabel(version: string): string {
  return `Зорвант ${version === '' ? '—' : version}`;
}
