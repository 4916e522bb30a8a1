// Runs with TZ=Europe/Berlin: 2026-03-29 has 23 hours, 2026-10-25 has 25.
import { describe, expect, it } from 'vitest';
import {
  addDays,
  blendColor,
  circularMean,
  clockText,
  countdownGrid,
  dateKey,
  dayDiff,
  durationText,
  finishTimer,
  habitColor,
  habitGrid,
  habitStats,
  minuteDiff,
  nextText,
  normaliseLedger,
  settleTimer,
  sleepDayState,
  sleepPlanLength,
  sleepPlanNights,
  timerText,
  wrapMinute,
  atMinute,
  parseDateKey,
} from './compute';
import { defaultSettings } from './records';
import type { DailyLog, FocusData, Settings, SleepData } from './types';

const at = (y: number, m: number, d: number, h = 0, min = 0, s = 0) => new Date(y, m - 1, d, h, min, s);
const settings = (patch: (s: Settings) => void = () => {}): Settings => {
  const s = structuredClone(defaultSettings);
  patch(s);
  return s;
};

it('runs in a zone with daylight saving', () => {
  expect(new Date(2026, 0, 1).getTimezoneOffset()).not.toBe(new Date(2026, 6, 1).getTimezoneOffset());
});

describe('calendar days', () => {
  it.each([
    ['across spring forward', at(2026, 3, 30, 12), at(2026, 3, 29, 12), 1],
    ['across fall back', at(2026, 10, 26, 0, 30), at(2026, 10, 25, 23, 59), 1],
    ['same day', at(2026, 5, 1, 23, 59), at(2026, 5, 1, 0, 0), 0],
    ['backwards across a year', at(2026, 1, 1), at(2026, 12, 31), -364],
  ])('dayDiff %s', (_name, a, b, expected) => {
    expect(dayDiff(a, b)).toBe(expected);
  });

  it('addDays from 23:30 lands on a local midnight, also over the clock change', () => {
    const d = addDays(at(2026, 3, 28, 23, 30), 1);
    expect([d.getHours(), d.getMinutes(), dateKey(d)]).toEqual([0, 0, '2026-03-29']);
    expect(dateKey(addDays(at(2026, 3, 29, 23, 30), 1))).toBe('2026-03-30');
  });

  it('atMinute moves a skipped time forward', () => {
    const d = atMinute(at(2026, 3, 29), 150); // 02:30 does not exist that night
    expect([d.getHours(), d.getMinutes()]).toEqual([3, 30]);
  });

  it('parseDateKey refuses a day that does not exist', () => {
    expect(() => parseDateKey('2026-02-29')).toThrow('Invalid calendar date');
  });
});

describe('habitStats', () => {
  const tasks = ['A', 'B', 'C', 'D'];
  const s = settings((x) => Object.assign(x.habits, { startDate: '2026-03-20', tasks, dayCompleteMin: 1 }));
  const now = at(2026, 4, 1, 15);
  const log: DailyLog = {
    '2026-03-29': ['A'],
    '2026-03-30': ['B'],
    '2026-03-31': ['C', 'C › sub', 'Archived'],
  };
  it.each([
    ['unfinished today keeps the streak', log, { currentStreak: 3, longestStreak: 3, completedDays: 3, missedDays: 10, todayDone: 0 }],
    ['ticking today extends it', { ...log, '2026-04-01': ['D'] }, { currentStreak: 4, completedDays: 4, missedDays: 9, todayDone: 1 }],
    ['subtask and archived entries count nowhere', { '2026-04-01': ['A › sub', 'Gone'] }, { completedDays: 0, todayDone: 0 }],
  ])('%s', (_name, l, expected) => {
    expect(habitStats(l, s, now)).toMatchObject(expected);
  });

  it('counts nothing before the start date', () => {
    const later = settings((x) => (x.habits.startDate = '2026-04-02'));
    expect(habitStats({}, later, now)).toMatchObject({ elapsed: 0, percent: 0, currentStreak: 0, missedDays: 0 });
  });

  it('rates each task over the elapsed days', () => {
    const r = habitStats(log, s, now);
    expect(r.elapsed).toBe(13);
    expect(r.taskRates.A).toBeCloseTo(100 / 13);
    expect(r.percent).toBe(Math.round((3 / 13) * 100));
  });

  it.each(['constructor', '__proto__'])('rates a task named “%s” like any other', (name) => {
    const named = settings((x) => Object.assign(x.habits, { startDate: '2026-04-01', tasks: [name] }));
    const r = habitStats({ '2026-04-01': [name] }, named, now);
    expect(Object.entries(r.taskRates)).toEqual([[name, 100]]);
  });
});

