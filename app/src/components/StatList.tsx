// Label and value pairs, in the given order.
import type { ReactNode } from 'react';
import styles from './blocks.module.css';

export function StatList({ items }: { items: readonly (readonly [string, ReactNode])[] }) {
  return (
    <dl className={styles.stats}>
      {items.map(([label, value]) => (
        <div key={label}>
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}
