import { describe, expect, it, vi } from 'vitest';
import { dateKey } from '../lib/compute';
import type { Operation, SpacesFile } from '../lib/types';
import { DemoDataClient } from './DemoDataClient';

const NOW = new Date(2026, 2, 29, 14, 0); // the spring-forward day in Berlin
const TODAY = '2026-03-29';

function demo(now = NOW) {
  let clock = now;
  const client = new DemoDataClient(() => clock);
  return { client, advance: (ms: number) => (clock = new Date(clock.getTime() + ms)) };
}

const withSpace = async (client: DemoDataClient) => {
  const s = await client.snapshot();
  const spaces: SpacesFile = structuredClone(s.spaces);
  spaces.main.subtasks = { 'Take a walk': ['Shoes', 'Route'] };
  spaces.spaces.push({
    id: 'work',
    name: 'Work',
    color: '#112233',
    habits: { title: 'Work list', logId: 'Work', startDate: TODAY, endDate: '', tasks: ['Inbox', 'Plan'], archivedTasks: [], dayCompleteMin: 1 },
    subtasks: {},
    countdowns: [],
  });
  await client.mutate({ kind: 'save_spaces', spaces });
};

describe('sample data', () => {
  it('follows the sample rules', async () => {
    const s = await demo().client.snapshot();
    expect(s.dailyLog[TODAY]).toEqual(['Read a chapter']);
    // n = 1: (7 + 0) mod 5 = 2; n = 5: (35 + 1) mod 5 = 1; n = 10: (70 + 3) mod 5 = 3
    expect(s.dailyLog['2026-03-28']).toHaveLength(2);
    expect(s.dailyLog['2026-03-24']).toHaveLength(1);
    expect(s.dailyLog['2026-03-19']).toHaveLength(3);
    expect(Object.keys(s.dailyLog)).toHaveLength(70);
    expect(s.sleep.wakes['2026-03-27']).toBe(520);
    expect(s.focus.days[TODAY]).toEqual({ count: 3, minutes: 85 });
    expect(s.preferences.dataFolder).toBe('Browser memory · resets on reload');
  });
});

