// The page of one extra space: its checklist and history, its focus time and its countdowns.
import { useMemo, useState } from 'react';
import { confirmNoPhoneStart } from '../components/confirmNoPhoneStart';
import { firstClick } from '../components/firstClick';
import { ProgressBar } from '../components/ProgressBar';
import { Section } from '../components/Section';
import { TimerDisplay } from '../components/TimerDisplay';
import { countdownProgress } from '../features/extraCountdowns/progress';
import { addDays, dateKey, parseDateKey, sleepDayState } from '../lib/compute';
import { isFeatureOn } from '../lib/features';
import { daysText, focusMinutesBySpace, hoursMinutes, timerSpace } from '../lib/spaces';
import type { Space } from '../lib/types';
import type { ShellViewProps } from '.';
import { HabitsView } from './HabitsView';
import { SpaceEditor } from './SpaceEditor';
import styles from './spaces.module.css';

type PanelProps = Omit<ShellViewProps, 'space'> & { space: Space };

function SpaceFocusPanel({ snapshot, now, busy, run, confirm, space }: PanelProps) {
  const [task, setTask] = useState('');
  const timer = snapshot.focus.state;
  const owner = timerSpace(snapshot);
  const state = !timer ? 'READY' : owner === space.id ? 'IN PROGRESS' : 'TIMER BUSY';
  const today = dateKey(now);
  // Years of sessions are walked when the data or the date changes, not on every tick.
  const [todayMin, weekMin] = useMemo(() => {
    const weekStart = dateKey(addDays(parseDateKey(today), -6));
    return [
      focusMinutesBySpace(snapshot.focus, snapshot.spaces, today, today)[space.id] ?? 0,
      focusMinutesBySpace(snapshot.focus, snapshot.spaces, weekStart, today)[space.id] ?? 0,
    ];
  }, [snapshot.focus, snapshot.spaces, today, space.id]);
  const start = async (minutes: number) => {
    const settings = snapshot.settings;
    const sleepOn = isFeatureOn(snapshot.preferences.features, 'sleep');
    const day = sleepDayState(snapshot.sleep, now, settings);
    if (!(await confirmNoPhoneStart(day, settings.sleep.noPhoneMinutes, confirm, sleepOn))) return;
    const linked = task !== '' && space.habits.tasks.includes(task) ? { task } : {};
    await run({ kind: 'start_timer', timerType: 'focus', minutes, space: space.id, ...linked });
  };
  const ownerName =
    owner && owner !== 'main'
      ? (snapshot.spaces.spaces.find((s) => s.id === owner)?.name ?? snapshot.spaces.main.name)
      : snapshot.spaces.main.name;
  return (
    <Section
      title={`${space.name} focus`}
      aside={<span className={`tag${state === 'IN PROGRESS' ? ' tag-green' : ''}`}>{state}</span>}
    >
      {state === 'IN PROGRESS' && timer && (
        <>
          <TimerDisplay timer={timer} now={now} idleMinutes={snapshot.settings.focus.focusOptions[0] ?? 25} />
          <button type="button" className="primary" disabled={busy} onClick={firstClick(() => void run({ kind: 'stop_timer' }))}>
            Stop & count whole minutes ■
          </button>
        </>
      )}
      {state === 'TIMER BUSY' && timer && (
        <p className="muted">
          {`A ${timer.type === 'focus' ? 'focus session' : 'break'} is running${
            timer.type === 'focus' ? ` in ${ownerName}` : ''
          }. One timer runs at a time; stop it on the Focus page first.`}
        </p>
      )}
      {state === 'READY' && (
        <div className={styles.form}>
          <label className={styles.field}>
            <span>Link a task</span>
            <select value={task} title={task || undefined} disabled={busy} onChange={(e) => setTask(e.target.value)}>
              <option value="">No task tag</option>
              {space.habits.tasks.map((t) => (
                <option key={t} value={t}>
                  {t}
                </option>
              ))}
            </select>
          </label>
          <div className={styles.presets} role="group" aria-label="Focus">
            <span>Focus</span>
            {snapshot.settings.focus.focusOptions.map((m, i) => (
              <button key={`${m}-${i}`} type="button" className="primary" disabled={busy} onClick={() => void start(m)}>
                {`${m} min`}
              </button>
            ))}
          </div>
        </div>
      )}
      <p className={styles.todayLine}>
        <span>{`Today ${hoursMinutes(todayMin)}`}</span>
        <span>{`Last 7 days ${hoursMinutes(weekMin)}`}</span>
      </p>
    </Section>
  );
}

function SpaceCountdownsPanel({ snapshot, now, space }: Pick<PanelProps, 'snapshot' | 'now' | 'space'>) {
  const list = space.countdowns;
  return (
    <Section title="Countdowns" aside={<span className="tag">{`${list.length} TRACKED`}</span>}>
      {list.length === 0 ? (
        <p className="muted">No countdowns yet. Add a deadline below, under “Edit space”.</p>
      ) : (
        list.map((c) => {
          const p = countdownProgress(c, snapshot.settings, now);
          const state = p.finished
            ? 'Finished'
            : p.startsIn > 0
              ? `Starts in ${daysText(p.startsIn)}`
              : `${daysText(p.daysLeft)} left`;
          return (
            <div key={c.id} className={styles.countdown}>
              <p className={styles.todayLine}>
                <strong>{c.title}</strong>
                <span>{state}</span>
              </p>
              <ProgressBar value={p.percent / 100} color={space.color} label={`${c.title}: ${p.percent}% elapsed`} />
              <p className="caption">{`${c.startDate} → ${c.endDate} · ${p.percent}%`}</p>
            </div>
          );
        })
      )}
    </Section>
  );
}

export function SpaceView(props: ShellViewProps) {
  const space = props.snapshot.spaces.spaces.find((s) => s.id === props.space);
  if (!space) return <p className="muted">This space no longer exists.</p>;
  return (
    <div className={`${styles.page} ${styles.spacePage}`} style={{ '--space': space.color } as React.CSSProperties}>
      <HabitsView {...props} space={space.id} />
      <div className={styles.pair}>
        <SpaceFocusPanel {...props} space={space} />
        <SpaceCountdownsPanel snapshot={props.snapshot} now={props.now} space={space} />
      </div>
      <SpaceEditor key={space.id} {...props} space={space} />
    </div>
  );
}
