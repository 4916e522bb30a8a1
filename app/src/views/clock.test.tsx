// The one-second clock redraws what changes with the time, never a walk over years of history.
import { act, cleanup, render, screen } from '@testing-library/react';
import type { ComponentType } from 'react';
import { afterEach, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../client/DemoDataClient';
import { addDays, dateKey } from '../lib/compute';
import { createSpace } from '../lib/spaces';
import type { Snapshot } from '../lib/types';
import type { ShellViewProps } from '.';
import { FocusView } from './FocusView';
import { SleepDayCard } from './SleepDayCard';
import { SleepView } from './SleepView';
import { SpaceView } from './SpaceView';
import { TodayView } from './TodayView';

afterEach(cleanup);

const days = 1000;
const morning = new Date(2026, 4, 12, 6, 30);

// A long history whose every read is counted; the last two mornings have no wake yet.
function history(): { snapshot: Snapshot; reads: () => number } {
  const s = sampleSnapshot(morning);
  const space = createSpace(s.spaces, 'Work', dateKey(addDays(morning, -days)));
  s.spaces.spaces.push(space);
  s.dailyLog = {};
  s.spaceLogs[space.id] = {};
  s.focus = { state: null, days: {}, sessions: {}, baseline: {} };
  s.sleep = { wakes: {}, beds: {}, plan: null };
  for (let n = 1; n <= days; n++) {
    const d = addDays(morning, -n);
    const key = dateKey(d);
    if (n > 2) s.sleep.wakes[key] = 420 + (n % 30);
    s.sleep.beds[key] = 1380 - (n % 30);
    const start = d.getTime() + 9 * 3600000;
    s.focus.sessions![String(start)] = { type: 'focus', minutes: 25, creditedMinutes: 25, end: start + 1500000, date: key };
    s.focus.days[key] = { count: 1, minutes: 25 };
    s.spaces.focus[String(start)] = { space: space.id };
    s.dailyLog[key] = [...s.settings.habits.tasks];
    s.spaceLogs[space.id]![key] = ['First task'];
  }
  let reads = 0;
  const counted = <T extends object>(o: T): T =>
    new Proxy(o, {
      get: (t, k, r) => (reads++, Reflect.get(t, k, r)),
      ownKeys: (t) => {
        const keys = Reflect.ownKeys(t);
        reads += keys.length;
        return keys;
      },
    });
  s.sleep = { ...s.sleep, wakes: counted(s.sleep.wakes), beds: counted(s.sleep.beds) };
  s.focus = { ...s.focus, sessions: counted(s.focus.sessions!) };
  s.spaces = { ...s.spaces, focus: counted(s.spaces.focus) };
  s.dailyLog = counted(s.dailyLog);
  s.spaceLogs = { [space.id]: counted(s.spaceLogs[space.id]!) };
  return { snapshot: s, reads: () => reads };
}

it.each<[string, ComponentType<ShellViewProps>, string | undefined]>([
  ['Today', TodayView, undefined],
  ['Focus', FocusView, undefined],
  ['Sleep', SleepView, undefined],
  ['a space', SpaceView, 'work'],
])('ten ticks on %s, on a morning with no wake yet, read fewer entries than one walk of the history', (_n, Page, space) => {
  const { snapshot, reads } = history();
  const props = (now: Date): ShellViewProps => ({
    snapshot,
    now,
    busy: false,
    run: vi.fn(async () => true),
    confirm: vi.fn(async () => true),
    navigate: vi.fn(),
    savePreferences: vi.fn(async () => true),
    openSetup: () => {},
    ...(space ? { space } : {}),
  });
  const { rerender } = render(<Page {...props(morning)} />);
  const before = reads();
  for (let i = 1; i <= 10; i++) act(() => rerender(<Page {...props(new Date(morning.getTime() + i * 1000))} />));
  expect(reads() - before).toBeLessThan(days);
});

it('the Wake to bedtime bar keeps its width from one second to the next, so it is not forever animating', () => {
  const at10 = new Date(2026, 4, 12, 10);
  const snapshot = sampleSnapshot(at10);
  const width = (now: Date) => {
    render(<SleepDayCard snapshot={snapshot} now={now} />);
    const fill = screen.getByRole('progressbar', { name: 'Wake to bedtime' }).firstElementChild as HTMLElement;
    cleanup();
    return fill.style.width;
  };
  const seconds = Array.from({ length: 10 }, (_, i) => width(new Date(at10.getTime() + i * 1000)));
  expect(new Set(seconds).size).toBe(1);
  expect(width(new Date(at10.getTime() + 20 * 60000))).not.toBe(seconds[0]);
});
