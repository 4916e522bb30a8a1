// Every space side by side with today's totals, and the forms for a new space and the main one.
import { useEffect, useMemo, useState } from 'react';
import { ProgressBar } from '../components/ProgressBar';
import { Section } from '../components/Section';
import { addDays, dateKey, doneTasks, habitStats, parseDateKey } from '../lib/compute';
import { isFeatureOn } from '../lib/features';
import { own } from '../lib/own';
import {
  createSpace,
  daysText,
  doneSubtasks,
  focusMinutesBySpace,
  hoursMinutes,
  MAIN,
  MAX_SPACES,
  nextCountdown,
  runningSpace,
  spaceLog,
  spaceSettings,
  type SpaceCountdown,
} from '../lib/spaces';
import type { ExtraCountdown, Snapshot } from '../lib/types';
import type { ShellViewProps } from '.';
import styles from './spaces.module.css';

interface Card {
  id: string;
  name: string;
  color: string;
  title: string;
  tasks: number;
  todayDone: number;
  subtasksTotal: number;
  subtasksDone: number;
  currentStreak: number;
  percent: number;
  focusToday: number;
  focusWeek: number;
  countdown: SpaceCountdown | null;
  running: boolean;
  open: string;
}

export function overviewCards(snapshot: Snapshot, today: Date): Card[] {
  const D = dateKey(today);
  const week = focusMinutesBySpace(snapshot.focus, snapshot.spaces, dateKey(addDays(today, -6)), D);
  const day = focusMinutesBySpace(snapshot.focus, snapshot.spaces, D, D);
  const running = runningSpace(snapshot);
  const features = snapshot.preferences.features;
  const main = snapshot.settings;
  const mainCountdowns: ExtraCountdown[] = [
    ...(isFeatureOn(features, 'countdown') ? [{ id: 'main', ...main.countdown }] : []),
    ...features.extraCountdowns.items,
  ];
  const entries = [
    {
      id: MAIN,
      name: snapshot.spaces.main.name,
      color: snapshot.spaces.main.color,
      settings: main,
      log: snapshot.dailyLog,
      subtasks: snapshot.spaces.main.subtasks,
      countdowns: mainCountdowns,
      open: isFeatureOn(features, 'habits') ? 'Habits' : 'Today',
    },
    ...snapshot.spaces.spaces.map((s) => ({
      id: s.id,
      name: s.name,
      color: s.color,
      settings: spaceSettings(main, s),
      log: spaceLog(snapshot, s.id),
      subtasks: s.subtasks,
      countdowns: s.countdowns,
      open: `space:${s.id}`,
    })),
  ];
  return entries.map((e) => {
    const tasks = e.settings.habits.tasks;
    const stats = habitStats(e.log, e.settings, today);
    let subtasksTotal = 0;
    let subtasksDone = 0;
    for (const t of tasks) {
      const list = own(e.subtasks, t) ?? [];
      subtasksTotal += list.length;
      subtasksDone += doneSubtasks(e.log, D, t, list).length;
    }
    return {
      id: e.id,
      name: e.name,
      color: e.color,
      title: e.settings.habits.title,
      tasks: tasks.length,
      todayDone: new Set(doneTasks(e.log, D, tasks)).size,
      subtasksTotal,
      subtasksDone,
      currentStreak: stats.currentStreak,
      percent: stats.percent,
      focusToday: day[e.id] ?? 0,
      focusWeek: week[e.id] ?? 0,
      countdown: nextCountdown(e.countdowns, today),
      running: running === e.id,
      open: e.open,
    };
  });
}

function SpaceCard({ card, navigate }: { card: Card; navigate: (id: string) => void }) {
  const pct = card.tasks ? Math.round((card.todayDone / card.tasks) * 100) : 0;
  return (
    <article className={styles.card} style={{ '--space': card.color } as React.CSSProperties}>
      <header className={styles.cardHead}>
        <h2 className={styles.cardName}>
          <span className={styles.dot} style={{ background: card.color }} aria-hidden="true" />
          {card.name}
        </h2>
        {card.running && <span className="tag tag-green">FOCUSING</span>}
      </header>
      <p className="muted">{card.title}</p>
      <p className={styles.todayLine}>
        <span>{`${card.todayDone} / ${card.tasks} today`}</span>
        <span>{`${pct}%`}</span>
      </p>
      <ProgressBar
        value={card.tasks ? card.todayDone / card.tasks : 0}
        color={card.color}
        label={`${card.name}: ${card.todayDone} of ${card.tasks} tasks done today`}
      />
      <dl className={styles.facts}>
        {card.subtasksTotal > 0 && (
          <div>
            <dt>Subtasks</dt>
            <dd>{`${card.subtasksDone} / ${card.subtasksTotal}`}</dd>
          </div>
        )}
        <div>
          <dt>Streak</dt>
          <dd>{`${card.currentStreak}d`}</dd>
        </div>
        <div>
          <dt>Rate</dt>
          <dd>{`${card.percent}%`}</dd>
        </div>
        <div>
          <dt>Focus</dt>
          <dd>{`${hoursMinutes(card.focusToday)} · ${hoursMinutes(card.focusWeek)}/wk`}</dd>
        </div>
      </dl>
      {card.countdown && (
        <p className={styles.todayLine}>
          <span>{card.countdown.title}</span>
          <span>{`${daysText(card.countdown.daysLeft)} left`}</span>
        </p>
      )}
      <button type="button" onClick={() => navigate(card.open)}>
        {`Open ${card.name} →`}
      </button>
    </article>
  );
}

