// The timer read-out: the time left, and what runs until when.
import { clockTime, timerText } from '../lib/compute';
import type { TimerState } from '../lib/types';
import styles from './blocks.module.css';

export function TimerDisplay({ timer, now, idleMinutes }: { timer: TimerState | null; now: Date; idleMinutes: number }) {
  return (
    <div className={`${styles.timer} ${timer?.type === 'break' ? styles.break : ''} ${timer ? '' : styles.idle}`}>
      <p className={`${styles.timerText} timer-text`} role="timer" aria-label="Time remaining">
        {timer ? timerText(timer, now) : `${idleMinutes}:00`}
      </p>
      <p className={styles.timerLine}>
        {timer
          ? `${timer.type.toUpperCase()} · ends ${clockTime(new Date(timer.end))}${timer.task ? ` · ${timer.task}` : ''}`
          : 'One thing at a time.'}
      </p>
    </div>
  );
}