describe('countdownGrid', () => {
  it('fills today through the day and blanks days after the end', () => {
    const s = settings((x) => Object.assign(x.countdown, { startDate: '2026-06-01', endDate: '2026-06-10' }));
    const g = countdownGrid(s, at(2026, 6, 1, 12));
    expect(g).toMatchObject({ total: 10, elapsed: 1, percent: 5, columns: 2, daysLeft: 9, weeksLeft: 1 });
    // Row-major: cell (r, c) is start + 7c + r; column 1 holds days 8..14, of which 11..14 are past the end.
    const blanks = g.cells.map((c, i) => (c === null ? i : -1)).filter((i) => i >= 0);
    expect(blanks).toEqual([7, 9, 11, 13]);
    expect(g.cells[0]).toEqual({ date: '2026-06-01', color: '#ffffff', opacity: 0.05 + 0.5 * 0.95 });
  });
});

describe('habitGrid and colours', () => {
  it('ends with today in the last cell when there is no end date', () => {
    const s = settings();
    const g = habitGrid({}, s, at(2026, 3, 29), 118); // (118 + 2) / 12 = 10 columns
    expect(g.columns).toBe(10);
    expect(g.cells[g.cells.length - 1]!.date).toBe('2026-03-29');
  });
  it('refuses a width of zero', () => {
    expect(() => habitGrid({}, settings(), at(2026, 3, 29), 0)).toThrow('Width must be positive');
  });
  it.each([
    ['one of four', 4, 1, '#ff5c5c'],
    ['two of four', 4, 2, '#ff9f43'],
    ['three of four', 4, 3, '#f2cc60'],
    ['all of four', 4, 4, '#39d353'],
    ['one of two', 2, 1, '#ff9f43'],
    ['one of one', 1, 1, '#39d353'],
  ])('habitColor %s', (_name, count, done, colour) => {
    const s = settings((x) => (x.habits.tasks = Array.from({ length: count }, (_, i) => `t${i}`)));
    expect(habitColor(done, s)).toBe(colour);
  });
  it('blendColor rounds halves up and checks its arguments', () => {
    expect(blendColor('#ff0000', '#0000ff', 0.5)).toBe('#800080');
    expect(() => blendColor('red', '#0000ff', 0.5)).toThrow('Invalid hex color');
    expect(() => blendColor('#ff0000', '#0000ff', 1.5)).toThrow('Blend must be between zero and one');
  });
});

describe('focus ledger', () => {
  const start = at(2026, 3, 29, 9).getTime();
  const running: FocusData = {
    state: { type: 'focus', minutes: 25, start, end: start + 25 * 60000 },
    days: {},
    sessions: {},
  };
  it('finishTimer records the session under its start and clears the timer', () => {
    const r = finishTimer(running, new Date(start + 10 * 60000), 10, 25);
    expect(r.creditedMinutes).toBe(10);
    expect(r.data.state).toBeNull();
    expect(r.data.sessions![String(start)]).toMatchObject({ creditedMinutes: 10, date: '2026-03-29' });
    expect(r.data.days['2026-03-29']).toEqual({ count: 0, minutes: 10 });
  });
  it('finishTimer credits nothing when the start key is already in the ledger', () => {
    const taken = structuredClone(running);
    taken.sessions![String(start)] = { type: 'focus', minutes: 25, creditedMinutes: 5, end: start + 5 * 60000, date: '2026-03-29' };
    const r = finishTimer(taken, new Date(start + 25 * 60000), 25, 25);
    expect(r.creditedMinutes).toBe(0);
    expect(r.data.sessions![String(start)]!.creditedMinutes).toBe(5);
  });
  it('settleTimer finishes an expired focus timer with its full length', () => {
    const r = settleTimer(running, new Date(start + 26 * 60000), 25);
    expect(r.state).toBeNull();
    expect(r.days['2026-03-29']).toEqual({ count: 1, minutes: 25 });
  });
  it('normaliseLedger turns legacy days into a baseline', () => {
    const legacy: FocusData = { state: null, days: { '2026-03-01': { count: 9, minutes: 60 } } };
    const r = normaliseLedger(legacy, 25);
    expect(r.baseline).toEqual(legacy.days);
    expect(r.days['2026-03-01']).toEqual({ count: 2, minutes: 60 });
    expect(r.sessions).toEqual({});
  });
  it.each([
    ['ended 3 s ago', -3000, '0:00'],
    ['started 0.4 s ago', 25 * 60000 - 400, '25:00'],
    ['4 min 6.2 s left', 4 * 60000 + 6200, '4:07'],
  ])('timerText %s', (_name, left, text) => {
    const end = start + 25 * 60000;
    expect(timerText(running.state!, new Date(end - left))).toBe(text);
  });
});