function NewSpaceForm({ snapshot, now, busy, run, navigate }: ShellViewProps) {
  const [name, setName] = useState('');
  const [problem, setProblem] = useState('');
  const file = snapshot.spaces;
  const full = file.spaces.length >= MAX_SPACES;
  const submit = async () => {
    const trimmed = name.trim();
    if (!trimmed) return;
    if (file.spaces.some((s) => s.name.toLowerCase() === trimmed.toLowerCase())) {
      setProblem('A space with that name already exists.');
      return;
    }
    setProblem('');
    const space = createSpace(file, trimmed, dateKey(now));
    if (await run({ kind: 'save_spaces', spaces: { ...file, spaces: [...file.spaces, space] } })) {
      setName('');
      navigate(`space:${space.id}`);
    }
  };
  return (
    <Section title="New space" aside={<span className="tag">WORK · SIDE PROJECT · STUDY</span>}>
      <p className="caption">
        A space has its own task list, history, countdowns and focus time. Sleep stays shared. Spaces live in your data
        folder, so a computer that shares it sees them too.
      </p>
      <form
        className={styles.form}
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label className={styles.field}>
          <span>Name</span>
          <input
            value={name}
            maxLength={60}
            placeholder="Work"
            disabled={busy || full}
            onChange={(e) => setName(e.target.value)}
          />
        </label>
        <button type="submit" className="primary" disabled={busy || full || name.trim() === ''}>
          Create space +
        </button>
        <span className="muted">{`${file.spaces.length + 1} / 13`}</span>
      </form>
      {problem && (
        <p className={styles.problem} role="alert">
          {problem}
        </p>
      )}
    </Section>
  );
}

function MainSpaceForm({ snapshot, busy, run }: ShellViewProps) {
  const main = snapshot.spaces.main;
  const [name, setName] = useState(main.name);
  const [color, setColor] = useState(main.color);
  useEffect(() => {
    setName(main.name);
    setColor(main.color);
  }, [main.name, main.color]);
  const trimmed = name.trim();
  const changed = trimmed !== main.name || color !== main.color;
  return (
    <Section collapsible title={`${main.name} space`} aside={<span className="tag">SHARED WITH PHONE</span>}>
      <p className="caption">
        Your first space uses the shared settings: its tasks are edited in Settings, and its countdown and focus are the
        ones the phone shows.
      </p>
      <form
        className={styles.form}
        onSubmit={(e) => {
          e.preventDefault();
          if (busy || !trimmed || !changed) return;
          void run({ kind: 'save_spaces', spaces: { ...snapshot.spaces, main: { ...main, name: trimmed, color } } });
        }}
      >
        <label className={styles.field}>
          <span>Name</span>
          <input value={name} maxLength={60} onChange={(e) => setName(e.target.value)} />
        </label>
        <label className={styles.field}>
          <span>Colour</span>
          <input type="color" value={color} onChange={(e) => setColor(e.target.value)} />
        </label>
        <button type="submit" disabled={busy || !trimmed || !changed}>
          Save
        </button>
      </form>
    </Section>
  );
}

export function OverviewView(props: ShellViewProps) {
  const { snapshot, now, navigate } = props;
  const today = dateKey(now);
  const cards = useMemo(() => overviewCards(snapshot, parseDateKey(today)), [snapshot, today]);
  const sum = (f: (c: Card) => number) => cards.reduce((n, c) => n + f(c), 0);
  return (
    <div className={styles.page}>
      <section className={styles.totals} aria-label="All spaces today">
        <dl className={styles.facts}>
          <div>
            <dt>Tasks today</dt>
            <dd>{`${sum((c) => c.todayDone)} / ${sum((c) => c.tasks)}`}</dd>
          </div>
          <div>
            <dt>Focus today</dt>
            <dd>{hoursMinutes(sum((c) => c.focusToday))}</dd>
          </div>
          <div>
            <dt>Focus, 7 days</dt>
            <dd>{hoursMinutes(sum((c) => c.focusWeek))}</dd>
          </div>
          <div>
            <dt>Spaces</dt>
            <dd>{cards.length}</dd>
          </div>
        </dl>
      </section>
      <div className={styles.cards}>
        {cards.map((c) => (
          <SpaceCard key={c.id} card={c} navigate={navigate} />
        ))}
      </div>
      <NewSpaceForm {...props} />
      <MainSpaceForm {...props} />
    </div>
  );
}
