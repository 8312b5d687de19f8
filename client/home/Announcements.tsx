/** The announcements: the strip over the chat panel and the dialog that shows them one at a time. */
import { Megaphone, X } from 'lucide-react';
import { useShellStore } from '../shell/shellStore';
import { dismissAnnouncement, useVisibleAnnouncements, type ShownAnnouncement } from './announcements';

const severityClass = (base: string, severity: string) => `${base} is-${severity}`;

export function AnnouncementStrip() {
  const shown = useVisibleAnnouncements();
  if (shown.length === 0) return null;
  return (
    <div className="client-announcements" aria-label="Объявления Зорванта">
      {shown.map((a) => (
        <article key={a.id} className={severityClass('client-announcement', a.severity)}>
          <div>
            <strong>{a.title}</strong>
            <button
              type="button"
              className="icon-button"
              title="Скрыть"
              aria-label="Скрыть"
              onClick={() => dismissAnnouncement(a.id)}
            >
              <X size={14} />
            </button>
          </div>
          <p>{a.body}</p>
        </article>
      ))}
    </div>
  );
}

export interface AnnouncementDialogProps {
  announcement: ShownAnnouncement;
  onDismiss: () => void;
}

export function AnnouncementDialog({ announcement, onDismiss }: AnnouncementDialogProps) {
  return (
    <div className="gallery-backdrop" onClick={onDismiss}>
      <section
        className={severityClass('whats-new announcement-dialog', announcement.severity)}
        role="dialog"
        aria-label={announcement.title}
        onClick={(event) => event.stopPropagation()}
      >
        <button type="button" className="profile-dialog-close" title="Закрыть" aria-label="Закрыть" onClick={onDismiss}>
          <X size={18} />
        </button>
        <header className="whats-new-head">
          <Megaphone size={26} />
          <h2>{announcement.title}</h2>
          <p>Объявление Зорванта</p>
        </header>
        <p className="whats-new-text">{announcement.body}</p>
        <button type="button" className="primary-button" onClick={onDismiss}>
          Понятно
        </button>
      </section>
    </div>
  );
}

/** The first announcement not dismissed yet, while no what's-new card is open in the page. */
export function AnnouncementDialogHost() {
  const shown = useVisibleAnnouncements();
  const whatsNewOpen = useShellStore((s) => s.whatsNewCard !== null);
  const first = shown[0];
  if (whatsNewOpen || !first) return null;
  return <AnnouncementDialog key={first.id} announcement={first} onDismiss={() => dismissAnnouncement(first.id)} />;
}
