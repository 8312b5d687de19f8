/** A check box and its text in one label, so that the whole row toggles it and names it. */
import type { ReactNode } from 'react';

export interface CheckboxRowProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  /** The label's class: `checkbox-row`, a family's class beside it or instead of it, or none in a row of its own. */
  className?: string;
  children: ReactNode;
}

export function CheckboxRow({ checked, onChange, disabled, className = 'checkbox-row', children }: CheckboxRowProps) {
  return (
    <label className={className || undefined}>
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      {children}
    </label>
  );
}