describe('minutes of day', () => {
  it.each([
    ['minuteDiff forward over midnight', minuteDiff(1430, 10), 20],
    ['minuteDiff backward over midnight', minuteDiff(10, 1430), -20],
    ['minuteDiff half a day', minuteDiff(0, 720), -720],
    ['wrapMinute negative', wrapMinute(-30), 1410],
    ['circularMean around midnight', circularMean([1380, 60]), 0],
  ])('%s', (_name, got, expected) => {
    expect(got).toBe(expected);
  });
});

describe('texts', () => {
  it.each([
    [0, '12:00 am'],
    [750, '12:30 pm'],
    [545, '9:05 am'],
    [1439, '11:59 pm'],
    ['', 'off'],
    ['07:30', '7:30 am'],
  ])('clockText(%j) is %s', (v, text) => {
    expect(clockText(v)).toBe(text);
  });
  it.each([
    [59.6, '1h'],
    [-5, '0m'],
    [45, '45m'],
    [90, '1h 30m'],
    [1505, '25h 5m'],
  ])('durationText(%s) is %s', (m, text) => {
    expect(durationText(m)).toBe(text);
  });
  it.each([
    ['none', null, 'Next: not scheduled'],
    ['later today', at(2026, 3, 29, 18), 'Next: 6:00 pm'],
    ['tomorrow', at(2026, 3, 30, 7, 5), 'Next: tomorrow 7:05 am'],
    ['in three days', at(2026, 4, 1, 7), 'Next: Wed 7:00 am'],
  ])('nextText %s', (_name, when, text) => {
    expect(nextText(when, at(2026, 3, 29, 9))).toBe(text);
  });
});

describe('sleep', () => {
  const sleep = (patch: Partial<SleepData> = {}): SleepData => ({ wakes: {}, beds: {}, plan: null, ...patch });
  it('sleepPlanLength from averages 09:00 / 01:00 toward 08:00 / 00:00 in 15-minute steps is 4', () => {
    expect(sleepPlanLength({ wake: 540, bed: 60 }, settings())).toBe(4);
  });
  it('sleepPlanNights marks the current night of a stored plan', () => {
    const nights = sleepPlanNights(sleep({ plan: { start: '2026-03-28', wake: 540, bed: 60 } }), at(2026, 3, 29, 10), settings());
    expect(nights.map((n) => [n.wake, n.current])).toEqual([
      [525, false],
      [510, true],
      [495, false],
      [480, false],
    ]);
  });
  it('sleepDayState ignores a wake logged longer ago than awake hours plus six', () => {
    const now = at(2026, 3, 29, 12);
    const data = sleep({ wakes: { '2026-03-28': 13 * 60 } }); // 23 hours before now
    const st = sleepDayState(data, now, settings());
    expect(st.logged).toBe(false);
    expect(dateKey(st.wake)).toBe('2026-03-29');
  });
  it('sleepDayState takes the latest wakes whatever order the log lists them in', () => {
    const now = at(2026, 3, 29, 12);
    const wakes: Record<string, number> = { '2026-03-29': 480 };
    for (let d = 1; d <= 28; d++) wakes[`2026-02-${String(d).padStart(2, '0')}`] = 400;
    wakes['2026-03-27'] = 300;
    const st = sleepDayState(sleep({ wakes }), now, settings());
    expect([st.logged, st.wake.getHours()]).toEqual([true, 8]);
  });
  it.each([
    ['before the wake', at(2026, 3, 29, 6), { asleep: true, phase: null, status: 'Wake in 2h' }],
    ['the no-phone hour', at(2026, 3, 29, 23, 30), { asleep: false, phase: 'No phone time', status: '30m until bed' }],
    ['the routine', at(2026, 3, 29, 22, 30), { phase: 'Night routine • bed prep', color: '#f2cc60' }],
    ['past bedtime', at(2026, 3, 29, 22, 45), { phase: null, status: 'Past bedtime by 45m', color: '#ff5c5c' }, 14],
  ])('sleepDayState %s', (_name, now, expected, awakeHours = 16) => {
    // Wake estimated at the 08:00 target; bed awakeHours later (00:00 by default).
    expect(sleepDayState(sleep(), now, settings((x) => (x.sleep.awakeHours = awakeHours)))).toMatchObject(expected);
  });
});
