// The pieces the reminder option forms are built from: the form, its fields and the number check.
import { useId, type ReactNode } from 'react';
import styles from './kit.module.css';
import type { FeatureEdits } from './useFeatureEdits';

/** Null when the value is a whole number from min to max, else the problem text naming the field. */
export function wholeNumberError(label: string, value: number, min: number, max: number): string | null {
  return Number.isInteger(value) && value >= min && value <= max
    ? null
    : `${label} must be a whole number from ${min} to ${max}.`;
}

interface FeatureFormProps {
  label: string;
  busy: boolean;
  edits: Pick<FeatureEdits<object>, 'dirty' | 'error' | 'submit'>;
  preview: string;
  children: ReactNode;
}

/** The button row of an option form: its one primary "Save". */
export function SaveButton({ disabled }: { disabled: boolean }) {
  return (
    <div className={styles.buttons}>
      <button type="submit" className="primary" disabled={disabled}>
        Save
      </button>
    </div>
  );
}

export function FeatureForm({ label, busy, edits, preview, children }: FeatureFormProps) {
  const { dirty, error, submit } = edits;
  return (
    <form
      aria-label={label}
      noValidate
      className={styles.form}
      onSubmit={(e) => {
        e.preventDefault();
        if (!busy && dirty) void submit();
      }}
    >
      <div className={styles.grid}>{children}</div>
      {error && (
        <p role="alert" className={styles.error}>
          {error}
        </p>
      )}
      <p className="caption" aria-live="polite">
        {preview}
      </p>
      <SaveButton disabled={busy || !dirty} />
    </form>
  );
}

interface FieldProps<V> {
  label: string;
  value: V;
  onChange: (value: V) => void;
  hint?: string;
  disabled?: boolean;
}

function Field({ label, hint, children }: { label: string; hint?: string; children: (hintId?: string) => ReactNode }) {
  const id = useId();
  const hintId = hint === undefined ? undefined : `${id}-hint`;
  return (
    <div className={styles.field}>
      <label>
        <span className={styles.label}>{label}</span>
        {children(hintId)}
      </label>
      {hint !== undefined && (
        <small id={hintId} className={styles.hint}>
          {hint}
        </small>
      )}
    </div>
  );
}

export function TimeField({ label, value, onChange, hint, disabled }: FieldProps<string>) {
  return (
    <Field label={label} hint={hint}>
      {(hintId) => (
        <input
          type="time"
          aria-describedby={hintId}
          disabled={disabled}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </Field>
  );
}

interface NumberFieldProps extends FieldProps<number> {
  min: number;
  max: number;
  invalid?: boolean;
}

export function NumberField({ label, value, onChange, hint, disabled, min, max, invalid }: NumberFieldProps) {
  return (
    <Field label={label} hint={hint}>
      {(hintId) => (
        <input
          type="number"
          min={min}
          max={max}
          step={1}
          aria-describedby={hintId}
          aria-invalid={invalid || undefined}
          disabled={disabled}
          value={Number.isNaN(value) ? '' : value}
          onChange={(e) => onChange(e.target.value === '' ? Number.NaN : Number(e.target.value))}
        />
      )}
    </Field>
  );
}

/** A check box with its label, for an on/off field of a form. */
interface CheckFieldProps {
  label: string;
  checked: boolean;
  onChange: (on: boolean) => void;
}

export function CheckField({ label, checked, onChange }: CheckFieldProps) {
  return (
    <label className={styles.check}>
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      {label}
    </label>
  );
}
