// The insights page: focus, habits and sleep over the last week against the week before.
import { memo, useMemo } from 'react';
import { Section } from '../../components/Section';
import { dateKey, durationText, parseDateKey } from '../../lib/compute';
import { isFeatureOn } from '../../lib/features';
import type { FeatureViewProps } from '../registry';
import { clockAt, insightsFigures, LOOKBACK_DAYS, MIN_PER_SIDE, type InsightsFigures, type SleepFigure } from './figures';
import styles from './insights.module.css';

// Building a formatter is costly; the page names dozens of days.
const formats: Partial<Record<'weekday' | 'day', Intl.DateTimeFormat>> = {};
const weekday = (date: string) =>
  (formats.weekday ??= new Intl.DateTimeFormat(undefined, { weekday: 'short' })).format(parseDateKey(date));
const dayText = (date: string) =>
  (formats.day ??= new Intl.DateTimeFormat(undefined, { day: 'numeric', month: 'short' })).format(parseDateKey(date));
const duration = (m: number) => durationText(Math.round(m));
const tone = (v: number) => (v > 0 ? styles.up : v < 0 ? styles.down : styles.flat);

function Trend({ value, text }: { value: number; text: string }) {
  return <span className={`${styles.trend} ${tone(value)}`}>{text}</span>;
}

export function FocusChart({ focus }: { focus: InsightsFigures['focus'] }) {
  const scale = Math.max(1, ...focus.days.map((d) => d.minutes), ...focus.previousDays.map((d) => d.minutes));
  const height = (m: number) => (m / scale) * 92;
  const description = `Focus minutes per day over the last 7 days: ${focus.days
    .map((d) => `${weekday(d.date)} ${d.minutes}`)
    .join(', ')}. Total ${focus.total} minutes; the previous 7 days totalled ${focus.previousTotal}.`;
  return (
    <svg className={styles.chart} viewBox="0 0 308 132" width="308" height="132" role="img" aria-label={description}>
      <line x1="0" y1="110" x2="308" y2="110" className={styles.base} />
      {focus.days.map((d, i) => {
        const x = 44 * i + 9;
        const before = focus.previousDays[i]!.minutes;
        const h = height(d.minutes);
        const g = height(before);
        return (
          <g key={d.date}>
            <title>{`${weekday(d.date)} ${dayText(d.date)}: ${d.minutes} min (a week earlier: ${before} min)`}</title>
            {before > 0 && <rect className={styles.ghost} x={x - 2} y={110 - g} width="30" height={g} rx="3" />}
            {d.minutes > 0 && (
              <>
                <rect className={i === 6 ? styles.today : styles.bar} x={x} y={110 - h} width="26" height={h} rx="3" />
                <text className={styles.value} x={x + 13} y={110 - h - 5} textAnchor="middle">
                  {d.minutes}
                </text>
              </>
            )}
            <text className={styles.weekday} x={x + 13} y="126" textAnchor="middle">
              {weekday(d.date)}
            </text>
          </g>
        );
      })}
    </svg>
  );
}

function focusTrendText(f: InsightsFigures['focus']): string {
  if (f.total === 0 && f.previousTotal === 0) return 'No focus in either week';
  if (f.change === 0) return 'Same as the previous 7 days';
  const pct = f.changePercent === null ? '' : ` (${f.changePercent > 0 ? '+' : ''}${f.changePercent}%)`;
  return `${f.change > 0 ? '▲' : '▼'} ${duration(Math.abs(f.change))} vs previous 7 days${pct}`;
}

const FocusSection = memo(function FocusSection({ f }: { f: InsightsFigures['focus'] }) {
  return (
    <Section title="Focus" aside={<span className="tag">LAST 7 DAYS</span>}>
      <div className={styles.pair}>
        <div>
          <FocusChart focus={f} />
          <p className={styles.legend}>
            <span className={styles.key} aria-hidden="true" /> Minutes per day
            <span className={`${styles.key} ${styles.keyGhost}`} aria-hidden="true" /> Same day a week earlier
          </p>
        </div>
        <div>
          <p className={styles.label}>Week total</p>
          <p className={styles.big}>{duration(f.total)}</p>
          <p>
            <Trend value={f.change} text={focusTrendText(f)} />
          </p>
          <p className="muted">{`Previous 7 days: ${duration(f.previousTotal)}`}</p>
          <p className="muted">{`Average per day: ${duration(f.averagePerDay)}`}</p>
          <p className="muted">
            {`Best day: ${f.bestDay ? `${weekday(f.bestDay.date)} · ${duration(f.bestDay.minutes)}` : 'none yet'}`}
          </p>
        </div>
      </div>
    </Section>
  );
});

