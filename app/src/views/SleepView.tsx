// The sleep page: log wake and bed, the gradual plan toward the targets, and the logged days.
import { useMemo, useState } from 'react';
import { useChosenDay } from '../components/useChosenDay';
import { Section } from '../components/Section';
import { StatList } from '../components/StatList';
import type { ViewProps } from '../features/registry';
import {
  atMinute,
  averageWindow,
  clockOrNull,
  clockTime,
  dateKey,
  durationText,
  minuteDiff,
  parseDateKey,
  sleepEstimate,
  sleepPlanLength,
  sleepPlanNights,
  sleepTargets,
} from '../lib/compute';
import { SleepDayCard } from './SleepDayCard';
import styles from './views.module.css';

function adjustment(x: number, target: number): string {
  const d = minuteDiff(x, target);
  if (d === 0) return 'on target';
  return `${durationText(Math.abs(d))} ${d < 0 ? 'earlier' : 'later'}`;
}

/** `clockTime` of a minute of one day, each minute formatted once: years of logs share a few dozen. */
function dayClock(day: Date): (m: number | null | undefined) => string {
  const seen = new Map<number, string>();
  return (m) => {
    if (m === null || m === undefined) return '—';
    let text = seen.get(m);
    if (text === undefined) seen.set(m, (text = clockTime(atMinute(day, m))));
    return text;
  };
}

export function SleepView({ snapshot, now, busy, run, confirm }: ViewProps) {
  const settings = snapshot.settings;
  const sleep = snapshot.sleep;
  const todayKey = dateKey(now);
  const [date, setDate] = useChosenDay(todayKey);
  const [time, setTime] = useState('08:00');
  const at = useMemo(() => dayClock(parseDateKey(todayKey)), [todayKey]);

  const log = (entry: 'wake' | 'bed', timestamp: number) => void run({ kind: 'log_sleep', entry, timestamp });
  const logAt = (entry: 'wake' | 'bed') => {
    const minute = clockOrNull(time);
    if (!date || minute === null) return;
    let day: Date;
    try {
      day = parseDateKey(date);
    } catch {
      return;
    }
    log(entry, atMinute(day, minute).getTime());
  };

  // What follows depends on the data and the date only, not on the clock.
  const days = settings.sleep.averageDays;
  const { w, b, e, targets } = useMemo(
    () => ({
      w: averageWindow(sleep.wakes, days),
      b: averageWindow(sleep.beds, days),
      e: sleepEstimate(sleep, settings),
      targets: sleepTargets(settings),
    }),
    [sleep, settings, days],
  );
  const plan = sleep.plan;
  const k = plan ?? e;
  const nights = useMemo(() => sleepPlanNights(sleep, parseDateKey(todayKey), settings), [sleep, todayKey, settings]);
  const dates = useMemo(
    () => [...new Set([...Object.keys(sleep.wakes), ...Object.keys(sleep.beds)])].sort().reverse(),
    [sleep.wakes, sleep.beds],
  );
  const logged = useMemo(
    () =>
      dates.length ? (
        <ul className={styles.rows}>
          {dates.map((d) => (
            <li key={d} className={styles.spread}>
              <span>{d}</span>
              <span>{`Wake ${at(sleep.wakes[d])} · bed ${at(sleep.beds[d])}`}</span>
            </li>
          ))}
        </ul>
      ) : (
        <p className="muted">No sleep entries yet.</p>
      ),
    [dates, sleep.wakes, sleep.beds, at],
  );
  const formOk = date !== '' && clockOrNull(time) !== null;

  return (
    <>
      <SleepDayCard snapshot={snapshot} now={now} />
      <Section title="Log your rhythm" aside={<span className="tag">LOCAL TIME</span>}>
        <div className={styles.buttons}>
          <button type="button" className="primary" disabled={busy} onClick={() => log('wake', Date.now())}>
            Woke just now ↗
          </button>
          <button type="button" disabled={busy} onClick={() => log('bed', Date.now())}>
            Going to bed ↗
          </button>
        </div>
        <form className={styles.logForm} onSubmit={(ev) => ev.preventDefault()}>
          <label className={styles.field}>
            <span>Date</span>
            <input type="date" required max={todayKey} value={date} onChange={(ev) => setDate(ev.target.value)} />
          </label>
          <label className={styles.field}>
            <span>Time</span>
            <input type="time" required value={time} onChange={(ev) => setTime(ev.target.value)} />
          </label>
          <button type="button" disabled={busy || !formOk} onClick={() => logAt('wake')}>
            Log wake
          </button>
          <button type="button" disabled={busy || !formOk} onClick={() => logAt('bed')}>
            Log bed
          </button>
        </form>
        <p className="caption">
          After-midnight bedtimes belong to the previous evening. Health logs arrive from your phone’s Shortcut.
        </p>
      </Section>
      <Section title="A gentler landing" aside={<span className="tag">SLEEP PLAN</span>}>
        <StatList
          items={[
            ['Average wake', at(w.mean)],
            ['Average bed', at(b.mean)],
            ['Wake logs', w.n],
            ['Bed logs', b.n],
            ['Target wake', settings.sleep.targetWake],
            ['Target bed', at(targets.bed)],
          ]}
        />
        <p className="caption">
          {`Circular averages · latest ${days} logged days${e?.bedEst ? ' · baseline bedtime estimated' : ''}`}
        </p>
        {plan && <p className="muted">{`Baseline ${plan.start} · wake ${at(plan.wake)} / bed ${at(plan.bed)}`}</p>}
        {k ? (
          <>
            <h3 className={styles.subhead}>Adjustment needed</h3>
            <p>
              {`Wake ${adjustment(k.wake, targets.wake)} · bed ${adjustment(k.bed, targets.bed)}`}
              <br />
              {`${sleepPlanLength(k, settings)} days at ${settings.sleep.stepMinutes} min/day`}
            </p>
          </>
        ) : (
          <p className="muted">Log a wake time to calculate your starting schedule.</p>
        )}
        {e && (
          <div className={styles.buttons}>
            <button
              type="button"
              className="primary"
              disabled={busy}
              onClick={async () => {
                if (plan && !(await confirm('Restart the sleep plan from your current averages?'))) return;
                await run({ kind: 'start_plan' });
              }}
            >
              {plan ? 'Restart from current averages →' : 'Start plan today →'}
            </button>
            {plan && (
              <button
                type="button"
                disabled={busy}
                onClick={async () => {
                  if (await confirm('Stop the plan? Logged wake and bed times are kept.')) await run({ kind: 'stop_plan' });
                }}
              >
                Stop plan
              </button>
            )}
          </div>
        )}
        {nights.length > 0 && (
          <ol className={styles.rows}>
            {nights.map((n) => (
              <li key={n.night} className={styles.spread} aria-current={n.current ? 'step' : undefined}>
                <span>{`${n.current ? '▶ ' : ''}Night ${n.night}`}</span>
                <span>{`Bed ${at(n.bed)} → wake ${at(n.wake)}`}</span>
              </li>
            ))}
          </ol>
        )}
      </Section>
      <Section title="Logged days" aside={<span className="tag">{`${dates.length} DAYS`}</span>}>
        {logged}
        <button
          type="button"
          className="danger"
          disabled={busy || (dates.length === 0 && !plan)}
          onClick={async () => {
            const q = 'Permanently clear ALL wake logs, bed logs and the sleep plan? This cannot be undone.';
            if (await confirm(q)) await run({ kind: 'clear_sleep' });
          }}
        >
          Clear all sleep data…
        </button>
      </Section>
    </>
  );
}
