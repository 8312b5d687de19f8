/** The announcements: the strip over the chat panel and the dialog that shows them one at a time. */
import { X } from 'lucide-react';
import { lazyWhile } from '../../core/ui/lazyView';
import { dismissAnnouncement, severityClass, useVisibleAnnouncements } from './announcementsState';
import { IconButton } from '../../core/ui/IconButton';
import { useOverlay } from '../../core/overlays';

/** Whether an announcement waits for its dialog: one not dismissed yet, and no what's-new card open. */
function useDialogDue(): boolean {
  const due = useVisibleAnnouncements().length > 0;
  return useOverlay('whatsNew') === undefined && due;
}

// The dialog shows once per announcement: a chunk of its own, fetched when one is due.
export const LazyAnnouncementDialog = lazyWhile(useDialogDue, () =>
  import('./AnnouncementDialog').then((m) => m.AnnouncementDialogConnected),
);

export function AnnouncementStrip() {
  const shown = useVisibleAnnouncements();
  if (shown.length === 0) return null;
  return (
    <div className="client-announcements" aria-label="Объявления Зорванта">
      {shown.map((a) => (
        <article key={a.id} className={severityClass('client-announcement', a.severity)}>
          <div>
            <strong>{a.title}</strong>
            <IconButton className="icon-button" label="Скрыть" onClick={() => dismissAnnouncement(a.id)}>
              <X size={14} />
            </IconButton>
          </div>
          <p>{a.body}</p>
        </article>
      ))}
    </div>
  );
}