const HabitsSection = memo(function HabitsSection({ h }: { h: InsightsFigures['habits'] }) {
  const description = `Habit completion per day over the last 7 days: ${h.days
    .map((d) =>
      d.tracked ? `${weekday(d.date)} ${d.done} of ${d.total}${d.complete ? ', complete' : ''}` : `${weekday(d.date)} not tracked`,
    )
    .join('; ')}.`;
  return (
    <Section title="Habits" aside={<span className="tag">LAST 7 DAYS</span>}>
      <div className={styles.columns} role="img" aria-label={description}>
        {h.days.map((d) => (
          <div
            key={d.date}
            className={`${styles.column} ${d.tracked && d.complete ? styles.complete : ''} ${d.tracked ? '' : styles.untracked}`}
            title={`${weekday(d.date)} ${dayText(d.date)}: ${d.tracked ? `${d.done} of ${d.total} tasks` : 'not tracked'}`}
          >
            <span className={styles.track}>
              <span className={styles.fill} style={{ height: d.tracked ? `${Math.round(d.fraction * 100)}%` : 0 }} />
            </span>
            <span className={styles.weekdayLabel}>{weekday(d.date)}</span>
          </div>
        ))}
      </div>
      <dl className={styles.facts}>
        <div>
          <dt>Completed days</dt>
          <dd>{h.trackedDays ? `${h.completedDays} / ${h.trackedDays}` : '—'}</dd>
        </div>
        <div>
          <dt>Completion rate</dt>
          <dd>
            {h.rate === null ? '—' : `${Math.round(h.rate * 100)}%`}
            {h.rateChange !== null && h.rateChange !== 0 && (
              <>
                {' '}
                <Trend value={h.rateChange} text={`${h.rateChange > 0 ? '+' : ''}${h.rateChange} pts`} />
              </>
            )}
          </dd>
        </div>
        <div>
          <dt>Current streak</dt>
          <dd>{`${h.currentStreak}d`}</dd>
        </div>
        <div>
          <dt>Best streak</dt>
          <dd>{`${h.bestStreak}d`}</dd>
        </div>
      </dl>
      <p className="caption">A day counts as complete under your habit settings. The change compares with the previous 7 days.</p>
    </Section>
  );
});

function shiftText(s: SleepFigure): string {
  if (s.shift === null) return 'No earlier week to compare';
  if (Math.abs(s.shift) < 1) return 'Same as the previous week';
  return `${duration(Math.abs(s.shift))} ${s.shift > 0 ? 'later' : 'earlier'} than the previous week`;
}

function SleepFigureBlock({ label, s }: { label: string; s: SleepFigure }) {
  return (
    <div>
      <p className={styles.label}>{label}</p>
      <p className={styles.big}>{clockAt(s.mean)}</p>
      <p className="muted">
        {`Consistency ${s.spread === null ? '—' : `±${Math.round(s.spread)} min`}${s.samples === 1 ? ' (1 entry)' : ''}`}
      </p>
      <p className="muted">{shiftText(s)}</p>
    </div>
  );
}

const SleepSection = memo(function SleepSection({ wake, bed }: { wake: SleepFigure; bed: SleepFigure }) {
  return (
    <Section title="Sleep rhythm" aside={<span className="tag">LAST 7 DAYS</span>}>
      {wake.samples === 0 && bed.samples === 0 ? (
        <p className="muted">No wake or bed times logged in the last 7 days.</p>
      ) : (
        <div className={styles.pair}>
          <SleepFigureBlock label="Average wake" s={wake} />
          <SleepFigureBlock label="Average bed" s={bed} />
        </div>
      )}
      <p className="caption">Consistency is the typical spread around your average, in minutes. Smaller is steadier.</p>
    </Section>
  );
});

const RelationSection = memo(function RelationSection({ r }: { r: InsightsFigures['relation'] }) {
  const weeks = LOOKBACK_DAYS / 7;
  return (
    <Section title="Sleep and focus" aside={<span className="tag">{`LAST ${weeks} WEEKS`}</span>}>
      {r.enough ? (
        <>
          <div className={styles.pair}>
            {(
              [
                ['After an earlier bedtime', r.early],
                ['After a later bedtime', r.late],
              ] as const
            ).map(([label, side]) => (
              <div key={label}>
                <p className={styles.label}>{label}</p>
                <p className={styles.big}>{duration(side.averageMinutes ?? 0)}</p>
                <p className="muted">{`average focus · ${side.days} days`}</p>
              </div>
            ))}
          </div>
          <p>
            {`Your usual bedtime is ${clockAt(r.usualBedtime)}. `}
            {r.difference === 0
              ? 'You focus about the same either way.'
              : `On the day after going to bed earlier, you focused ${duration(Math.abs(r.difference!))} ${
                  r.difference! > 0 ? 'more' : 'less'
                } on average.`}
          </p>
          <p className="caption">A pattern, not a cause. Other things change from day to day too.</p>
        </>
      ) : (
        <>
          <p>Not enough data yet</p>
          <p className="caption">
            {`Needs at least ${MIN_PER_SIDE} days after an earlier and ${MIN_PER_SIDE} after a later bedtime than usual (so far ${r.early.days} and ${r.late.days}), counted over the last ${weeks} weeks.`}
          </p>
        </>
      )}
    </Section>
  );
});

export function InsightsView({ snapshot, now }: FeatureViewProps) {
  const { settings, dailyLog, focus, sleep } = snapshot;
  const today = dateKey(now);
  const fig = useMemo(
    () => insightsFigures(settings, dailyLog, focus, sleep, parseDateKey(today)),
    [settings, dailyLog, focus, sleep, today],
  );
  const features = snapshot.preferences.features;
  const on = (k: 'focus' | 'habits' | 'sleep') => isFeatureOn(features, k);
  const w = fig.week;
  const p = fig.previousWeek;
  const range = useMemo(
    () => `${dayText(w[0]!)} – ${dayText(w[6]!)}, compared with ${dayText(p[0]!)} – ${dayText(p[6]!)}`,
    [w, p],
  );
  return (
    <div className={styles.page}>
      <p className="muted">{range}</p>
      {on('focus') && <FocusSection f={fig.focus} />}
      {on('habits') && <HabitsSection h={fig.habits} />}
      {on('sleep') && <SleepSection wake={fig.wake} bed={fig.bed} />}
      {on('focus') && on('sleep') && <RelationSection r={fig.relation} />}
      {!on('focus') && !on('habits') && !on('sleep') && (
        <p className="muted">
          Every module is switched off, so there is nothing to review. Turn some back on in Settings → Features; your data
          is kept.
        </p>
      )}
    </div>
  );
}
