// The habits page (and its compact form on Today): history, figures and the day's checklist.
import { useCallback, useMemo, useRef } from 'react';
import { Heatmap } from '../components/Heatmap';
import { Section } from '../components/Section';
import { StatList } from '../components/StatList';
import { TaskChecklist } from '../components/TaskChecklist';
import { useChosenDay } from '../components/useChosenDay';
import { useWidth } from '../components/useWidth';
import type { ViewProps } from '../features/registry';
import { dateKey, doneTasks, habitGrid, habitStats, parseDateKey } from '../lib/compute';
import { own } from '../lib/own';
import { isDateKey } from '../lib/records';
import { MAIN, spaceLog, spaceSettings } from '../lib/spaces';
import styles from './views.module.css';

export interface HabitsViewProps extends ViewProps {
  compact?: boolean;
  space?: string;
}

export function HabitsView({ snapshot, now, busy, run, compact = false, space }: HabitsViewProps) {
  const extra = space !== undefined && space !== MAIN ? snapshot.spaces.spaces.find((s) => s.id === space) : undefined;
  const settings = useMemo(
    () => (extra ? spaceSettings(snapshot.settings, extra) : snapshot.settings),
    [extra, snapshot.settings],
  );
  const log = extra ? spaceLog(snapshot, extra.id) : snapshot.dailyLog;
  const h = settings.habits;
  const today = dateKey(now);
  const [selected, setSelected] = useChosenDay(today);
  const [boxRef, width] = useWidth<HTMLDivElement>();

  const full = useMemo(() => {
    if (compact) return null;
    const midnight = parseDateKey(today);
    return { stats: habitStats(log, settings, midnight), grid: habitGrid(log, settings, midnight, width) };
  }, [compact, log, settings, today, width]);

  const todayRef = useRef(today);
  todayRef.current = today;
  const pick = useCallback(
    (d: string) => {
      if (d <= todayRef.current) setSelected(d);
    },
    [setSelected],
  );

  const shown = compact ? today : selected;
  const done = doneTasks(log, shown, h.tasks);
  const tag = `${new Set(done).size} / ${h.tasks.length} DONE`;
  const checklist = (
    <TaskChecklist
      snapshot={snapshot}
      busy={busy}
      run={run}
      date={shown}
      tasks={h.tasks}
      log={log}
      {...(space !== undefined ? { space } : {})}
    />
  );
  if (!full) {
    return (
      <Section title={h.title} index="02" aside={<span className="tag">{tag}</span>}>
        {checklist}
      </Section>
    );
  }
  const { stats, grid } = full;
  const a = settings.appearance;
  return (
    <Section title={h.title} index="02" aside={<span className="tag">{tag}</span>}>
      <div ref={boxRef} className={styles.heatBox}>
        <Heatmap
          cells={grid.cells}
          columns={grid.columns}
          label="Habit history"
          fixedSize={h.endDate !== ''}
          onPick={pick}
          selected={selected}
          appearance={a}
        />
      </div>
      <p className={styles.legend}>
        <span>Less</span>
        {[a.red, a.orange, a.yellow, a.green].map((c) => (
          <span key={c} className={styles.swatch} style={{ background: c }} aria-hidden="true" />
        ))}
        <span>More · select a day to edit</span>
      </p>
      <StatList
        items={[
          ['Completed', `${stats.completedDays} / ${stats.elapsed}`],
          ['Rate', `${stats.percent}%`],
          ['Missed', stats.missedDays],
          ['Today', `${stats.todayDone} / ${h.tasks.length}`],
          ['Current streak', `${stats.currentStreak}d`],
          ['Best streak', `${stats.longestStreak}d`],
          ...(stats.daysLeft !== null ? ([['Days left', stats.daysLeft]] as const) : []),
        ]}
      />
      <div className={styles.toolbar}>
        <label className={styles.field}>
          <span>Edit day</span>
          <input
            type="date"
            aria-label="Edit habit day"
            max={today}
            value={selected}
            onChange={(e) => {
              const v = e.target.value;
              if (v !== '' && isDateKey(v) && v <= today) setSelected(v);
            }}
          />
        </label>
        <span className="muted">{`${h.dayCompleteMin} task(s) completes a day`}</span>
      </div>
      {checklist}
      <h3 className={styles.subhead}>Per-task completion</h3>
      <ul className={styles.rows}>
        {h.tasks.map((t) => {
          const threshold = own(h.focusThresholds, t);
          return (
            <li key={t} className={styles.spread}>
              <span>{t}</span>
              <span>{`${Math.round(stats.taskRates[t] ?? 0)}%${threshold ? ` · auto at ${threshold} focus min` : ''}`}</span>
            </li>
          );
        })}
      </ul>
      {h.archivedTasks.length > 0 && (
        <p className="caption">{`Archived, history preserved: ${h.archivedTasks.join(', ')}`}</p>
      )}
    </Section>
  );
}
