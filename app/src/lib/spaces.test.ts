import { describe, expect, it } from 'vitest';
import { defaultSpacesFile } from './records';
import { createSpace, focusMinutesBySpace, hoursMinutes, nextCountdown, nextCountdownId, runningSpace } from './spaces';
import type { ExtraCountdown, FocusData, Snapshot, SpacesFile } from './types';

const fileWith = (...names: string[]): SpacesFile => {
  let f: SpacesFile = structuredClone(defaultSpacesFile);
  for (const n of names) f = { ...f, spaces: [...f.spaces, createSpace(f, n, '2026-01-01')] };
  return f;
};

describe('createSpace', () => {
  it.each([
    ['a plain name', [], 'Work', 'work', 'Space_work', '#ff9f43'],
    ['a collision gets -2 and _2', ['Work'], 'Work!', 'work-2', 'Space_work_2', '#39d353'],
    ['the reserved id', [], 'main', 'main-2', 'Space_main_2', '#ff9f43'],
    ['symbols only', [], '!!! ???', 'space', 'Space_space', '#ff9f43'],
    ['an accent leaves a hyphen inside a word', [], 'Crème', 'cre-me', 'Space_cre_me', '#ff9f43'],
    ['an accent at the end vanishes', [], 'Café', 'cafe', 'Space_cafe', '#ff9f43'],
    ['long names keep 30 characters', [], 'A'.repeat(40), 'a'.repeat(30), `Space_${'a'.repeat(30)}`, '#ff9f43'],
    ['the sixth space', ['a', 'b', 'c', 'd', 'e'], 'f', 'f', 'Space_f', '#56d4dd'],
    ['the seventh wraps to the first colour', ['a', 'b', 'c', 'd', 'e', 'f'], 'g', 'g', 'Space_g', '#58a6ff'],
  ])('%s', (_name, existing, name, id, logId, color) => {
    const s = createSpace(fileWith(...existing), name, '2026-03-10');
    expect([s.id, s.habits.logId, s.color]).toEqual([id, logId, color]);
  });

  it('builds the whole space from the trimmed name', () => {
    expect(createSpace(fileWith(), '  Work  ', '2026-03-10', '#123456')).toEqual({
      id: 'work',
      name: 'Work',
      color: '#123456',
      habits: {
        title: 'Work tasks',
        logId: 'Space_work',
        startDate: '2026-03-10',
        endDate: '',
        tasks: ['First task'],
        archivedTasks: [],
        dayCompleteMin: 1,
      },
      subtasks: {},
      countdowns: [],
    });
  });

  it('a log id already taken under another id gets a suffix', () => {
    const f = fileWith('Work');
    f.spaces[0]!.id = 'job';
    expect(createSpace(f, 'Work', '2026-01-01').habits.logId).toBe('Space_work_2');
  });

  it('the list title is cut to 120 characters', () => {
    expect(createSpace(fileWith(), 'x'.repeat(118), '2026-01-01').habits.title).toHaveLength(120);
  });
});

describe('focusMinutesBySpace', () => {
  const file = fileWith('Work');
  file.focus = { '1000': { space: 'work' }, '2000': { space: 'gone' } };
  const session = (date: string, credited: number, type: 'focus' | 'break' = 'focus') => ({
    type,
    minutes: 60,
    creditedMinutes: credited,
    end: 0,
    date,
  });
  it.each<[string, FocusData, Record<string, number>]>([
    [
      'sessions by space, a removed space counts for main, breaks and dates outside are left out',
      {
        state: null,
        days: {},
        baseline: { '2026-03-09': { count: 0, minutes: 7 }, '2026-03-01': { count: 0, minutes: 100 } },
        sessions: {
          '1000': session('2026-03-10', 30),
          '2000': session('2026-03-10', 20),
          '3000': session('2026-03-11', 5),
          '4000': session('2026-03-10', 0, 'break'),
          '1001': session('2026-03-12', 50),
        },
      },
      { main: 32, work: 30 },
    ],
    [
      'the legacy form counts days for main',
      { state: null, days: { '2026-03-10': { count: 1, minutes: 25 }, '2026-03-20': { count: 0, minutes: 9 } } },
      { main: 25, work: 0 },
    ],
  ])('%s', (_name, focus, expected) => {
    expect(focusMinutesBySpace(focus, file, '2026-03-09', '2026-03-11')).toEqual(expected);
  });

  it('a session of a space named “constructor” that is gone counts for main', () => {
    const sessions = { '1000': session('2026-03-10', 30) };
    const gone = { ...file, focus: { '1000': { space: 'constructor' } } };
    expect(focusMinutesBySpace({ state: null, days: {}, sessions }, gone, '2026-03-09', '2026-03-11')).toEqual({ main: 30, work: 0 });
  });
});

describe('helpers', () => {
  it.each([
    [0, '0m'],
    [45, '45m'],
    [60, '1h 00m'],
    [65, '1h 05m'],
    [750, '12h 30m'],
  ])('hoursMinutes(%i) is %s', (m, text) => expect(hoursMinutes(m)).toBe(text));

  const cd = (id: string): ExtraCountdown => ({ id, title: id, startDate: '2026-01-01', endDate: '2026-02-01' });
  it.each([
    ['c1 and c3', ['c1', 'c3'], 'c4'],
    ['only c2', ['c2'], 'c3'],
    ['none', [], 'c1'],
  ])('next countdown id after %s', (_n, ids, next) => expect(nextCountdownId(ids.map(cd))).toBe(next));

  it('the card countdown is the earliest end not yet past; one ending today has 0 days left', () => {
    const today = new Date(2026, 2, 10, 15);
    const list = [
      { id: 'a', title: 'Past', startDate: '2026-01-01', endDate: '2026-03-09' },
      { id: 'b', title: 'Later', startDate: '2026-03-01', endDate: '2026-04-30' },
      { id: 'c', title: 'Today', startDate: '2026-03-01', endDate: '2026-03-10' },
    ];
    expect(nextCountdown(list, today)).toMatchObject({ title: 'Today', daysLeft: 0, percent: 100 });
    expect(nextCountdown(list.slice(0, 1), today)).toBeNull();
  });

  it('the running space is the recorded one only while a focus timer runs', () => {
    const snap = { spaces: fileWith('Work'), focus: { state: null, days: {} } } as unknown as Snapshot;
    snap.spaces.focus = { '5': { space: 'work' }, '6': { space: 'gone' } };
    const run = (type: 'focus' | 'break', start: number) => {
      snap.focus.state = { type, minutes: 1, start, end: start + 60000 };
      return runningSpace(snap);
    };
    expect([run('focus', 5), run('focus', 6), run('focus', 7), run('break', 5)]).toEqual(['work', 'main', 'main', null]);
  });
});
