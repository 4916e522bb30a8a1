// The Today card of the extra countdowns: days left and how far along each one is.
import { ProgressBar } from '../../components/ProgressBar';
import { Section } from '../../components/Section';
import type { ViewProps } from '../registry';
import { countdownProgress } from './progress';
import styles from './extra.module.css';

const days = (n: number) => (n === 1 ? 'day' : 'days');

export function ExtraCountdownsCard({ snapshot, now }: ViewProps) {
  const items = snapshot.preferences.features.extraCountdowns.items;
  return (
    <Section title="More countdowns" collapsible aside={<span className="tag">{items.length} TRACKED</span>}>
      {items.length === 0 ? (
        <p>No extra countdowns yet. Add some in Settings → Features.</p>
      ) : (
        <ul className={styles.cards}>
          {items.map((item) => {
            const p = countdownProgress(item, snapshot.settings, now);
            const state = p.finished
              ? 'Finished'
              : p.startsIn > 0
                ? 'Not started'
                : p.daysLeft === 0
                  ? 'Last day'
                  : null;
            return (
              <li key={item.id} className={styles.card}>
                <div className={styles.head}>
                  <h3>{item.title}</h3>
                  {state ?? (
                    <span className={styles.left}>
                      {p.daysLeft} <small>{p.daysLeft === 1 ? 'day left' : 'days left'}</small>
                    </span>
                  )}
                </div>
                <ProgressBar value={p.percent / 100} color="var(--green)" label={`${item.title}: ${p.percent}% elapsed`} />
                <p className={styles.line}>
                  {p.percent}% elapsed · {p.startsIn > 0 ? `starts in ${p.startsIn} ${days(p.startsIn)} · ` : ''}
                  {item.startDate} → {item.endDate}
                </p>
              </li>
            );
          })}
        </ul>
      )}
    </Section>
  );
}

