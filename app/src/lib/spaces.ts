// Work on the spaces file: new spaces, a space's view of the settings, and focus time per space.
import { addDays, dateKey, parseDateKey, dayDiff } from './compute';
import { own } from './own';
import type { DailyLog, ExtraCountdown, FocusData, Settings, Snapshot, Space, SpacesFile } from './types';

export const spacePalette = ['#58a6ff', '#ff9f43', '#39d353', '#f2cc60', '#ff5c5c', '#b392f0', '#56d4dd'] as const;
export const MAIN = 'main';
export const MAX_SPACES = 12;
export const MAX_SPACE_TASKS = 50;
export const MAX_COUNTDOWNS = 12;

function slug(name: string): string {
  const s = name
    .toLowerCase()
    .normalize('NFKD')
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 30);
  return s === '' ? 'space' : s;
}

function firstFree(base: string, taken: Set<string>, sep: string): string {
  if (!taken.has(base)) return base;
  for (let n = 2; ; n++) if (!taken.has(`${base}${sep}${n}`)) return `${base}${sep}${n}`;
}

export function createSpace(file: SpacesFile, name: string, startDate: string, color?: string): Space {
  const trimmed = name.trim();
  const id = firstFree(slug(trimmed), new Set([MAIN, ...file.spaces.map((s) => s.id)]), '-');
  const logId = firstFree(`Space_${id.replace(/-/g, '_')}`, new Set(file.spaces.map((s) => s.habits.logId)), '_');
  return {
    id,
    name: trimmed,
    color: color ?? spacePalette[(file.spaces.length + 1) % spacePalette.length]!,
    habits: {
      title: `${trimmed} tasks`.slice(0, 120),
      logId,
      startDate,
      endDate: '',
      tasks: ['First task'],
      archivedTasks: [],
      dayCompleteMin: 1,
    },
    subtasks: {},
    countdowns: [],
  };
}

export function spaceSettings(settings: Settings, space: Space): Settings {
  const first = space.countdowns[0];
  return {
    ...settings,
    countdown: first ? { title: first.title, startDate: first.startDate, endDate: first.endDate } : settings.countdown,
    habits: { ...space.habits, focusThresholds: {} },
  };
}

export const spaceLog = (snapshot: Snapshot, id: string): DailyLog => own(snapshot.spaceLogs, id) ?? {};

export function doneSubtasks(log: DailyLog, date: string, task: string, subtasks: readonly string[]): string[] {
  const day = new Set(log[date] ?? []);
  return subtasks.filter((s) => day.has(`${task} › ${s}`));
}

/** Focus minutes credited to each space between two dates, both included. */
export function focusMinutesBySpace(focus: FocusData, file: SpacesFile, from: string, to: string): Record<string, number> {
  const out: Record<string, number> = { [MAIN]: 0 };
  for (const s of file.spaces) out[s.id] = 0;
  const within = (d: string) => d >= from && d <= to;
  for (const [d, day] of Object.entries(focus.baseline ?? {})) if (within(d)) out[MAIN]! += day.minutes;
  if (!focus.sessions) {
    for (const [d, day] of Object.entries(focus.days)) if (within(d)) out[MAIN]! += day.minutes;
    return out;
  }
  for (const [key, s] of Object.entries(focus.sessions)) {
    if (s.type !== 'focus' || !within(s.date)) continue;
    const space = file.focus[key]?.space;
    const to = space !== undefined && Object.hasOwn(out, space) ? space : MAIN;
    out[to]! += s.creditedMinutes;
  }
  return out;
}

/** The space a running focus timer counts for; none during a break or with no timer. */
export function runningSpace(snapshot: Snapshot): string | null {
  const t = snapshot.focus.state;
  if (!t || t.type !== 'focus') return null;
  const id = snapshot.spaces.focus[String(t.start)]?.space;
  return id !== undefined && snapshot.spaces.spaces.some((s) => s.id === id) ? id : MAIN;
}

/** The space a running timer of either kind was started for ("main" when none is recorded). */
export function timerSpace(snapshot: Snapshot): string | null {
  const t = snapshot.focus.state;
  if (!t) return null;
  const id = snapshot.spaces.focus[String(t.start)]?.space;
  return id !== undefined && snapshot.spaces.spaces.some((s) => s.id === id) ? id : MAIN;
}

/** Minutes as the space pages write them: 45m, 1h 05m. */
export function hoursMinutes(minutes: number): string {
  const m = Math.max(0, Math.round(minutes));
  return m < 60 ? `${m}m` : `${Math.floor(m / 60)}h ${String(m % 60).padStart(2, '0')}m`;
}

export const daysText = (n: number): string => (n === 1 ? '1 day' : `${n} days`);

/** The id of a countdown added to a list: c{k}, k from the list's length plus one upward. */
export function nextCountdownId(list: readonly ExtraCountdown[]): string {
  const ids = new Set(list.map((c) => c.id));
  let k = list.length + 1;
  while (ids.has(`c${k}`)) k++;
  return `c${k}`;
}

export function newCountdown(list: readonly ExtraCountdown[], today: Date): ExtraCountdown {
  return { id: nextCountdownId(list), title: 'Deadline', startDate: dateKey(today), endDate: dateKey(addDays(today, 30)) };
}

export interface SpaceCountdown {
  title: string;
  total: number;
  elapsed: number;
  daysLeft: number;
  percent: number;
  endDate: string;
}

/** The countdown a space card shows: the first of those not yet over, by end date. */
export function nextCountdown(list: readonly ExtraCountdown[], today: Date): SpaceCountdown | null {
  const kept = list
    .map((c) => {
      const start = parseDateKey(c.startDate);
      const end = parseDateKey(c.endDate);
      const total = dayDiff(end, start) + 1;
      const elapsed = Math.min(total, Math.max(0, dayDiff(today, start) + 1));
      return {
        title: c.title,
        total,
        elapsed,
        daysLeft: Math.max(0, dayDiff(end, today)),
        percent: Math.round((elapsed / total) * 100),
        endDate: c.endDate,
        over: dayDiff(today, end) > 0,
      };
    })
    .filter((c) => !c.over)
    .sort((a, b) => (a.endDate < b.endDate ? -1 : a.endDate > b.endDate ? 1 : 0));
  if (!kept[0]) return null;
  const { over: _over, ...c } = kept[0];
  return c;
}
