// One row of squares: the day's whole focus blocks, then the room left on the strip.
import { useMemo } from 'react';
import { blockStrip } from '../lib/compute';
import type { FocusDay, Settings } from '../lib/types';
import styles from './blocks.module.css';
import { useWidth } from './useWidth';

export function BlockStrip({ day, settings }: { day: FocusDay | null; settings: Settings }) {
  const [ref, width] = useWidth<HTMLDivElement>();
  const strip = useMemo(() => blockStrip(day, settings, width), [day, settings, width]);
  return (
    <div
      ref={ref}
      className={styles.strip}
      style={{ gridTemplateColumns: `repeat(${strip.columns}, minmax(0, 1fr))` }}
      role="img"
      aria-label={`${day?.count ?? 0} completed focus blocks`}
    >
      {strip.cells.map((c, i) => (
        <span key={i} className={styles.cell} style={{ background: c.color, opacity: c.opacity }} />
      ))}
    </div>
  );
}
