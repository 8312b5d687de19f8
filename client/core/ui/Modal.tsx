/**
 * What every dialog and overlay over the window shares: the backdrop whose click closes it and the
 * panel that keeps its clicks. Escape is the window's key (messages/layout/globalKeys.ts): an overlay
 * does not close on it by itself.
 */
import type { CSSProperties, FormEvent, MouseEvent, ReactNode } from 'react';

const stop = (event: { stopPropagation: () => void }) => event.stopPropagation();

export interface ModalProps {
  /** The backdrop's class. */
  backdrop: string;
  /** The panel's element: a form submits through `onSubmit`. */
  as?: 'div' | 'section' | 'form' | 'figure';
  className?: string;
  /** The panel's accessible name, and whether it has the dialog role. */
  label?: string;
  dialog?: boolean;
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
  dialog,
  onClose,
  onSubmit,
  onContextMenu,
  style,
  children,
}: ModalProps) {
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
        className={className}
        role={dialog ? 'dialog' : undefined}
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
