// Everything the views show, computed from records and a moment in local time.
import { isDateKey, parseRecord, rules } from './records';
import type { DailyLog, FocusData, FocusDay, Settings, SleepData, SleepPlan, TimerState } from './types';

export const DAY_MS = 86400000;
export const HOUR_MS = 3600000;
export const MINUTE_MS = 60000;

// ---- argument guards

function moment(d: Date): Date {
  if (!(d instanceof Date) || Number.isNaN(d.getTime())) throw new Error('Invalid date');
  return d;
}

function finite(n: number): number {
  if (typeof n !== 'number' || !Number.isFinite(n)) throw new Error('Expected a finite number');
  return n;
}

/** Halves go up, as the figures on the page expect. */
const round = (x: number): number => Math.floor(x + 0.5);

// ---- calendar days

const pad = (n: number, width: number) => String(n).padStart(width, '0');

export function dateKey(d: Date): string {
  moment(d);
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1, 2)}-${pad(d.getDate(), 2)}`;
}

function localDate(y: number, m: number, d: number, minutes = 0): Date {
  const out = new Date(2000, 0, 1, 0, 0, 0, 0);
  out.setFullYear(y, m, d); // setFullYear keeps years below 100 as they are
  out.setHours(0, minutes, 0, 0);
  return out;
}

export function parseDateKey(text: string): Date {
  parseRecord(rules.date, text);
  const [y, m, d] = text.split('-').map(Number) as [number, number, number];
  return localDate(y, m - 1, d);
}

export function startOfDay(d: Date): Date {
  moment(d);
  return localDate(d.getFullYear(), d.getMonth(), d.getDate());
}

export function addDays(d: Date, n: number): Date {
  moment(d);
  if (!Number.isInteger(n)) throw new Error('Expected whole calendar days');
  return localDate(d.getFullYear(), d.getMonth(), d.getDate() + n);
}

export function dayDiff(a: Date, b: Date): number {
  return round((startOfDay(a).getTime() - startOfDay(b).getTime()) / DAY_MS);
}

export function doneTasks(log: DailyLog, key: string, tasks: readonly string[]): string[] {
  const names = new Set(tasks);
  return (log[key] ?? []).filter((e) => names.has(e));
}

// ---- habits and countdown

export interface HabitStats {
  elapsed: number;
  total: number | null;
  completedDays: number;
  missedDays: number;
  todayDone: number;
  daysLeft: number | null;
  percent: number;
  currentStreak: number;
  longestStreak: number;
  taskRates: Record<string, number>;
}

export function habitStats(log: DailyLog, settings: Settings, now: Date): HabitStats {
  const h = settings.habits;
  const start = parseDateKey(h.startDate);
  const end = h.endDate ? parseDateKey(h.endDate) : null;
  const today = startOfDay(now);
  const total = end ? dayDiff(end, start) + 1 : null;
  let elapsed = Math.max(0, dayDiff(today, start) + 1);
  if (total !== null) elapsed = Math.min(elapsed, total);

  const counts = new Map<string, number>();
  const complete: boolean[] = [];
  let run = 0;
  let longest = 0;
  let completedDays = 0;
  for (let i = 0; i < elapsed; i++) {
    const entries = doneTasks(log, dateKey(addDays(start, i)), h.tasks);
    for (const t of new Set(entries)) counts.set(t, (counts.get(t) ?? 0) + 1);
    // A task entered twice counts twice toward the day, as the streak saver counts it.
    const ok = entries.length >= h.dayCompleteMin;
    complete.push(ok);
    if (ok) {
      completedDays++;
      run++;
      longest = Math.max(longest, run);
    } else run = 0;
  }
  let currentStreak = run;
  const lastIsToday = elapsed > 0 && dayDiff(addDays(start, elapsed - 1), today) === 0;
  if (lastIsToday && !complete[elapsed - 1]) {
    currentStreak = 0;
    for (let i = elapsed - 2; i >= 0 && complete[i]; i--) currentStreak++;
  }
  const taskRates: Record<string, number> = Object.create(null); // task names are user text
  for (const t of h.tasks) taskRates[t] = elapsed ? ((counts.get(t) ?? 0) / elapsed) * 100 : 0;
  return {
    elapsed,
    total,
    completedDays,
    missedDays: Math.max(0, elapsed - completedDays),
    todayDone: new Set(doneTasks(log, dateKey(today), h.tasks)).size,
    daysLeft: end ? Math.max(0, dayDiff(end, today)) : null,
    percent: elapsed ? round((completedDays / elapsed) * 100) : 0,
    currentStreak,
    longestStreak: longest,
    taskRates,
  };
}

export interface GridCell {
  date: string;
  color: string;
  opacity: number;
}
export type CountdownCell = GridCell | null;
export type HabitCell = (GridCell & { count: number }) | null;

export interface CountdownGrid {
  total: number;
  elapsed: number;
  daysLeft: number;
  percent: number;
  weeksLeft: number;
  columns: number;
  cells: CountdownCell[];
}

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

function weekGrid<T>(first: Date, columns: number, end: Date | null, cell: (day: Date) => T): (T | null)[] {
  const cells: (T | null)[] = [];
  for (let r = 0; r < 7; r++) {
    for (let c = 0; c < columns; c++) {
      const day = addDays(first, 7 * c + r);
      cells.push(end && dayDiff(day, end) > 0 ? null : cell(day));
    }
  }
  return cells;
}

export function countdownGrid(settings: Settings, now: Date): CountdownGrid {
  const start = parseDateKey(settings.countdown.startDate);
  const end = parseDateKey(settings.countdown.endDate);
  const today = startOfDay(now);
  const fraction = clamp((moment(now).getTime() - today.getTime()) / DAY_MS, 0, 1);
  const a = settings.appearance;
  const total = dayDiff(end, start) + 1;
  const elapsed = Math.min(total, Math.max(0, dayDiff(today, start) + 1));
  const daysLeft = Math.max(0, dayDiff(end, today));
  const columns = Math.ceil(total / 7);
  const cells = weekGrid(start, columns, end, (day) => {
    const k = dayDiff(day, today);
    const date = dateKey(day);
    if (k < 0) return { date, color: a.green, opacity: 1 };
    if (k === 0) return { date, color: a.text, opacity: a.emptyOpacity + fraction * (1 - a.emptyOpacity) };
    return { date, color: a.text, opacity: a.emptyOpacity };
  });
  return {
    total,
    elapsed,
    daysLeft,
    percent: round(100 * clamp((elapsed - 1 + fraction) / total, 0, 1)),
    weeksLeft: Math.floor(daysLeft / 7),
    columns,
    cells,
  };
}

function fitColumns(width: number, settings: Settings): number {
  if (!(finite(width) > 0)) throw new Error('Width must be positive');
  const { gap, cellSize } = settings.appearance;
  let columns = Math.max(1, round((width + gap) / (cellSize + gap)));
  if (gap > 0) columns = Math.min(columns, Math.ceil(width / gap));
  return columns;
}

export function habitGrid(
  log: DailyLog,
  settings: Settings,
  today: Date,
  width: number,
): { cells: HabitCell[]; columns: number } {
  const h = settings.habits;
  const a = settings.appearance;
  const end = h.endDate ? parseDateKey(h.endDate) : null;
  let columns: number;
  let first: Date;
  if (end) {
    first = parseDateKey(h.startDate);
    columns = Math.ceil((dayDiff(end, first) + 1) / 7);
    if (!(finite(width) > 0)) throw new Error('Width must be positive');
  } else {
    columns = fitColumns(width, settings);
    first = addDays(today, -(7 * columns - 1));
  }
  const cells = weekGrid(first, columns, end, (day) => {
    const date = dateKey(day);
    const count = new Set(doneTasks(log, date, h.tasks)).size;
    if (count > 0) {
      return {
        date,
        count,
        color: habitColor(count, settings),
        opacity: Math.min(1, a.minDoneOpacity + (count / h.tasks.length) * (1 - a.minDoneOpacity)),
      };
    }
    return { date, count, color: a.text, opacity: dayDiff(day, today) > 0 ? a.futureOpacity : a.emptyOpacity };
  });
  return { cells, columns };
}

export function habitColor(count: number, settings: Settings): string {
  const s = settings.habits.tasks.length;
  const a = settings.appearance;
  if (count >= s) return a.green;
  const p = s === 2 ? 0.5 : (count - 1) / (s - 2);
  const q = clamp(2 * p, 0, 2);
  const i = Math.min(1, Math.floor(q));
  const stops = [a.red, a.orange, a.yellow];
  return blendColor(stops[i]!, stops[i + 1]!, q - i);
}

const hexColour = /^#[0-9a-fA-F]{6}$/;

export function blendColor(from: string, to: string, fraction: number): string {
  if (!hexColour.test(from) || !hexColour.test(to)) throw new Error('Invalid hex color');
  if (!(fraction >= 0 && fraction <= 1)) throw new Error('Blend must be between zero and one');
  let out = '#';
  for (let i = 1; i < 7; i += 2) {
    const f = parseInt(from.slice(i, i + 2), 16);
    const t = parseInt(to.slice(i, i + 2), 16);
    out += round(f + (t - f) * fraction)
      .toString(16)
      .padStart(2, '0');
  }
  return out;
}

// ---- focus

function checkBlock(blockMinutes: number): void {
  if (!Number.isInteger(blockMinutes) || blockMinutes < 1 || blockMinutes > 240) throw new Error('Invalid block length');
}

export function blocksIn(minutes: number, blockMinutes: number): number {
  checkBlock(blockMinutes);
  return Math.max(0, Math.floor(finite(minutes) / blockMinutes));
}

export function normaliseLedger(focusData: FocusData, blockMinutes: number): FocusData {
  checkBlock(blockMinutes);
  const d = parseRecord(rules.focusData, focusData);
  if (!d.sessions) {
    if (!d.baseline) d.baseline = structuredClone(d.days);
    d.sessions = {};
  }
  const days: Record<string, FocusDay> = structuredClone(d.baseline ?? {});
  const keys = Object.keys(d.sessions).sort((x, y) => Number(x) - Number(y));
  for (const k of keys) {
    const s = d.sessions[k]!;
    if (s.type !== 'focus' || s.creditedMinutes <= 0) continue;
    const day = (days[s.date] ??= { count: 0, minutes: 0 });
    day.minutes += s.creditedMinutes;
  }
  for (const day of Object.values(days)) day.count = Math.floor(day.minutes / blockMinutes);
  d.days = days;
  return d;
}

export function finishTimer(
  focusData: FocusData,
  end: Date,
  credit: number,
  blockMinutes: number,
): { data: FocusData; creditedMinutes: number } {
  const d = normaliseLedger(focusData, blockMinutes);
  const t = d.state;
  if (!t) return { data: d, creditedMinutes: 0 };
  const key = String(t.start);
  const sessions = d.sessions!;
  let creditedMinutes = 0;
  if (!(key in sessions)) {
    sessions[key] = {
      type: t.type,
      minutes: t.minutes,
      creditedMinutes: credit,
      end: moment(end).getTime(),
      date: dateKey(end),
      ...(t.task !== undefined ? { task: t.task } : {}),
    };
    creditedMinutes = credit;
  }
  d.state = null;
  return { data: normaliseLedger(d, blockMinutes), creditedMinutes };
}

export function settleTimer(focusData: FocusData, now: Date, blockMinutes: number): FocusData {
  const d = normaliseLedger(focusData, blockMinutes);
  const t = d.state;
  if (t && moment(now).getTime() >= t.end) {
    return finishTimer(d, new Date(t.end), t.type === 'focus' ? t.minutes : 0, blockMinutes).data;
  }
  return d;
}

export function timerText(timer: TimerState, now: Date): string {
  const secs = clamp(Math.ceil((timer.end - moment(now).getTime()) / 1000), 0, timer.minutes * 60);
  return `${Math.floor(secs / 60)}:${pad(secs % 60, 2)}`;
}

export function blockStrip(
  day: FocusDay | null | undefined,
  settings: Settings,
  width: number,
): { columns: number; cells: { color: string; opacity: number }[] } {
  const columns = fitColumns(width, settings);
  const done = Math.floor((day?.minutes ?? 0) / settings.focus.blockMinutes);
  const a = settings.appearance;
  const cells = Array.from({ length: columns }, (_, i) =>
    i < done ? { color: a.green, opacity: 1 } : { color: a.text, opacity: a.futureOpacity },
  );
  return { columns, cells };
}

// ---- minutes of day and sleep

export function wrapMinute(x: number): number {
  const m = round(finite(x)) % 1440;
  return m < 0 ? m + 1440 : m + 0; // + 0 turns -0 into 0
}

export function minuteDiff(a: number, b: number): number {
  const d = (((finite(b) - finite(a) + 720) % 1440) + 1440) % 1440;
  return d - 720;
}

export function circularMean(minutes: readonly number[]): number | null {
  if (minutes.length === 0) return null;
  let sin = 0;
  let cos = 0;
  for (const m of minutes) {
    const angle = (finite(m) / 1440) * 2 * Math.PI;
    sin += Math.sin(angle);
    cos += Math.cos(angle);
  }
  // Opposite times cancel to a zero vector, whose angle is taken as midnight.
  if (Math.abs(sin) < 1e-9 && Math.abs(cos) < 1e-9) return 0;
  return wrapMinute((Math.atan2(sin, cos) / (2 * Math.PI)) * 1440);
}

export function clockOrNull(text: string): number | null {
  const m = /^([01]\d|2[0-3]):([0-5]\d)$/.exec(text);
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

export function parseClock(text: string): number {
  const m = clockOrNull(text);
  if (m === null) throw new Error('Invalid HH:MM');
  return m;
}

export function atMinute(day: Date, minutes: number): Date {
  const s = startOfDay(day);
  return localDate(s.getFullYear(), s.getMonth(), s.getDate(), finite(minutes));
}

// The day state and the averages are asked for every second; the logged times change far less
// often, and a changed log is a new object.
const latestCache = new WeakMap<object, Map<number, string[]>>();

/** The n greatest keys in ascending order, without sorting a history of years every second. */
function latestKeys(m: Record<string, unknown>, n: number): string[] {
  let byCount = latestCache.get(m);
  if (!byCount) latestCache.set(m, (byCount = new Map()));
  const hit = byCount.get(n);
  if (hit) return hit;
  const top: string[] = [];
  for (const k of Object.keys(m)) {
    if (top.length === n && k <= top[0]!) continue;
    let i = top.length;
    while (i > 0 && top[i - 1]! > k) i--;
    top.splice(i, 0, k);
    if (top.length > n) top.shift();
  }
  byCount.set(n, top);
  return top;
}

export function averageWindow(m: Record<string, number>, n: number): { mean: number | null; n: number } {
  if (!Number.isInteger(n) || n < 1) throw new Error('Invalid average window');
  const keys = latestKeys(m, n);
  return { mean: circularMean(keys.map((k) => m[k]!)), n: keys.length };
}

export interface SleepEstimate {
  wake: number;
  bed: number;
  nWake: number;
  nBed: number;
  bedEst: boolean;
}

export function sleepEstimate(sleepData: SleepData, settings: Settings): SleepEstimate | null {
  const days = settings.sleep.averageDays;
  const w = averageWindow(sleepData.wakes, days);
  if (w.mean === null) return null;
  const b = averageWindow(sleepData.beds, days);
  if (b.mean === null) {
    return { wake: w.mean, bed: wrapMinute(w.mean - 60 * settings.sleep.sleepHours), nWake: w.n, nBed: 0, bedEst: true };
  }
  return { wake: w.mean, bed: b.mean, nWake: w.n, nBed: b.n, bedEst: false };
}

export function sleepTargets(settings: Settings): { wake: number; bed: number } {
  const wake = parseClock(settings.sleep.targetWake);
  const bed = settings.sleep.targetBed
    ? parseClock(settings.sleep.targetBed)
    : wrapMinute(wake - 60 * settings.sleep.sleepHours);
  return { wake, bed };
}

export function stepToward(from: number, target: number, nights: number, step: number): number {
  if (!(finite(nights) >= 0) || !(finite(step) > 0)) throw new Error('Invalid plan step');
  const d = minuteDiff(from, target);
  return wrapMinute(from + Math.sign(d) * Math.min(Math.abs(d), step * nights));
}

export function sleepPlanLength(plan: { wake: number; bed: number }, settings: Settings): number {
  const t = sleepTargets(settings);
  const far = Math.max(Math.abs(minuteDiff(plan.wake, t.wake)), Math.abs(minuteDiff(plan.bed, t.bed)));
  return Math.ceil(far / settings.sleep.stepMinutes);
}

export interface PlanNight {
  night: number;
  wake: number;
  bed: number;
  current: boolean;
}

export function sleepPlanNights(sleepData: SleepData, now: Date, settings: Settings): PlanNight[] {
  const plan: SleepPlan | null = sleepData.plan;
  const base = plan ?? sleepEstimate(sleepData, settings);
  if (!base) return [];
  const t = sleepTargets(settings);
  const step = settings.sleep.stepMinutes;
  const current = plan ? Math.max(0, dayDiff(now, parseDateKey(plan.start))) + 1 : null;
  return Array.from({ length: sleepPlanLength(base, settings) }, (_, i) => ({
    night: i + 1,
    wake: stepToward(base.wake, t.wake, i + 1, step),
    bed: stepToward(base.bed, t.bed, i + 1, step),
    current: current === i + 1,
  }));
}

export interface SleepDayState {
  wake: Date;
  logged: boolean;
  asleep: boolean;
  bed: Date;
  elapsedMinutes: number;
  leftMinutes: number;
  progress: number;
  color: string;
  phase: string | null;
  status: string;
  planIndex: number | null;
}

export function sleepDayState(sleepData: SleepData, now: Date, settings: Settings): SleepDayState {
  const s = settings.sleep;
  const nowMs = moment(now).getTime();
  const t = sleepTargets(settings);
  const limit = (s.awakeHours + 6) * HOUR_MS;
  let wake: Date | null = null;
  for (const k of latestKeys(sleepData.wakes, 3)) {
    if (!isDateKey(k)) continue;
    const w = atMinute(parseDateKey(k), sleepData.wakes[k]!);
    if (w.getTime() <= nowMs && nowMs - w.getTime() < limit && (!wake || w > wake)) wake = w;
  }
  const logged = wake !== null;
  const plan = sleepData.plan;
  if (!wake) {
    const today = startOfDay(now);
    let minute: number;
    if (plan) minute = stepToward(plan.wake, t.wake, Math.max(0, dayDiff(today, parseDateKey(plan.start))), s.stepMinutes);
    else minute = sleepEstimate(sleepData, settings)?.wake ?? t.wake;
    wake = atMinute(today, minute);
  }
  const asleep = !logged && nowMs < wake.getTime();
  let bed: Date;
  let planIndex: number | null = null;
  if (!plan) bed = new Date(wake.getTime() + s.awakeHours * HOUR_MS);
  else {
    planIndex = Math.max(0, dayDiff(wake, parseDateKey(plan.start)));
    const minute = stepToward(plan.bed, t.bed, planIndex + 1, s.stepMinutes);
    bed = atMinute(wake, minute);
    for (let i = 1; bed.getTime() < wake.getTime() + HOUR_MS; i++) bed = atMinute(addDays(wake, i), minute);
  }
  const elapsedMinutes = (nowMs - wake.getTime()) / MINUTE_MS;
  const leftMinutes = (bed.getTime() - nowMs) / MINUTE_MS;
  const span = Math.max(1, (bed.getTime() - wake.getTime()) / MINUTE_MS);
  const progress = asleep ? 0 : clamp(elapsedMinutes / span, 0, 1);
  const a = settings.appearance;
  const color = asleep ? a.text : leftMinutes <= 0 ? a.red : leftMinutes <= 120 ? a.yellow : a.green;
  let phase: string | null = null;
  if (!asleep && leftMinutes > 0) {
    if (leftMinutes <= s.noPhoneMinutes) phase = 'No phone time';
    else if (leftMinutes <= s.routineMinutes) phase = 'Night routine • bed prep';
  }
  const status = asleep
    ? `Wake in ${durationText((wake.getTime() - nowMs) / MINUTE_MS)}`
    : leftMinutes <= 0
      ? `Past bedtime by ${durationText(-leftMinutes)}`
      : `${durationText(leftMinutes)} until bed`;
  return { wake, logged, asleep, bed, elapsedMinutes, leftMinutes, progress, color, phase, status, planIndex };
}

// ---- texts

export function durationText(minutes: number): string {
  const m = Math.max(0, round(finite(minutes)));
  const h = Math.floor(m / 60);
  const r = m % 60;
  if (h === 0) return `${r}m`;
  return r === 0 ? `${h}h` : `${h}h ${r}m`;
}

// A formatter is costly to build and the clock asks for one every second.
let clockFormat: Intl.DateTimeFormat | null = null;

export function clockTime(d: Date): string {
  clockFormat ??= new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit' });
  return clockFormat.format(moment(d));
}

export function clockText(value: number | string | null | undefined): string {
  const v = typeof value === 'string' ? clockOrNull(value) : value;
  if (v === null || v === undefined || !Number.isFinite(v)) return 'off';
  const h = Math.floor(v / 60) % 24;
  const minute = round(v) % 60;
  const h12 = h % 12 === 0 ? 12 : h % 12;
  return `${h12}:${pad(minute, 2)} ${h < 12 ? 'am' : 'pm'}`;
}

const weekdays = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];

export function nextText(at: Date | null | undefined, now: Date): string {
  if (!at) return 'Next: not scheduled';
  const d = dayDiff(at, now);
  const clock = clockText(at.getHours() * 60 + at.getMinutes());
  if (d <= 0) return `Next: ${clock}`;
  return `Next: ${d === 1 ? 'tomorrow' : weekdays[at.getDay()]} ${clock}`;
}

export function dayAt(day: Date, offset: number, minutes: number): Date {
  return atMinute(addDays(day, offset), minutes);
}
