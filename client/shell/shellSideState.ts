/** The root view's state of the shell side: version, update, what's new and the invite asking to be joined. */
import { create } from 'zustand';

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
  /** The in-app what's-new card, while it shows. */
  whatsNewCard: WhatsNewContent | null;
  /** A deep-link invite waiting for the user's yes or no. */
  pendingInvite: string | null;
  /** The install waiting for the user's yes while a call runs. */
  pendingInstall: boolean;
}

export const useShellStore = create<ShellState>()(() => ({
  clientVersion: '',
  availableUpdateVersion: null,
  updaterBusy: false,
  whatsNewCard: null,
  pendingInvite: null,
  pendingInstall: false,
}));

/** "Зорвант 0.2.56", or "Зорвант —" while the version is unknown. */
export function clientVersionLabel(version: string): string {
  return `Зорвант ${version === '' ? '—' : version}`;
}
