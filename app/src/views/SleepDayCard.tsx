// The day card: how far the day has come from wake to bed, and the phase of the evening.
import { ProgressBar } from '../components/ProgressBar';
import { Section } from '../components/Section';
import { clockTime, durationText, sleepDayState, sleepPlanLength } from '../lib/compute';
import type { ViewProps } from '../features/registry';
import styles from './views.module.css';

export function sleepPhaseLine(s: ReturnType<typeof sleepDayState>, planLength: number, hasPlan: boolean): string {
  if (s.phase) return s.phase;
  if (hasPlan) {
    const i = s.planIndex ?? 0;
    return i >= planLength ? 'Sleep plan complete · steady at your targets' : `Sleep plan · night ${i + 1}/${planLength}`;
  }
  if (s.asleep) return 'A new day starts with rest.';
  if (s.leftMinutes <= 0) return 'Rest is part of the work. Call it a day.';
  return 'A steady pace. There is room to begin.';
}

export function SleepDayCard({ snapshot, now }: Pick<ViewProps, 'snapshot' | 'now'>) {
  const settings = snapshot.settings;
  const plan = snapshot.sleep.plan;
  const s = sleepDayState(snapshot.sleep, now, settings);
  const n = plan ? sleepPlanLength(plan, settings) : 0;
  const tone = { color: s.color, opacity: s.asleep ? 'var(--recede)' : 1 };
  return (
    <Section
      title={settings.sleep.title}
      index="01"
      aside={<span className="tag">{s.asleep ? 'SLEEPING' : `AWAKE ${durationText(s.elapsedMinutes)}`}</span>}
    >
      <div className={styles.dayHead}>
        <p className={styles.status} style={tone}>
          {s.status}
        </p>
        <p className={styles.clock}>{clockTime(now)}</p>
      </div>
      <ProgressBar value={s.progress} color={s.color} label="Wake to bedtime" />
      <div className={styles.spread}>
        <span>{`${s.asleep ? 'Wake' : 'Woke'} ${clockTime(s.wake)}${s.logged ? '' : ' (est)'}`}</span>
        <span>{`Bed ${clockTime(s.bed)}`}</span>
      </div>
      <p className={styles.phase} style={tone}>
        {sleepPhaseLine(s, n, plan !== null)}
      </p>
    </Section>
  );
}
