/** A drop-down of fixed choices: the value is sent, the label is shown. */
export interface ChoiceSelectProps<T extends string | number> {
  value: T;
  options: ReadonlyArray<{ value: T; label: string }>;
  onChange: (value: T) => void;
  label?: string;
}

export function ChoiceSelect<T extends string | number>({ value, options, onChange, label }: ChoiceSelectProps<T>) {
  return (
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
}
