/** A drop-down of fixed choices: the value is sent, the label is shown; with a caption, inside its label. */
import type { ReactNode } from 'react';

export interface SelectChoice<T extends string | number> {
  value: T;
  label: string;
}

export interface LabelledSelectProps<T extends string | number> {
  value: T;
  options: ReadonlyArray<SelectChoice<T>>;
  onChange: (value: T) => void;
  /** The caption before the drop-down; without it the drop-down stands alone. */
  caption?: ReactNode;
  /** The label element's class and tooltip. */
  className?: string;
  title?: string;
  /** The drop-down's accessible name, where the caption does not give it. */
  label?: string;
}

export function LabelledSelect<T extends string | number>({
  value,
  options,
  onChange,
  caption,
  className,
  title,
  label,
}: LabelledSelectProps<T>) {
  const select = (
    <select
      aria-label={label}
      value={value}
      onChange={(e) => {
        const picked = options.find((o) => String(o.value) === e.target.value);
        if (picked) onChange(picked.value);
      }}
    >
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
  if (caption === undefined) return select;
  return (
    <label className={className} title={title}>
      {caption}
      {select}
    </label>
  );
}

/**
 * A check box row: the box and its text in one label, so that the whole row toggles it and names it.
 * It sits beside the select so that the dialogs holding both fetch one chunk for their fields.
 */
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
