/** The announcements: the strip over the chat panel and the dialog that shows them one at a time. */
import { X } from 'lucide-react';
import { lazyView } from '../../core/ui/lazyView';
import { dismissAnnouncement, severityClass, useVisibleAnnouncements } from './announcementsState';
import { IconButton } from '../../core/ui/IconButton';
import { useOverlay } from '../../core/overlays';

// The dialog shows once per announcement: a chunk of its own.
const AnnouncementDialog = lazyView(() => import('./AnnouncementDialog').then((m) => m.AnnouncementDialog));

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

/** The first announcement not dismissed yet, while no what's-new card is open in the page. */
export function AnnouncementDialogConnected() {
  const shown = useVisibleAnnouncements();
  const whatsNewOpen = useOverlay('whatsNew') !== undefined;
  const first = shown[0];
  if (whatsNewOpen || !first) return null;
  return <AnnouncementDialog key={first.id} announcement={first} onDismiss={() => dismissAnnouncement(first.id)} />;
}
