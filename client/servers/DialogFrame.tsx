/** The frame the server dialogs share: backdrop, panel, title row with its close button. */
import type { FormEvent, ReactNode } from 'react';
import { X } from 'lucide-react';

export interface DialogFrameProps {
  icon: ReactNode;
  title: string;
  /** The backdrop and the close button. */
  onClose: () => void;
  onSubmit?: () => void;
  children: ReactNode;
}

export function DialogFrame({ icon, title, onClose, onSubmit, children }: DialogFrameProps) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit?.();
  };
  return (
    <div className="welcome-dialog-backdrop" onClick={onClose}>
      <form
        className="welcome-dialog"
        role="dialog"
        aria-label={title}
        onClick={(event) => event.stopPropagation()}
        onSubmit={submit}
      >
        <div className="welcome-dialog-title">
          {icon}
          <h2>{title}</h2>
          <button type="button" className="icon-button" title="Закрыть" aria-label="Закрыть" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        {children}
      </form>
    </div>
  );
}
