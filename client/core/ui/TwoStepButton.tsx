import { useState } from 'react';

export interface TwoStepButtonProps {
  /** The quiet first-step text, e.g. "Удалить канал". */
  label: string;
  /** The armed question; it begins with "Точно", e.g. "Точно удалить?". */
  confirmLabel: string;
  onConfirm: () => void;
  disabled?: boolean;
}

/** A destructive action that needs a second click; the armed state lasts until it acts or unmounts. */
export function TwoStepButton({ label, confirmLabel, onConfirm, disabled }: TwoStepButtonProps) {
  const [armed, setArmed] = useState(false);
  return armed ? (
    <button type="button" className="danger-button" disabled={disabled} onClick={onConfirm}>
      {confirmLabel}
    </button>
  ) : (
    <button type="button" className="ghost-danger" disabled={disabled} onClick={() => setArmed(true)}>
      {label}
    </button>
  );
}
