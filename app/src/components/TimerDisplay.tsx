// The timer read-out: the time left, and what runs until when.
import { clockTime, timerText } from '../lib/compute';
import type { TimerState } from '../lib/types';
import styles from './blocks.module.css';
import { useSeconds } from './clock';

// The one part that reads the clock to the second, and only while a timer runs.
function TimeLeft({ timer, now }: { timer: TimerState; now: Date }) {
  return timerText(timer, useSeconds(now));
}

export function TimerDisplay({ timer, now, idleMinutes }: { timer: TimerState | null; now: Date; idleMinutes: number }) {
  return (
    <div className={`${styles.timer} ${timer?.type === 'break' ? styles.break : ''} ${timer ? '' : styles.idle}`}>
      <p className={`${styles.timerText} timer-text`} role="timer" aria-label="Time remaining">
        {timer ? <TimeLeft timer={timer} now={now} /> : `${idleMinutes}:00`}
      </p>
      <p className={styles.timerLine}>
        {timer
          ? `${timer.type.toUpperCase()} · ends ${clockTime(new Date(timer.end))}${timer.task ? ` · ${timer.task}` : ''}`
          : 'One thing at a time.'}
      </p>
    </div>
  );
}
