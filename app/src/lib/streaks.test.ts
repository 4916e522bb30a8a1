// The current streak against the table the back end's streak saver is tested with.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { habitStats } from './compute';
import { defaultSettings } from './records';
import type { DailyLog } from './types';

interface StreakCase {
  name: string;
  startDate: string;
  endDate: string;
  tasks: string[];
  dayCompleteMin: number;
  today: string;
  log: DailyLog;
  streak: number;
}

const table = JSON.parse(
  readFileSync(resolve(__dirname, '../../../tests/fixtures/streaks.json'), 'utf8'),
) as { cases: StreakCase[] };

describe('currentStreak agrees with the streak saver', () => {
  it.each(table.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const settings = structuredClone(defaultSettings);
    Object.assign(settings.habits, {
      startDate: c.startDate,
      endDate: c.endDate,
      tasks: c.tasks,
      dayCompleteMin: c.dayCompleteMin,
    });
    const [y, m, d] = c.today.split('-').map(Number) as [number, number, number];
    expect(habitStats(c.log, settings, new Date(y, m - 1, d, 12)).currentStreak).toBe(c.streak);
  });
});