describe('change requests', () => {
  type Case = [name: string, op: Operation, error: string];
  it.each<Case>([
    ['ticking tomorrow', { kind: 'set_task', date: '2026-03-30', task: 'Take a walk', done: true }, 'Future days cannot be edited.'],
    ['a date that does not exist', { kind: 'set_task', date: '2026-02-30', task: 'Take a walk', done: true }, 'Invalid calendar date'],
    ['an unknown task', { kind: 'set_task', date: TODAY, task: 'Nap', done: true }, 'Task is no longer active.'],
    ['an unknown space', { kind: 'set_task', date: TODAY, task: 'Nap', done: true, space: 'gone' }, 'That space no longer exists.'],
    ['an unknown subtask', { kind: 'set_subtask', date: TODAY, task: 'Take a walk', subtask: 'Hat', done: true }, 'Unknown subtask.'],
    ['renaming to an existing name', { kind: 'rename_task', from: 'Take a walk', to: ' Read a chapter ' }, 'Choose a unique, nonempty task name.'],
    ['renaming to blanks', { kind: 'rename_task', from: 'Take a walk', to: '   ' }, 'Choose a unique, nonempty task name.'],
    ['a 0-minute timer', { kind: 'start_timer', timerType: 'focus', minutes: 0 }, 'Choose 1–240 whole minutes.'],
    ['a 241-minute timer', { kind: 'start_timer', timerType: 'focus', minutes: 241 }, 'Choose 1–240 whole minutes.'],
    ['a nap timer', { kind: 'start_timer', timerType: 'nap', minutes: 5 }, 'Invalid timer'],
    ['a wake in the future', { kind: 'log_sleep', entry: 'wake', timestamp: NOW.getTime() + 60000 }, 'Choose a valid time in the past.'],
    ['an unknown sleep entry', { kind: 'log_sleep', entry: 'nap', timestamp: NOW.getTime() }, 'Invalid sleep entry'],
  ])('%s fails and leaves the state as it was', async (_name, op, error) => {
    const { client } = demo();
    await withSpace(client);
    const before = await client.snapshot();
    const seen = vi.fn();
    await client.subscribe(seen);
    await expect(client.mutate(op)).rejects.toThrow(error);
    expect(await client.snapshot()).toEqual(before);
    expect(seen).not.toHaveBeenCalled();
  });

  it('unticking the last entry of a day removes the day', async () => {
    const { client } = demo();
    const s = (await client.mutate({ kind: 'set_task', date: TODAY, task: 'Read a chapter', done: false })).snapshot;
    expect(TODAY in s.dailyLog).toBe(false);
  });

  it('ticks a task with its last subtask and unticks it with one', async () => {
    const { client } = demo();
    await withSpace(client);
    const tick = (subtask: string, done: boolean) =>
      client.mutate({ kind: 'set_subtask', date: TODAY, task: 'Take a walk', subtask, done });
    await tick('Shoes', true);
    let log = (await tick('Route', true)).snapshot.dailyLog[TODAY];
    expect(log).toEqual(expect.arrayContaining(['Take a walk', 'Take a walk › Shoes', 'Take a walk › Route']));
    log = (await tick('Shoes', false)).snapshot.dailyLog[TODAY];
    expect(log).not.toContain('Take a walk');
    const whole = (await client.mutate({ kind: 'set_task', date: TODAY, task: 'Take a walk', done: true })).snapshot;
    expect(whole.dailyLog[TODAY]).toEqual(expect.arrayContaining(['Take a walk › Shoes', 'Take a walk › Route']));
  });

  it('renames a task with its subtasks and every log entry that names it', async () => {
    const { client } = demo();
    await withSpace(client);
    await client.mutate({ kind: 'set_subtask', date: TODAY, task: 'Take a walk', subtask: 'Shoes', done: true });
    const s = (await client.mutate({ kind: 'rename_task', from: 'Take a walk', to: ' Walk ' })).snapshot;
    expect(s.settings.habits.tasks).toEqual(['Read a chapter', 'Sketch a scene', 'Walk', 'Water the plants']);
    expect(s.spaces.main.subtasks).toEqual({ Walk: ['Shoes', 'Route'] });
    const entries = Object.values(s.dailyLog).flat();
    expect(entries.some((e) => e.startsWith('Take a walk'))).toBe(false);
    expect(s.dailyLog[TODAY]).toContain('Walk › Shoes');
  });

  it('renames a space task in its own log and in the space focus map', async () => {
    const { client } = demo();
    await withSpace(client);
    await client.mutate({ kind: 'set_task', date: TODAY, task: 'Inbox', done: true, space: 'work' });
    await client.mutate({ kind: 'start_timer', timerType: 'focus', minutes: 25, task: 'Inbox', space: 'work' });
    const s = (await client.mutate({ kind: 'rename_task', from: 'Inbox', to: 'Mail', space: 'work' })).snapshot;
    expect(s.spaces.spaces[0]!.habits.tasks).toEqual(['Mail', 'Plan']);
    expect(s.spaceLogs.work![TODAY]).toEqual(['Mail']);
    expect(s.spaces.focus[String(NOW.getTime())]).toEqual({ space: 'work', task: 'Mail' });
    expect(s.dailyLog[TODAY]).toEqual(['Read a chapter']);
  });

  it('archives a task and lowers the completion minimum', async () => {
    const { client } = demo();
    const s0 = await client.snapshot();
    const settings = structuredClone(s0.settings);
    settings.habits.dayCompleteMin = 4;
    await client.mutate({ kind: 'save_settings', settings });
    const s = (await client.mutate({ kind: 'archive_task', task: 'Take a walk' })).snapshot;
    expect(s.settings.habits.dayCompleteMin).toBe(3);
    expect(s.settings.habits.archivedTasks).toEqual(['Take a walk']);
    await client.mutate({ kind: 'archive_task', task: 'Read a chapter' });
    await client.mutate({ kind: 'archive_task', task: 'Sketch a scene' });
    await expect(client.mutate({ kind: 'archive_task', task: 'Water the plants' })).rejects.toThrow('Keep at least one active task.');
    await expect(client.mutate({ kind: 'rename_task', from: 'Water the plants', to: 'Take a walk' })).rejects.toThrow(
      'Choose a unique, nonempty task name.',
    );
  });

  it('refuses a second timer and credits whole minutes when stopped', async () => {
    const { client, advance } = demo();
    await client.mutate({ kind: 'start_timer', timerType: 'focus', minutes: 25, task: 'Read a chapter' });
    await expect(client.mutate({ kind: 'start_timer', timerType: 'break', minutes: 5 })).rejects.toThrow(
      'Stop the current timer before starting another.',
    );
    advance(90_000);
    const r = await client.mutate({ kind: 'stop_timer' });
    expect(r.creditedMinutes).toBe(1);
    expect(r.message).toBeUndefined();
    expect(r.snapshot.focus.days[TODAY]).toEqual({ count: 3, minutes: 86 });
  });

  it('credits the full length when stopped after the end', async () => {
    const { client, advance } = demo();
    await client.mutate({ kind: 'start_timer', timerType: 'focus', minutes: 25 });
    advance(40 * 60000);
    expect((await client.mutate({ kind: 'stop_timer' })).creditedMinutes).toBe(25);
  });

  it('keeps a space timer task in the spaces file, not in the timer', async () => {
    const { client } = demo();
    await withSpace(client);
    const s = (await client.mutate({ kind: 'start_timer', timerType: 'focus', minutes: 25, task: 'Inbox', space: 'work' })).snapshot;
    expect(s.focus.state?.task).toBeUndefined();
    expect(s.spaces.focus[String(NOW.getTime())]).toEqual({ space: 'work', task: 'Inbox' });
  });

  it('ticks a task whose focus threshold is reached', async () => {
    const { client, advance } = demo();
    const settings = structuredClone((await client.snapshot()).settings);
    settings.habits.focusThresholds = { 'Sketch a scene': 20 };
    await client.mutate({ kind: 'save_settings', settings });
    await client.mutate({ kind: 'start_timer', timerType: 'focus', minutes: 25, task: 'Sketch a scene' });
    advance(21 * 60000);
    const s = (await client.mutate({ kind: 'stop_timer' })).snapshot;
    expect(s.dailyLog[TODAY]).toContain('Sketch a scene');
  });

  it.each([
    ['a bed at 01:30 goes to the day before', 'bed', new Date(2026, 2, 29, 1, 30), 'beds', '2026-03-28', 90],
    ['a bed at 23:10 stays on its day', 'bed', new Date(2026, 2, 28, 23, 10), 'beds', '2026-03-28', 1390],
    ['a wake at 07:45', 'wake', new Date(2026, 2, 29, 7, 45), 'wakes', TODAY, 465],
  ] as const)('%s', async (_name, entry, when, map, key, minute) => {
    const { client } = demo();
    const s = (await client.mutate({ kind: 'log_sleep', entry, timestamp: when.getTime() })).snapshot;
    expect(s.sleep[map][key]).toBe(minute);
  });

  it('starts a plan from the averages and refuses one without wakes', async () => {
    const { client } = demo();
    const s = (await client.mutate({ kind: 'start_plan' })).snapshot;
    expect(s.sleep.plan).toEqual({ start: TODAY, wake: 525, bed: 45 });
    await client.mutate({ kind: 'clear_sleep' });
    await expect(client.mutate({ kind: 'start_plan' })).rejects.toThrow('Log a wake time before starting a plan.');
  });

  it.each([
    ['a dropped task', (s: any) => (s.habits.tasks = ['Read a chapter']), 'Use Rename or Archive to preserve task history.'],
    ['reordered archive', (s: any) => (s.habits.archivedTasks = ['x']), 'Use Rename or Archive to preserve task history.'],
    ['a new log id', (s: any) => (s.habits.logId = 'Other'), 'Log ID is stable and cannot be changed. Use the same log ID to preserve history.'],
    ['a broken rule', (s: any) => (s.habits.dayCompleteMin = 9), 'Completion minimum exceeds task count'],
  ])('save_settings refuses %s', async (_name, patch, error) => {
    const { client } = demo();
    const settings = structuredClone((await client.snapshot()).settings);
    patch(settings);
    await expect(client.mutate({ kind: 'save_settings', settings })).rejects.toThrow(error);
  });

  it.each([
    ['the main log id', (f: SpacesFile) => (f.spaces[0]!.habits.logId = 'Daily_Tasks'), 'A space cannot use the main task log.'],
    ['a changed log id', (f: SpacesFile) => (f.spaces[0]!.habits.logId = 'Work2'), 'Log ID cannot be changed.'],
    ['a dropped task', (f: SpacesFile) => (f.spaces[0]!.habits.tasks = ['Plan']), 'Use Rename or Archive to preserve task history.'],
  ])('save_spaces refuses %s', async (_name, patch, error) => {
    const { client } = demo();
    await withSpace(client);
    const spaces = structuredClone((await client.snapshot()).spaces);
    patch(spaces);
    await expect(client.mutate({ kind: 'save_spaces', spaces })).rejects.toThrow(error);
  });

  it('reset_starter leaves one placeholder task and nothing else', async () => {
    const { client } = demo();
    const s = (await client.mutate({ kind: 'reset_starter' })).snapshot;
    expect(s.settings.habits).toMatchObject({ tasks: ['First habit'], startDate: TODAY });
    expect(s.settings.countdown).toEqual({ title: 'Countdown', startDate: TODAY, endDate: dateKey(new Date(2027, 2, 29)) });
    expect([s.dailyLog, s.sleep.wakes, s.focus.days]).toEqual([{}, {}, {}]);
  });

  it('calls subscribers once per committed change, before answering', async () => {
    const { client } = demo();
    const order: string[] = [];
    const stop = await client.subscribe(() => order.push('event'));
    await client.mutate({ kind: 'stop_plan' }).then(() => order.push('answer'));
    stop();
    await client.mutate({ kind: 'stop_plan' });
    expect(order).toEqual(['event', 'answer']);
  });

  it('answers copies that cannot change its state', async () => {
    const { client } = demo();
    const s = await client.snapshot();
    s.settings.habits.tasks.push('Sneaky');
    expect((await client.snapshot()).settings.habits.tasks).not.toContain('Sneaky');
  });
});

