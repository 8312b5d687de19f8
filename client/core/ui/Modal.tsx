/**
 * What every dialog and overlay over the window shares: the backdrop whose click closes it, the
 * panel that keeps its clicks, the dialog role with its name, and the focus, which the panel holds
 * while it is open (focusLayer.ts). Escape is the window's key (messages/layout/globalKeys.ts): an
 * overlay does not close on it by itself.
 */
import { useRef, type CSSProperties, type FormEvent, type MouseEvent, type ReactNode } from 'react';
import { useFocusLayer } from './focusLayer';

const stop = (event: { stopPropagation: () => void }) => event.stopPropagation();

export interface ModalProps {
  /** The backdrop's class. */
  backdrop: string;
  /** The panel's element: a form submits through `onSubmit`. */
  as?: 'div' | 'section' | 'form' | 'figure';
  className?: string;
  /** The panel's accessible name. */
  label: string;
  /** A question that wants an answer is an alert dialog. */
  role?: 'dialog' | 'alertdialog';
  /** What takes the focus on opening: the first field (else the first control), or the first control. */
  first?: 'field' | 'control';
  /** A click on the backdrop; without it the backdrop keeps its clicks. */
  onClose?: () => void;
  onSubmit?: () => void;
  /** A right click on the backdrop. */
  onContextMenu?: (event: MouseEvent) => void;
  /** The panel's own place, for a panel put at a point. */
  style?: CSSProperties;
  children: ReactNode;
}

/** A panel over a backdrop. */
export function Modal({
  backdrop,
  as: Panel = 'div',
  className,
  label,
  role = 'dialog',
  first,
  onClose,
  onSubmit,
  onContextMenu,
  style,
  children,
}: ModalProps) {
  const panel = useRef<HTMLElement>(null);
  useFocusLayer(panel, { first });
  const submit =
    Panel === 'form'
      ? (event: FormEvent) => {
          event.preventDefault();
          onSubmit?.();
        }
      : undefined;
  return (
    <div className={backdrop} onClick={onClose} onContextMenu={onContextMenu}>
      <Panel
        // One ref type for the four panel elements.
        ref={panel as never}
        className={className}
        role={role}
        aria-modal="true"
        aria-label={label}
        style={style}
        onClick={stop}
        onSubmit={submit}
      >
        {children}
      </Panel>
    </div>
  );
}
