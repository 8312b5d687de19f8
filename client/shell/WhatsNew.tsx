/** The what's-new card: the notes as a list of items, or as one paragraph when there is only one. */
// Icons by their own modules: the what's-new page then reaches these two alone, not the whole set.
import Sparkles from 'lucide-react/icons/sparkles';
import X from 'lucide-react/icons/x';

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
  const card = (
    <section className="whats-new" onClick={(event) => event.stopPropagation()}>
      <button type="button" className="profile-dialog-close" title="Закрыть" aria-label="Закрыть" onClick={onClose}>
        <X size={18} />
      </button>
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
    </section>
  );
  if (standalone) return <div className="whats-new-standalone">{card}</div>;
  return (
    <div className="gallery-backdrop" onClick={onClose}>
      {card}
    </div>
  );
}