describe('preferences and conflicts', () => {
  it.each([
    ['theme', { themeMode: 'day' }, true],
    ['features', { features: 'toggle' }, true],
    ['data folder', { dataFolder: '/home/me' }, false],
    ['global shortcut', { globalShortcut: 'Ctrl+K' }, false],
  ] as const)('changing the %s', async (_name, patch, ok) => {
    const { client } = demo();
    const p = structuredClone((await client.snapshot()).preferences);
    if ('features' in patch) p.features.hourlyChime.enabled = true;
    else Object.assign(p, patch);
    const r = client.setPreferences(p);
    if (ok) await expect(r).resolves.toMatchObject({ preferences: p });
    else await expect(r).rejects.toThrow('OS preferences and real folders require the desktop app. Browser demo has no filesystem access.');
  });
  it('never resolves a conflict', async () => {
    await expect(demo().client.resolveConflict('x', 'merge')).rejects.toThrow(
      'Conflict resolution requires the desktop app. No files were changed.',
    );
  });
});

// Task names and space ids that objects inherit are names like any other.
describe('names of built-in object properties', () => {
  it.each(['constructor', '__proto__', 'toString'])('a task named “%s” can be ticked, renamed and archived', async (name) => {
    const { client } = demo();
    const s = await client.snapshot();
    const settings = structuredClone(s.settings);
    settings.habits.tasks.push(name);
    settings.habits.focusThresholds = { 'Take a walk': 30 };
    await client.mutate({ kind: 'save_settings', settings });
    await client.mutate({ kind: 'set_task', date: TODAY, task: name, done: true });
    expect((await client.snapshot()).dailyLog[TODAY]).toEqual(['Read a chapter', name]);
    await client.mutate({ kind: 'rename_task', from: name, to: `${name} 2` });
    await client.mutate({ kind: 'archive_task', task: `${name} 2` });
    const after = await client.snapshot();
    expect(after.dailyLog[TODAY]).toEqual(['Read a chapter', `${name} 2`]);
    expect(after.settings.habits.archivedTasks).toEqual([`${name} 2`]);
  });

  it('a space with the id “constructor” keeps its own log', async () => {
    const { client } = demo();
    const spaces: SpacesFile = structuredClone((await client.snapshot()).spaces);
    spaces.spaces.push({
      id: 'constructor',
      name: 'Build',
      color: '#112233',
      habits: { title: 'Build', logId: 'Build', startDate: TODAY, endDate: '', tasks: ['Sand'], archivedTasks: [], dayCompleteMin: 1 },
      subtasks: {},
      countdowns: [],
    });
    await client.mutate({ kind: 'save_spaces', spaces });
    await client.mutate({ kind: 'set_task', date: TODAY, task: 'Sand', done: true, space: 'constructor' });
    expect(Object.entries((await client.snapshot()).spaceLogs)).toEqual([['constructor', { [TODAY]: ['Sand'] }]]);
  });
});
