/** One announcement over the window, until it is dismissed. */
import { Megaphone, X } from 'lucide-react';
import { severityClass, type ShownAnnouncement } from './announcementsState';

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
