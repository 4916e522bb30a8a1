// A grid of day squares, laid out row by row; with a pick handler each day is a button.
import { memo } from 'react';
import type { GridCell } from '../lib/compute';
import type { Appearance } from '../lib/types';
import styles from './blocks.module.css';

export interface HeatmapProps {
  cells: readonly ((GridCell & { count?: number }) | null)[];
  columns: number;
  label: string;
  onPick?: (date: string) => void;
  fixedSize?: boolean;
  appearance: Pick<Appearance, 'cellSize' | 'gap'>;
}

export const Heatmap = memo(function Heatmap({ cells, columns, label, onPick, fixedSize = false, appearance }: HeatmapProps) {
  const cols = Math.max(1, columns);
  const style = {
    gridTemplateColumns: `repeat(${cols}, minmax(0, 1fr))`,
    ...(fixedSize ? { maxWidth: `${cols * appearance.cellSize + (cols - 1) * appearance.gap}px` } : {}),
  };
  return (
    <div className={styles.heatmap} style={style} role="group" aria-label={label}>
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
