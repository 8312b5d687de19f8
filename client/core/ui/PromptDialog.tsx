import { useState, type ReactNode } from 'react';
import { Pencil } from 'lucide-react';
import { errorText } from '../api';
import { DialogFrame } from './DialogFrame';

export interface PromptDialogProps {
  icon?: ReactNode;
  title: string;
  label: string;
  initialValue?: string;
  placeholder?: string;
  multiline?: boolean;
  type?: string;
  maxLength?: number;
  submitLabel?: string;
  hint?: string;
  allowEmpty?: boolean;
  isValid?: (value: string) => boolean;
  onClose: () => void;
  onSubmit: (value: string) => Promise<void>;
}

export function PromptDialog({
  icon,
  title,
  label,
  initialValue = '',
  placeholder,
  multiline = false,
  type = 'text',
  maxLength,
  submitLabel = 'Сохранить',
  hint,
  allowEmpty = false,
  isValid,
  onClose,
  onSubmit,
}: PromptDialogProps) {
  const [text, setText] = useState(initialValue);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const value = text.trim();
  const canSubmit = (value !== '' || allowEmpty) && (!isValid || isValid(value));

  const submit = async () => {
    if (!canSubmit || busy) return;
    setError(null);
    setBusy(true);
    try {
      await onSubmit(value);
      onClose();
    } catch (failure) {
      setError(errorText(failure, 'Не удалось сохранить'));
      setBusy(false);
    }
  };

  const fieldProps = {
    value: text,
    autoFocus: true,
    maxLength,
    placeholder,
    onChange: (event: { target: { value: string } }) => setText(event.target.value),
  };

  return (
    <DialogFrame icon={icon ?? <Pencil size={24} />} title={title} onClose={onClose} onSubmit={() => void submit()}>
      <label>
        {label}
        {multiline ? <textarea {...fieldProps} /> : <input type={type} {...fieldProps} />}
      </label>
      {hint && <p className="hint">{hint}</p>}
      {error !== null && <div className="notice is-error">{error}</div>}
      <button type="submit" className="primary-button" disabled={!canSubmit || busy}>
        {busy ? 'Сохранение...' : submitLabel}
      </button>
    </DialogFrame>
  );
}
