/** One announcement over the window, until it is dismissed. */
import { Megaphone } from 'lucide-react';
import {
  dismissAnnouncement,
  severityClass,
  useVisibleAnnouncements,
  type ShownAnnouncement,
} from './announcementsState';
import { CloseButton } from '../../core/ui/IconButton';
import { Modal } from '../../core/ui/Modal';
import { useOverlay } from '../../core/overlays';

export interface AnnouncementDialogProps {
  announcement: ShownAnnouncement;
  onDismiss: () => void;
}

export function AnnouncementDialog({ announcement, onDismiss }: AnnouncementDialogProps) {
  return (
    <Modal
      backdrop="gallery-backdrop"
      as="section"
      className={severityClass('whats-new announcement-dialog panel-surface', announcement.severity)}
      label={announcement.title}
      onClose={onDismiss}
    >
      <CloseButton className="profile-dialog-close" onClick={onDismiss} />
      <header className="whats-new-head">
        <Megaphone size={26} />
        <h2>{announcement.title}</h2>
        <p>Объявление Зорванта</p>
      </header>
      <p className="whats-new-text">{announcement.body}</p>
      <button type="button" className="primary-button" onClick={onDismiss}>
        Понятно
      </button>
    </Modal>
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
