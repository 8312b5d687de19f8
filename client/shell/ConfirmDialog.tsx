import { CircleArrowDown, UserPlus, X } from 'lucide-react';

// The icons live here, in the dialog's chunk, not in the page's first load.
const ICONS = { invite: UserPlus, update: CircleArrowDown };

/** A yes-or-no question over the window; a click beside it or the close button answers no. */
export function ConfirmDialog({
  icon,
  title,
  text,
  confirm,
  onAnswer,
}: {
  icon: keyof typeof ICONS;
  title: string;
  text: string;
  confirm: string;
  onAnswer: (yes: boolean) => void;
}) {
  const Icon = ICONS[icon];
  return (
    <div className="welcome-dialog-backdrop" onClick={() => onAnswer(false)}>
      <div className="welcome-dialog" role="dialog" aria-label={title} onClick={(event) => event.stopPropagation()}>
        <div className="welcome-dialog-title">
          <Icon size={24} aria-hidden="true" />
          <h2>{title}</h2>
          <button
            type="button"
            className="icon-button"
            title="Закрыть"
            aria-label="Закрыть"
            onClick={() => onAnswer(false)}
          >
            <X size={18} />
          </button>
        </div>
        <p>{text}</p>
        <div className="welcome-panel-actions">
          <button type="button" className="ghost-button" onClick={() => onAnswer(false)}>
            Отмена
          </button>
          <button type="button" className="primary-button" autoFocus onClick={() => onAnswer(true)}>
            {confirm}
          </button>
        </div>
      </div>
    </div>
  );
}
