// The insights figures: the last seven days against the seven before, and bedtime against focus.
import {
  addDays,
  circularMean,
  dateKey,
  doneTasks,
  habitStats,
  minuteDiff,
  parseDateKey,
} from '../../lib/compute';
import type { DailyLog, FocusData, Settings, SleepData } from '../../lib/types';

export const MIN_PER_SIDE = 4;
export const LOOKBACK_DAYS = 56;

export interface DayMinutes {
  date: string;
  minutes: number;
}

export interface HabitDay {
  date: string;
  done: number;
  total: number;
  fraction: number;
  complete: boolean;
  tracked: boolean;
}

export interface SleepFigure {
  mean: number | null;
  spread: number | null;
  samples: number;
  previousMean: number | null;
  shift: number | null;
}

export interface RelationSide {
  days: number;
  averageMinutes: number | null;
}

export interface InsightsFigures {
  week: string[];
  previousWeek: string[];
  focus: {
    days: DayMinutes[];
    previousDays: DayMinutes[];
    total: number;
    previousTotal: number;
    change: number;
    changePercent: number | null;
    averagePerDay: number;
    bestDay: DayMinutes | null;
  };
  habits: {
    days: HabitDay[];
    completedDays: number;
    trackedDays: number;
    rate: number | null;
    rateChange: number | null;
    currentStreak: number;
    bestStreak: number;
  };
  wake: SleepFigure;
  bed: SleepFigure;
  relation: { early: RelationSide; late: RelationSide; usualBedtime: number | null; enough: boolean; difference: number | null };
}

const dates = (today: Date, from: number, count: number) =>
  Array.from({ length: count }, (_, i) => dateKey(addDays(today, from + i)));

const sum = (xs: readonly number[]) => xs.reduce((a, b) => a + b, 0);
const mean = (xs: readonly number[]) => (xs.length ? sum(xs) / xs.length : null);
const wrap = (x: number) => ((x % 1440) + 1440) % 1440;

function habitWeek(log: DailyLog, settings: Settings, week: string[]) {
  const h = settings.habits;
  const days = week.map((date): HabitDay => {
    const done = new Set(doneTasks(log, date, h.tasks)).size;
    const total = h.tasks.length;
    return {
      date,
      done,
      total,
      fraction: total ? Math.min(1, done / total) : 0,
      complete: done >= h.dayCompleteMin,
      tracked: date >= h.startDate && (h.endDate === '' || date <= h.endDate),
    };
  });
  const tracked = days.filter((d) => d.tracked);
  const completed = tracked.filter((d) => d.complete).length;
  return { days, completedDays: completed, trackedDays: tracked.length, rate: tracked.length ? completed / tracked.length : null };
}

function sleepFigure(times: Record<string, number>, week: string[], previous: string[]): SleepFigure {
  const now = week.flatMap((d) => (d in times ? [times[d]!] : []));
  const before = previous.flatMap((d) => (d in times ? [times[d]!] : []));
  const m = circularMean(now);
  const previousMean = circularMean(before);
  const spread = m !== null && now.length >= 2 ? Math.sqrt(mean(now.map((x) => minuteDiff(m, x) ** 2))!) : null;
  return {
    mean: m,
    spread,
    samples: now.length,
    previousMean,
    shift: m !== null && previousMean !== null ? minuteDiff(previousMean, m) : null,
  };
}

function median(sorted: readonly number[]): number {
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2]! : (sorted[n / 2 - 1]! + sorted[n / 2]!) / 2;
}

export function insightsFigures(
  settings: Settings,
  log: DailyLog,
  focus: FocusData,
  sleep: SleepData,
  now: Date,
): InsightsFigures {
  const today = parseDateKey(dateKey(now));
  const week = dates(today, -6, 7);
  const previousWeek = dates(today, -13, 7);
  const minutesOf = (date: string) => focus.days[date]?.minutes ?? 0;

  const days = week.map((date) => ({ date, minutes: minutesOf(date) }));
  const previousDays = previousWeek.map((date) => ({ date, minutes: minutesOf(date) }));
  const total = sum(days.map((d) => d.minutes));
  const previousTotal = sum(previousDays.map((d) => d.minutes));
  let bestDay: DayMinutes | null = null;
  for (const d of days) if (d.minutes > 0 && (!bestDay || d.minutes > bestDay.minutes)) bestDay = d;

  const current = habitWeek(log, settings, week);
  const previous = habitWeek(log, settings, previousWeek);
  const stats = habitStats(log, settings, today);

  const pairs: { bed: number; minutes: number }[] = [];
  const todayKey = dateKey(today);
  for (const date of dates(today, -(LOOKBACK_DAYS - 1), LOOKBACK_DAYS)) {
    const bed = sleep.beds[date];
    const next = dateKey(addDays(parseDateKey(date), 1));
    if (bed === undefined || next >= todayKey) continue;
    pairs.push({ bed: wrap(bed - 1080), minutes: minutesOf(next) });
  }
  const mid = pairs.length ? median(pairs.map((p) => p.bed).sort((a, b) => a - b)) : null;
  const side = (keep: (bed: number) => boolean): RelationSide => {
    const ms = pairs.filter((p) => keep(p.bed)).map((p) => p.minutes);
    return { days: ms.length, averageMinutes: mean(ms) };
  };
  const early = mid === null ? { days: 0, averageMinutes: null } : side((b) => b < mid);
  const late = mid === null ? { days: 0, averageMinutes: null } : side((b) => b > mid);
  const enough = early.days >= MIN_PER_SIDE && late.days >= MIN_PER_SIDE;

  return {
    week,
    previousWeek,
    focus: {
      days,
      previousDays,
      total,
      previousTotal,
      change: total - previousTotal,
      changePercent: previousTotal === 0 ? null : Math.round(((total - previousTotal) / previousTotal) * 100),
      averagePerDay: total / 7,
      bestDay,
    },
    habits: {
      ...current,
      rateChange:
        current.rate === null || previous.rate === null ? null : Math.round((current.rate - previous.rate) * 100),
      currentStreak: stats.currentStreak,
      bestStreak: stats.longestStreak,
    },
    wake: sleepFigure(sleep.wakes, week, previousWeek),
    bed: sleepFigure(sleep.beds, week, previousWeek),
    relation: {
      early,
      late,
      usualBedtime: mid === null ? null : wrap(mid + 1080),
      enough,
      difference: enough ? early.averageMinutes! - late.averageMinutes! : null,
    },
  };
}

let clockAtFormat: Intl.DateTimeFormat | null = null;

/** A minute of the day as a local clock text, free of any daylight-saving shift; none gives "—". */
export function clockAt(minute: number | null | undefined): string {
  if (minute === null || minute === undefined || !Number.isFinite(minute)) return '—';
  clockAtFormat ??= new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit', timeZone: 'UTC' });
  return clockAtFormat.format(new Date(Date.UTC(2000, 0, 1, 0, Math.round(minute))));
}
