// The focus shortcut options: which Shortcut to run as a session starts and ends, each with a test run.
import { useId, useState } from 'react';
import { bridge } from '../../lib/platform';
import type { FocusShortcutsConfig } from '../../lib/types';
import { SaveButton } from '../kit/fields';
import styles from '../kit/kit.module.css';
import type { ConfigProps } from '../registry';

type Key = 'onStart' | 'onEnd';
type Outcome = { ok: boolean; text: string };

const rows = [
  { key: 'onStart', label: 'Run when a focus session starts', word: 'start' },
  { key: 'onEnd', label: 'Run when a focus session ends', word: 'end' },
] as const;

export async function runFocusShortcut(name: string): Promise<void> {
  const host = bridge();
  if (!host) throw new Error('Shortcuts only run in the Tolvik Mac app.');
  await host.invoke('run_focus_shortcut', { name });
}

const failureText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function FocusShortcutsPanel({ value, busy, save }: ConfigProps) {
  const stored = value as FocusShortcutsConfig;
  const ids = useId();
  const [names, setNames] = useState({ onStart: stored.onStart, onEnd: stored.onEnd });
  const [running, setRunning] = useState<Key | null>(null);
  const [outcomes, setOutcomes] = useState<Partial<Record<Key, Outcome>>>({});
  const dirty = rows.some(({ key }) => names[key].trim() !== stored[key]);

  const test = async (key: Key) => {
    const name = names[key].trim();
    setRunning(key);
    let outcome: Outcome;
    try {
      await runFocusShortcut(name);
      outcome = { ok: true, text: `Ran “${name}”.` };
    } catch (e) {
      outcome = { ok: false, text: failureText(e) };
    }
    setOutcomes((o) => ({ ...o, [key]: outcome }));
    setRunning(null);
  };

  return (
    <form
      noValidate
      className={styles.form}
      onSubmit={(e) => {
        e.preventDefault();
        if (!busy && dirty) void save({ ...stored, onStart: names.onStart.trim(), onEnd: names.onEnd.trim() });
      }}
    >
      {rows.map(({ key, label, word }) => {
        const outcome = outcomes[key];
        return (
          <div key={key} className={styles.group}>
            <div className={styles.row}>
              <label className={styles.label} htmlFor={`${ids}-${key}`}>
                {label}
              </label>
              <input
                id={`${ids}-${key}`}
                type="text"
                className={styles.grow}
                maxLength={120}
                placeholder="Shortcut name (optional)"
                value={names[key]}
                onChange={(e) => setNames((n) => ({ ...n, [key]: e.target.value }))}
              />
              <button
                type="button"
                aria-label={`Test ${word} Shortcut`}
                disabled={busy || running !== null || names[key].trim() === ''}
                onClick={() => void test(key)}
              >
                {running === key ? 'Running…' : `Test ${word} Shortcut`}
              </button>
            </div>
            {outcome &&
              (outcome.ok ? (
                <p role="status" className="caption">
                  {outcome.text}
                </p>
              ) : (
                <p role="alert" className={styles.error}>
                  {outcome.text}
                </p>
              ))}
          </div>
        );
      })}
      <p className="caption">
        Create a Shortcut in the Shortcuts app, e.g. one that turns on Do Not Disturb, then type its exact name here.
      </p>
      <SaveButton disabled={busy || !dirty} />
    </form>
  );
}
