/** The shared modal dialog: the backdrop and panel of `Modal`, the title row with its close button. */
import type { ReactNode } from 'react';
import { CloseButton } from './IconButton';
import { Modal, type ModalProps } from './Modal';

/** A dialog's title row: its icon, its title and the close button. */
export function DialogTitleRow({ icon, title, onClose }: { icon: ReactNode; title: string; onClose: () => void }) {
  return (
    <div className="welcome-dialog-title">
      {icon}
      <h2>{title}</h2>
      <CloseButton onClick={onClose} />
    </div>
  );
}

export interface DialogFrameProps {
  icon: ReactNode;
  title: string;
  /** The backdrop and the close button. */
  onClose: () => void;
  onSubmit?: () => void;
  /** The panel's element; a form unless told. */
  as?: 'div' | 'form';
  /** The wide form, for dialogs that hold lists and galleries. */
  wide?: boolean;
  /** A class of the dialog's own beside `welcome-dialog`. */
  kind?: string;
  /** A question that wants an answer is an alert dialog. */
  role?: 'dialog' | 'alertdialog';
  first?: ModalProps['first'];
  children: ReactNode;
}

/** The shared modal dialog. */
export function DialogFrame({
  icon,
  title,
  onClose,
  onSubmit,
  as = 'form',
  wide,
  kind,
  role,
  first,
  children,
}: DialogFrameProps) {
  const className = ['welcome-dialog', 'panel-surface', kind, wide ? 'is-wide' : null].filter(Boolean).join(' ');
  return (
    <Modal
      backdrop="welcome-dialog-backdrop"
      as={as}
      className={className}
      label={title}
      role={role}
      first={first}
      onClose={onClose}
      onSubmit={onSubmit}
    >
      <DialogTitleRow icon={icon} title={title} onClose={onClose} />
      {children}
    </Modal>
  );
}
