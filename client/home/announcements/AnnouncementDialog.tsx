/** One announcement over the window, until it is dismissed. */
import { Megaphone } from 'lucide-react';
import { severityClass, type ShownAnnouncement } from './announcementsState';
import { CloseButton } from '../../core/ui/IconButton';
import { Modal } from '../../core/ui/Modal';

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
