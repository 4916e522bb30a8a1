// A feature option of one whole number, typed and saved with its own button.
import { useState, type ReactNode } from 'react';
import type { ConfigProps } from './registry';

/** The whole number a field's text reads as when it lies from min to max, else null. */
export function wholeIn(text: string, min: number, max: number): number | null {
  if (text.trim() === '') return null;
  const n = Number(text);
  return Number.isInteger(n) && n >= min && n <= max ? n : null;
}

interface SimpleNumberProps<T> extends Pick<ConfigProps, 'busy'> {
  value: T;
  save: (value: T) => Promise<boolean>;
  field: keyof T & string;
  label: string;
  min: number;
  max: number;
  problem: string;
  help: (n: number | null) => ReactNode;
}

export function SimpleNumberPanel<T extends object>({ value, busy, save, field, label, min, max, problem, help }: SimpleNumberProps<T>) {
  const stored = value[field] as number;
  // The typed text stays as typed even when the stored value changes elsewhere.
  const [text, setText] = useState(() => String(stored));
  const n = wholeIn(text, min, max);
  const submit = () => {
    if (n !== null && n !== stored) void save({ ...value, [field]: n });
  };
  return (
    <form
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        submit();
      }}
    >
      <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
        <label>
          {label}{' '}
          <input
            type="number"
            min={min}
            max={max}
            step={1}
            aria-invalid={n === null ? true : undefined}
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
        </label>
        <button type="submit" disabled={busy || n === null || n === stored}>
          Save
        </button>
      </div>
      <p>{help(n)}</p>
      {n === null && <p role="alert">{problem}</p>}
    </form>
  );
}
