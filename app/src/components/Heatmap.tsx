// A grid of day squares, laid out row by row; with a pick handler each day is a button, and the
// grid is one tab stop whose arrow keys move by day (up, down) and by week (left, right).
import { memo, useRef, useState, type KeyboardEvent } from 'react';
import type { GridCell } from '../lib/compute';
import type { Appearance } from '../lib/types';
import styles from './blocks.module.css';

export interface HeatmapProps {
  cells: readonly ((GridCell & { count?: number }) | null)[];
  columns: number;
  label: string;
  onPick?: (date: string) => void;
  /** The picked day, where the tab stop rests until the keys move it. */
  selected?: string;
  fixedSize?: boolean;
  appearance: Pick<Appearance, 'cellSize' | 'gap'>;
}

const steps: Partial<Record<string, number>> = { ArrowUp: -1, ArrowDown: 1, ArrowLeft: -7, ArrowRight: 7 };

export const Heatmap = memo(function Heatmap({
  cells,
  columns,
  label,
  onPick,
  selected,
  fixedSize = false,
  appearance,
}: HeatmapProps) {
  const cols = Math.max(1, columns);
  const [active, setActive] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const style = {
    gridTemplateColumns: `repeat(${cols}, minmax(0, 1fr))`,
    ...(fixedSize ? { maxWidth: `${cols * appearance.cellSize + (cols - 1) * appearance.gap}px` } : {}),
  };
  // Days run down the columns: the n-th day sits in row n % 7 of column n / 7.
  const days = Array.from({ length: 7 * cols }, (_, n) => cells[(n % 7) * cols + Math.floor(n / 7)]?.date);
  const last = days.findLastIndex((d) => d !== undefined);
  const stop = [active, selected].map((d) => (d ? days.indexOf(d) : -1)).find((n) => n >= 0) ?? last;

  const move = (e: KeyboardEvent<HTMLDivElement>) => {
    const here = (e.target as HTMLElement).dataset.date;
    const from = here ? days.indexOf(here) : -1;
    if (from < 0) return;
    const step = steps[e.key];
    const to = e.key === 'Home' ? days.findIndex((d) => d !== undefined) : e.key === 'End' ? last : step ? from + step : null;
    if (to === null) return;
    e.preventDefault();
    const date = days[to];
    if (date === undefined) return;
    setActive(date);
    box.current?.querySelector<HTMLElement>(`[data-date="${date}"]`)?.focus();
  };

  return (
    <div
      ref={box}
      className={styles.heatmap}
      style={style}
      role="group"
      aria-label={label}
      onKeyDown={move}
      onFocus={(e) => {
        const date = (e.target as HTMLElement).dataset.date;
        if (date) setActive(date);
      }}
    >
      {cells.map((c, i) => {
        if (!c) return <span key={i} className={styles.blank} aria-hidden="true" />;
        const paint = { background: c.color, opacity: c.opacity };
        if (onPick) {
          const count = c.count ?? 0;
          return (
            <button
              key={i}
              type="button"
              className={styles.cell}
              style={paint}
              data-date={c.date}
              tabIndex={c.date === days[stop] ? 0 : -1}
              title={`${c.date} · ${count} done`}
              aria-label={`${c.date}: ${count} tasks done`}
              onClick={() => onPick(c.date)}
            />
          );
        }
        return <span key={i} className={styles.cell} style={paint} role="img" title={c.date} aria-label={c.date} />;
      })}
    </div>
  );
});
