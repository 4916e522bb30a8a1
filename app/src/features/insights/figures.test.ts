// Runs with TZ=Europe/Berlin.
import { describe, expect, it } from 'vitest';
import { addDays, dateKey } from '../../lib/compute';
import { defaultSettings } from '../../lib/records';
import type { DailyLog, FocusData, Settings, SleepData } from '../../lib/types';
import { clockAt, insightsFigures } from './figures';

const today = new Date(2026, 2, 31, 15); // the week spans the spring clock change
const key = (n: number) => dateKey(addDays(today, n));
const focusOf = (m: Record<number, number>): FocusData => ({
  state: null,
  days: Object.fromEntries(Object.entries(m).map(([n, minutes]) => [key(Number(n)), { count: 0, minutes }])),
});
const noSleep: SleepData = { wakes: {}, beds: {}, plan: null };
const settings = (patch: (s: Settings) => void = () => {}) => {
  const s = structuredClone(defaultSettings);
  s.habits.startDate = '2026-01-01';
  patch(s);
  return s;
};
const figures = (o: { focus?: FocusData; sleep?: SleepData; log?: DailyLog; settings?: Settings }) =>
  insightsFigures(o.settings ?? settings(), o.log ?? {}, o.focus ?? focusOf({}), o.sleep ?? noSleep, today);

describe('focus', () => {
  it.each([
    ['no focus at all', {}, 0, 0, null, null],
    ['a zero week before: no percentage', { 0: 90 }, 90, 90, null, key(0)],
    ['a gain', { 0: 60, [-7]: 40 }, 60, 20, 50, key(0)],
    ['a loss', { [-1]: 30, [-8]: 40 }, 30, -10, -25, key(-1)],
    ['equal maxima: the earlier is the best day', { [-5]: 50, [-2]: 50, [-13]: 10 }, 100, 90, 900, key(-5)],
  ])('%s', (_n, minutes, total, change, percent, best) => {
    const f = figures({ focus: focusOf(minutes) }).focus;
    expect([f.total, f.change, f.changePercent, f.bestDay?.date ?? null]).toEqual([total, change, percent, best]);
  });
});

describe('habits', () => {
  it('dates before the list starts are not tracked and leave the rate', () => {
    const s = settings((x) => void (x.habits.startDate = key(-2)));
    const log = { [key(-2)]: ['Read a chapter'], [key(-1)]: [] };
    const h = figures({ settings: s, log }).habits;
    expect(h.days.map((d) => d.tracked)).toEqual([false, false, false, false, true, true, true]);
    expect([h.completedDays, h.trackedDays, h.rate, h.rateChange]).toEqual([1, 3, 1 / 3, null]);
  });

  it('the change in points compares the two rates', () => {
    const log: DailyLog = {};
    for (let n = -13; n <= -7; n++) log[key(n)] = ['Read a chapter'];
    for (let n = -6; n <= -4; n++) log[key(n)] = ['Take a walk'];
    expect(figures({ log }).habits.rateChange).toBe(-57);
  });
});

describe('sleep', () => {
  it('bed times either side of midnight average to midnight with a spread of ten minutes', () => {
    const bed = figures({ sleep: { wakes: {}, beds: { [key(-1)]: 1430, [key(-2)]: 10 }, plan: null } }).bed;
    expect([bed.mean, bed.spread, bed.samples, bed.shift]).toEqual([0, 10, 2, null]);
  });

  it('one entry has no spread; the shift is signed around the circle', () => {
    const wake = figures({ sleep: { wakes: { [key(0)]: 10, [key(-9)]: 1430 }, beds: {}, plan: null } }).wake;
    expect([wake.mean, wake.spread, wake.samples, wake.shift]).toEqual([10, null, 1, 20]);
  });
});

describe('bedtime and focus', () => {
  // n nights ending the day before yesterday, each with its bed minute and next-day focus.
  const nights = (beds: number[], focus: number[]) => {
    const b: Record<string, number> = {};
    const f: Record<number, number> = {};
    beds.forEach((m, i) => {
      b[key(-2 - i)] = m;
      f[-1 - i] = focus[i]!;
    });
    return { sleep: { wakes: {}, beds: b, plan: null }, focus: focusOf(f) };
  };

  it('00:30 counts as later than 23:30, and the even-count median is the mean of the middle two', () => {
    const r = figures(nights([1410, 30, 1410, 30, 1410, 30, 1410, 30], [90, 30, 90, 30, 90, 30, 90, 30])).relation;
    expect([r.early.days, r.late.days, r.usualBedtime, r.enough, r.difference]).toEqual([4, 4, 0, true, 60]);
  });

  it.each([
    ['nights at the median belong to neither side', [1380, 1390, 1400, 1410, 1410, 1420, 1430, 1435, 1439], 3, 4],
    ['three early and five late are not enough', [1380, 1390, 1400, 1410, 1410, 1410, 1410, 1420, 1425, 1430, 1435, 1439], 3, 5],
  ])('%s', (_n, beds, early, late) => {
    const r = figures(nights(beds, Array(beds.length).fill(0))).relation;
    expect([r.early.days, r.late.days, r.usualBedtime, r.enough, r.difference]).toEqual([early, late, 1410, false, null]);
  });

  it('last night does not count until tomorrow', () => {
    const r = figures({ sleep: { wakes: {}, beds: { [key(-1)]: 1380 }, plan: null } }).relation;
    expect([r.early.days, r.late.days, r.usualBedtime]).toEqual([0, 0, null]);
  });
});

it('clockAt rounds to the minute on a day without a clock change', () => {
  expect(clockAt(null)).toBe('—');
  expect(clockAt(150.4)).toBe(clockAt(150));
  expect(clockAt(1439.6)).toBe(clockAt(0));
  expect(clockAt(150)).toMatch(/^0?2:30/);
});
