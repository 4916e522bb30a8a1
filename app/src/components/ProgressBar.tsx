// A progress bar with its value held between 0 and 1, drawn in whole percents: a bar fed by the
// one-second clock then moves (and animates) a few times an hour instead of all the time.
import styles from './blocks.module.css';

export function ProgressBar({ value, color, label }: { value: number; color: string; label: string }) {
  const v = Math.min(1, Math.max(0, Number.isFinite(value) ? value : 0));
  const percent = Math.round(v * 100);
  return (
    <div
      className={styles.progress}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
    >
      <div className={styles.progressFill} style={{ width: `${percent}%`, background: color }} />
    </div>
  );
}
