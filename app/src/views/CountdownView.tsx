// The countdown page: one square per day from the start to the big date.
import { useMemo } from 'react';
import { Heatmap } from '../components/Heatmap';
import { Section } from '../components/Section';
import { StatList } from '../components/StatList';
import type { ViewProps } from '../features/registry';
import { countdownGrid } from '../lib/compute';
import styles from './views.module.css';

export function CountdownView({ snapshot, now }: Pick<ViewProps, 'snapshot' | 'now'>) {
  const settings = snapshot.settings;
  const c = settings.countdown;
  // Today's square brightens over the day; a minute's step is too small to see, so the grid is
  // drawn again once a minute rather than on every tick.
  const minute = Math.floor(now.getTime() / 60000);
  const g = useMemo(() => countdownGrid(settings, new Date(minute * 60000)), [settings, minute]);
  return (
    <Section title={c.title} index="04" aside={<span className="tag">ONE SQUARE / ONE DAY</span>}>
      <div className={styles.countHead}>
        <p className={styles.big}>
          {g.daysLeft} <small>days left</small>
        </p>
        <p className="muted">
          A little perspective.
          <br />
          Make the days count.
        </p>
      </div>
      <Heatmap cells={g.cells} columns={g.columns} label="Countdown days" fixedSize appearance={settings.appearance} />
      <StatList
        items={[
          ['Progress', `${g.percent}%`],
          ['Day', `${g.elapsed} / ${g.total}`],
          ['Weeks left', g.weeksLeft],
        ]}
      />
      <p className="caption">{`${c.startDate} → ${c.endDate} · columns read top to bottom`}</p>
    </Section>
  );
}
