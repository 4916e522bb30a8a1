// How far one countdown has come, with its start still ahead or its end already past.
import { countdownGrid, dayDiff, parseDateKey, startOfDay } from '../../lib/compute';
import type { ExtraCountdown, Settings } from '../../lib/types';

export interface CountdownProgress {
  total: number;
  elapsed: number;
  daysLeft: number;
  percent: number;
  weeksLeft: number;
  startsIn: number;
  finished: boolean;
}

export function countdownProgress(item: ExtraCountdown, settings: Settings, now: Date): CountdownProgress {
  const { title, startDate, endDate } = item;
  const g = countdownGrid({ ...settings, countdown: { title, startDate, endDate } }, now);
  const today = startOfDay(now);
  const finished = dayDiff(today, parseDateKey(endDate)) > 0;
  return {
    total: g.total,
    elapsed: g.elapsed,
    weeksLeft: g.weeksLeft,
    daysLeft: finished ? 0 : g.daysLeft,
    percent: finished ? 100 : g.percent,
    startsIn: Math.max(0, dayDiff(parseDateKey(startDate), today)),
    finished,
  };
}
