/** The what's-new card: the notes as a list of items, or as one paragraph when there is only one. */
// Icons by their own modules: the what's-new page then reaches these alone, not the whole set.
import Sparkles from 'lucide-react/icons/sparkles';
import { Modal } from '../core/ui/Modal';
import { CloseButton } from '../core/ui/IconButton';

/** The notes' items: split at ";", trimmed, the empty ones dropped. */
export function splitNotes(notes: string): string[] {
  return notes
    .split(';')
    .map((item) => item.trim())
    .filter((item) => item !== '');
}

export interface WhatsNewProps {
  version: string;
  notes: string;
  onClose: () => void;
  /** The page of the window of its own: fills it, no backdrop. */
  standalone?: boolean;
}

export function WhatsNew({ version, notes, onClose, standalone = false }: WhatsNewProps) {
  const items = splitNotes(notes);
  return (
    <Modal
      backdrop={standalone ? 'whats-new-standalone' : 'gallery-backdrop'}
      as="section"
      className="whats-new panel-surface"
      label="Что нового"
      onClose={standalone ? undefined : onClose}
    >
      <CloseButton className="profile-dialog-close" onClick={onClose} />
      <header className="whats-new-head">
        <Sparkles size={26} />
        <h2>Что нового</h2>
        <p>Версия {version}</p>
      </header>
      {items.length > 1 ? (
        <ul className="whats-new-list">
          {items.map((item, index) => (
            <li key={index}>{item}</li>
          ))}
        </ul>
      ) : (
        <p className="whats-new-text">{notes}</p>
      )}
      <button type="button" className="primary-button" onClick={onClose}>
        Понятно
      </button>
    </Modal>
  );
}
