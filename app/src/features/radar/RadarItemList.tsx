// The list of upcoming entries, each coloured by how soon it is due.
import type { Appearance } from '../../lib/types';
import { radarUrgency, radarWhenLabel, urgencyColor, type RadarItem } from './radar';
import styles from './radar.module.css';

// Formatters are costly to build and the list is drawn on every tick of the clock.
let formats: { day: Intl.DateTimeFormat; time: Intl.DateTimeFormat } | null = null;

function radarFormats() {
  return (formats ??= {
    day: new Intl.DateTimeFormat(undefined, { weekday: 'short', month: 'short', day: 'numeric' }),
    time: new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit' }),
  });
}

/** The locale's time of day with two-digit minutes, as the radar's texts show a start. */
export function radarTime(ms: number): string {
  return radarFormats().time.format(new Date(ms));
}

function dateText(item: RadarItem): string {
  const f = radarFormats();
  const d = new Date(item.date);
  return item.allDay ? f.day.format(d) : `${f.day.format(d)}, ${f.time.format(d)}`;
}

const itemKey = (item: RadarItem) => item.id || JSON.stringify([item.kind, item.title, item.date]);

export interface RadarItemListProps {
  items: readonly RadarItem[];
  now: Date;
  appearance: Appearance;
  compact?: boolean;
}

export function RadarItemList({ items, now, appearance, compact = false }: RadarItemListProps) {
  return (
    <ol className={compact ? `${styles.list} ${styles.compact}` : styles.list} aria-label="Upcoming deadlines">
      {items.map((item) => {
        const color = appearance[urgencyColor(radarUrgency(item, now))];
        return (
          <li key={itemKey(item)} className={styles.row}>
            <span className={styles.bar} style={{ background: color }} aria-hidden="true" />
            <span className={styles.what}>
              <span className={styles.title}>{item.title}</span>
              <span className={styles.source}>
                {item.source} · {item.kind === 'reminder' ? 'Reminder' : 'Event'}
              </span>
            </span>
            <span className={styles.when}>
              <span className={styles.label} style={{ color }}>
                {radarWhenLabel(item, now)}
              </span>
              <span className={styles.date}>{dateText(item)}</span>
            </span>
          </li>
        );
      })}
    </ol>
  );
}
