// A feature option of one whole number, typed and saved with its own button.
import { useState, type ComponentType, type ReactNode } from 'react';
import type { FeatureKey, Features } from '../../lib/types';
import type { ConfigProps } from '../registry';
import styles from './kit.module.css';

/** The whole number a field's text reads as when it lies from min to max, else null. Only digits
 * count, so "1e2" or "+5" is no number here. */
export function wholeIn(text: string, min: number, max: number): number | null {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return n >= min && n <= max ? n : null;
}

interface OneNumberSpec<K extends FeatureKey> {
  field: keyof Features[K] & string;
  label: string;
  min: number;
  max: number;
  problem: string;
  help: (n: number | null) => ReactNode;
}

/** The option form of a feature whose only option is one whole number. */
export function oneNumberOption<K extends FeatureKey>(spec: OneNumberSpec<K>): ComponentType<ConfigProps> {
  const { field, label, min, max, problem, help } = spec;
  return function OneNumberPanel({ value, busy, save }: ConfigProps) {
    const record = value as unknown as Record<string, number>;
    const stored = record[field]!;
    // The typed text stays as typed even when the stored value changes elsewhere.
    const [text, setText] = useState(() => String(stored));
    const n = wholeIn(text, min, max);
    return (
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          if (!busy && n !== null && n !== stored) void save({ ...record, [field]: n } as unknown as Features[FeatureKey]);
        }}
      >
        <div className={styles.row}>
          <label className={styles.row}>
            {label}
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
        <p className="caption">{help(n)}</p>
        {n === null && (
          <p role="alert" className={styles.error}>
            {problem}
          </p>
        )}
      </form>
    );
  };
}
