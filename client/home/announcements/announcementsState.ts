/** The service's announcements and the ids this client has dismissed, kept for good. */
import { declareStore } from '../../core/declareStore';
import { useMemo } from 'react';
import { useBootstrapStore } from '../../core/bootstrap';
import { loadStringList, writeStorage } from '../../core/storage';
import type { Announcement } from '../../core/records';

export const DISMISSED_ANNOUNCEMENTS_KEY = 'zorvant_dismissed_announcements';

/** The class of a strip entry or the dialog: its base and its severity's modifier. */
export const severityClass = (base: string, severity: string) => `${base} is-${severity}`;

/** An announcement as shown: its texts, with anything missing read as empty. */
export interface ShownAnnouncement {
  id: string;
  title: string;
  body: string;
  severity: string;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** The stored ids, cleaned of anything that is not a text, and written back in that form. */
export function readDismissedAnnouncements(): string[] {
  const ids = loadStringList(DISMISSED_ANNOUNCEMENTS_KEY);
  writeStorage(DISMISSED_ANNOUNCEMENTS_KEY, JSON.stringify(ids));
  return ids;
}

/** Dismissals are per client, not per account: signing out keeps them. */
export const useAnnouncementsStore = declareStore<{ dismissed: string[] }>('announcements', { signOut: 'kept' })(
  () => ({
    dismissed: readDismissedAnnouncements(),
  }),
);

/** The announcements not dismissed yet, in the service's order. */
export function visibleAnnouncements(list: readonly Announcement[], dismissed: readonly string[]): ShownAnnouncement[] {
  const gone = new Set(dismissed);
  return list
    .filter((a) => typeof a.id === 'string' && !gone.has(a.id))
    .map((a) => ({ id: a.id, title: text(a.title), body: text(a.body), severity: text(a.severity) }));
}

export function dismissAnnouncement(id: string): void {
  const { dismissed } = useAnnouncementsStore.getState();
  if (dismissed.includes(id)) return;
  const next = [...dismissed, id];
  writeStorage(DISMISSED_ANNOUNCEMENTS_KEY, JSON.stringify(next));
  useAnnouncementsStore.setState({ dismissed: next });
}

export function useVisibleAnnouncements(): ShownAnnouncement[] {
  const list = useBootstrapStore((s) => s.announcements);
  const dismissed = useAnnouncementsStore((s) => s.dismissed);
  return useMemo(() => visibleAnnouncements(list, dismissed), [list, dismissed]);
}
