import { CircleArrowDown, UserPlus } from 'lucide-react';
import { DialogFrame } from '../core/ui/DialogFrame';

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
  const no = () => onAnswer(false);
  return (
    <DialogFrame as="div" role="alertdialog" icon={<Icon size={24} aria-hidden="true" />} title={title} onClose={no}>
      <p>{text}</p>
      <div className="welcome-panel-actions">
        <button type="button" className="ghost-button" onClick={no}>
          Отмена
        </button>
        <button type="button" className="primary-button" autoFocus onClick={() => onAnswer(true)}>
          {confirm}
        </button>
      </div>
    </DialogFrame>
  );
}
