// The Today page: the day card, focus, today's habits and the countdown, then the feature cards.
import { useMemo } from 'react';
import { todayCards, type ViewProps } from '../features/registry';
import { isFeatureOn } from '../lib/features';
import { CountdownView } from './CountdownView';
import { FocusView } from './FocusView';
import { HabitsView } from './HabitsView';
import { SleepDayCard } from './SleepDayCard';
import styles from './today.module.css';

export function TodayView(props: ViewProps) {
  const features = props.snapshot.preferences.features;
  const modules = [
    isFeatureOn(features, 'sleep') && (
      <div key="sleep" className={styles.day}>
        <SleepDayCard snapshot={props.snapshot} now={props.now} />
      </div>
    ),
    isFeatureOn(features, 'focus') && (
      <div key="focus" className={styles.focus}>
        <FocusView {...props} />
      </div>
    ),
    isFeatureOn(features, 'habits') && (
      <div key="habits" className={styles.habits}>
        <HabitsView {...props} compact />
      </div>
    ),
    isFeatureOn(features, 'countdown') && (
      <div key="countdown" className={styles.countdown}>
        <CountdownView snapshot={props.snapshot} now={props.now} />
      </div>
    ),
  ].filter(Boolean);
  const active = useMemo(() => todayCards(features), [features]);
  const cards = active.map(({ id, TodayCard }) =>
    TodayCard ? (
      <div key={id} data-feature={id}>
        <TodayCard {...props} />
      </div>
    ) : null,
  );
  if (modules.length === 4) {
    return (
      <>
        <div className={`${styles.grid} ${styles.all}`}>{modules}</div>
        {cards.length > 0 && <div className={`${styles.grid} ${styles.flow}`}>{cards}</div>}
      </>
    );
  }
  return (
    <div className={`${styles.grid} ${styles.flow}`}>
      {modules}
      {cards}
      {modules.length === 0 && cards.length === 0 && (
        <p className={styles.off}>
          Every module is switched off. Turn some back on in Settings → Features; your data is kept.
        </p>
      )}
    </div>
  );
}
