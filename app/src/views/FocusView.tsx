// The focus page: the timer, presets and a custom length, and the day's blocks.
import { useMemo, useState } from 'react';
import { BlockStrip } from '../components/BlockStrip';
import { confirmNoPhoneStart } from '../components/confirmNoPhoneStart';
import { firstClick } from '../components/firstClick';
import { Section } from '../components/Section';
import { TimerDisplay } from '../components/TimerDisplay';
import { AwayBanner } from '../features/awayDetection/AwayBanner';
import type { ViewProps } from '../features/registry';
import { blocksIn, dateKey, normaliseLedger, sleepDayState } from '../lib/compute';
import { isFeatureOn } from '../lib/features';
import styles from './views.module.css';

/** A custom focus length as typed: a whole number of minutes from 1 to 240, else null. */
export function customMinutes(text: string): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  const n = Number(text);
  return n >= 1 && n <= 240 ? n : null;
}

export function FocusView({ snapshot, now, busy, run, confirm }: ViewProps) {
  const settings = snapshot.settings;
  const f = settings.focus;
  const [custom, setCustom] = useState(String(f.focusOptions[0] ?? 25));
  const [task, setTask] = useState('');
  const ledger = useMemo(() => normaliseLedger(snapshot.focus, f.blockMinutes), [snapshot.focus, f.blockMinutes]);
  const day = sleepDayState(snapshot.sleep, now, settings);
  const today = ledger.days[dateKey(now)] ?? null;
  const timer = snapshot.focus.state;
  const features = snapshot.preferences.features;
  const tasks = settings.habits.tasks;

  const startFocus = async (minutes: number) => {
    const ok = await confirmNoPhoneStart(day, settings.sleep.noPhoneMinutes, confirm, isFeatureOn(features, 'sleep'));
    if (!ok) return;
    const linked = task !== '' && tasks.includes(task) ? { task } : {};
    await run({ kind: 'start_timer', timerType: 'focus', minutes, ...linked });
  };
  const startBreak = (minutes: number) => void run({ kind: 'start_timer', timerType: 'break', minutes });

  return (
    <Section
      title={f.title}
      index="03"
      aside={
        timer ? <span className="tag tag-green">IN PROGRESS</span> : <span className="tag">READY WHEN YOU ARE</span>
      }
    >
      <AwayBanner snapshot={snapshot} busy={busy} run={run} />
      <TimerDisplay timer={timer} now={now} idleMinutes={f.focusOptions[0] ?? 25} />
      {timer ? (
        <button type="button" className="primary" disabled={busy} onClick={firstClick(() => void run({ kind: 'stop_timer' }))}>
          {timer.type === 'focus' ? 'Stop & count whole minutes' : 'Stop break'} ■
        </button>
      ) : (
        <div className={styles.controls}>
          <label className={styles.field}>
            <span>Link a task</span>
            <select value={task} title={task || undefined} disabled={busy} onChange={(e) => setTask(e.target.value)}>
              <option value="">No task tag</option>
              {tasks.map((t) => (
                <option key={t} value={t}>
                  {t}
                </option>
              ))}
            </select>
          </label>
          {(
            [
              ['Focus', f.focusOptions, (m: number) => void startFocus(m)],
              ['Break', f.breakOptions, startBreak],
              ['Long break', f.longBreakOptions, startBreak],
            ] as const
          ).map(([label, options, start]) => (
            <div key={label} className={styles.presetRow} role="group" aria-label={label}>
              <span className={styles.rowLabel}>{label}</span>
              {options.map((m, i) => (
                <button
                  key={`${m}-${i}`}
                  type="button"
                  className={label === 'Focus' ? 'primary' : undefined}
                  disabled={busy}
                  onClick={() => start(m)}
                >
                  {`${m} min${label === 'Focus' ? ' ↗' : ''}`}
                </button>
              ))}
            </div>
          ))}
          <form
            className={styles.presetRow}
            aria-label="Custom"
            onSubmit={(e) => {
              e.preventDefault();
              const m = customMinutes(custom);
              if (m !== null) void startFocus(m);
            }}
          >
            <span className={styles.rowLabel}>Custom</span>
            <input
              type="number"
              aria-label="Custom focus minutes"
              min={1}
              max={240}
              step={1}
              required
              className={styles.minutes}
              value={custom}
              disabled={busy}
              onChange={(e) => setCustom(e.target.value)}
            />
            <span> min</span>
            <button type="submit" disabled={busy}>
              Start →
            </button>
          </form>
        </div>
      )}
      <footer className={styles.focusFoot}>
        <BlockStrip day={today} settings={settings} />
        <div className={styles.spread}>
          <span>{`Today ${today?.count ?? 0} blocks · ${today?.minutes ?? 0} min`}</span>
          <span>{`${f.blockMinutes} min / block`}</span>
        </div>
        <p className="muted">{`Room for ~${blocksIn(day.leftMinutes, f.blockMinutes)} blocks before bed ↗`}</p>
      </footer>
    </Section>
  );
}
