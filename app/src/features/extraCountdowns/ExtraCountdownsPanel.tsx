// The options of the extra countdowns: a list of countdowns edited in place and saved together.
import { useEffect, useState } from 'react';
import { addDays, dateKey } from '../../lib/compute';
import { checkRecord, rules } from '../../lib/records';
import { platform } from '../../lib/platform';
import type { ExtraCountdown, ExtraCountdownsConfig } from '../../lib/types';
import type { ConfigProps } from '../registry';
import styles from './extra.module.css';

export const MAX_EXTRA_COUNTDOWNS = 12;

function randomPart(): string {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID().replace(/-/g, '').slice(0, 12);
  return Math.random().toString(36).slice(2, 14).padEnd(8, '0');
}

export function newCountdownId(list: readonly ExtraCountdown[], part: () => string = randomPart): string {
  const taken = new Set(list.map((c) => c.id));
  for (;;) {
    const id = `c${part()}`;
    if (!taken.has(id)) return id;
  }
}

/** Each row's message, and the failures that belong to no row. */
export function countdownProblems(enabled: boolean, items: readonly ExtraCountdown[]) {
  const check = checkRecord(rules.extraCountdowns, { enabled, items });
  const failures = check.ok ? [] : check.failures;
  const rowFailure = (i: number) => failures.find((f) => f.path === `items.${i}` || f.path.startsWith(`items.${i}.`));
  const rows = items.map((item, i) =>
    item.title.trim() === ''
      ? 'Give this countdown a title.'
      : item.startDate === ''
        ? 'Pick a start date.'
        : item.endDate === ''
          ? 'Pick an end date.'
          : (rowFailure(i)?.message ?? ''),
  );
  const general = failures.filter((f) => !/^items\.\d+(\.|$)/.test(f.path)).map((f) => f.message);
  return { ok: check.ok, value: check.ok ? check.value : null, rows, general };
}

export function ExtraCountdownsPanel({ value, busy, save }: ConfigProps) {
  const stored = value as ExtraCountdownsConfig;
  const storedText = JSON.stringify(stored.items);
  const [items, setItems] = useState<ExtraCountdown[]>(() => structuredClone(stored.items));
  const [message, setMessage] = useState('');
  useEffect(() => {
    setItems(JSON.parse(storedText) as ExtraCountdown[]);
    setMessage('');
  }, [storedText]);

  const changed = JSON.stringify(items) !== storedText;
  const problems = countdownProblems(stored.enabled, items);
  const edit = (next: ExtraCountdown[]) => {
    setItems(next);
    setMessage('');
  };
  const setItem = (i: number, patch: Partial<ExtraCountdown>) => edit(items.map((c, j) => (j === i ? { ...c, ...patch } : c)));
  const move = (i: number, by: number) => {
    const next = [...items];
    [next[i], next[i + by]] = [next[i + by]!, next[i]!];
    edit(next);
  };
  const add = () => {
    const today = new Date();
    edit([
      ...items,
      { id: newCountdownId(items), title: 'New countdown', startDate: dateKey(today), endDate: dateKey(addDays(today, 30)) },
    ]);
  };
  const submit = async () => {
    if (!problems.ok || !problems.value || problems.rows.some(Boolean)) return;
    if (await save({ ...stored, items: problems.value.items })) setMessage('Saved.');
  };
  const where =
    platform() === 'mac'
      ? 'They live on this Mac only: your phone widgets keep showing just the main countdown.'
      : 'They are kept on this PC only, not in the shared data folder.';

  return (
    <div className={styles.panel}>
      <p>
        {`Extra countdowns appear as a card on Today, under the main countdown, with the days left and how far along you are. ${where} Up to ${MAX_EXTRA_COUNTDOWNS}.`}
      </p>
      {items.length > 0 && (
        <ol className={styles.rows} aria-label="Extra countdowns">
          {items.map((c, i) => {
            const name = c.title.trim() || `countdown ${i + 1}`;
            const problem = problems.rows[i];
            const errorId = `extra-countdown-${i}-problem`;
            return (
              <li key={c.id} className={styles.row} data-invalid={problem ? 'true' : undefined}>
                <label>
                  Title
                  <input
                    maxLength={120}
                    aria-label={`Title of ${name}`}
                    aria-invalid={problem ? true : undefined}
                    aria-describedby={problem ? errorId : undefined}
                    disabled={busy}
                    value={c.title}
                    onChange={(e) => setItem(i, { title: e.target.value })}
                  />
                </label>
                <label>
                  Start
                  <input
                    type="date"
                    aria-label={`Start date of ${name}`}
                    disabled={busy}
                    value={c.startDate}
                    onChange={(e) => setItem(i, { startDate: e.target.value })}
                  />
                </label>
                <label>
                  End
                  <input
                    type="date"
                    min={c.startDate}
                    aria-label={`End date of ${name}`}
                    disabled={busy}
                    value={c.endDate}
                    onChange={(e) => setItem(i, { endDate: e.target.value })}
                  />
                </label>
                <div role="group" aria-label={`Actions for ${name}`} className={styles.actions}>
                  <button type="button" aria-label={`Move ${name} up`} disabled={busy || i === 0} onClick={() => move(i, -1)}>
                    ↑
                  </button>
                  <button
                    type="button"
                    aria-label={`Move ${name} down`}
                    disabled={busy || i === items.length - 1}
                    onClick={() => move(i, 1)}
                  >
                    ↓
                  </button>
                  <button
                    type="button"
                    className="danger"
                    aria-label={`Remove ${name}`}
                    disabled={busy}
                    onClick={() => edit(items.filter((_, j) => j !== i))}
                  >
                    ×
                  </button>
                </div>
                {problem && (
                  <p id={errorId} role="alert" className={styles.problem}>
                    {problem}
                  </p>
                )}
              </li>
            );
          })}
        </ol>
      )}
      {problems.general.map((g) => (
        <p key={g} role="alert" className={styles.problem}>
          {g}
        </p>
      ))}
      <div className={styles.buttons}>
        <button type="button" disabled={busy || items.length >= MAX_EXTRA_COUNTDOWNS} onClick={add}>
          Add countdown
        </button>
        <button
          type="button"
          className="primary"
          disabled={busy || !changed || !problems.ok || problems.rows.some(Boolean)}
          onClick={() => void submit()}
        >
          Save countdowns
        </button>
        <button type="button" disabled={busy || !changed} onClick={() => edit(JSON.parse(storedText) as ExtraCountdown[])}>
          Revert
        </button>
        <span>
          {items.length} / {MAX_EXTRA_COUNTDOWNS}
        </span>
      </div>
      <p role="status">{message || (changed ? 'Unsaved changes.' : '')}</p>
    </div>
  );
}
