// A titled group of check boxes choosing calendars or lists; an empty selection means all of them.
import type { RadarCalendar } from './radar';
import styles from './radar.module.css';

export interface RadarListPickerProps {
  legend: string;
  all: readonly RadarCalendar[];
  selected: readonly string[];
  disabled: boolean;
  onChange: (selection: string[]) => void;
}

/** Distinct titles in order of first appearance, each with the account of its first entry. */
function distinctTitles(all: readonly RadarCalendar[]): RadarCalendar[] {
  const seen = new Map<string, RadarCalendar>();
  for (const c of all) if (!seen.has(c.title)) seen.set(c.title, c);
  return [...seen.values()];
}

export function RadarListPicker({ legend, all, selected, disabled, onChange }: RadarListPickerProps) {
  const entries = distinctTitles(all);
  const included = (title: string) => selected.length === 0 || selected.includes(title);
  const count = entries.filter((e) => included(e.title)).length;
  const toggle = (title: string, on: boolean) => {
    const next = entries.filter((e) => (e.title === title ? on : included(e.title))).map((e) => e.title);
    onChange(next.length === entries.length ? [] : next);
  };
  return (
    <fieldset className={styles.picker}>
      <legend>{legend}</legend>
      {entries.length === 0 ? (
        <p className="muted">None found yet.</p>
      ) : (
        <>
          {entries.map(({ title, account }) => {
            const ticked = included(title);
            return (
              <label key={title} className={styles.check}>
                <input
                  type="checkbox"
                  checked={ticked}
                  disabled={disabled || (ticked && count === 1)}
                  onChange={(e) => toggle(title, e.target.checked)}
                />
                {account ? `${title} · ${account}` : title}
              </label>
            );
          })}
          <p className="caption">{selected.length === 0 ? 'All are included.' : `${count} of ${entries.length} included.`}</p>
        </>
      )}
    </fieldset>
  );
}
