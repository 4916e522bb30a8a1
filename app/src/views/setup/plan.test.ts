import { describe, expect, it } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import { createSpace } from '../../lib/spaces';
import type { Settings, SpacesFile } from '../../lib/types';
import { planSpaces, planTasks, taskRows, type TaskRow } from './plan';

const now = new Date(2026, 4, 12, 12);

function settingsWith(tasks: string[], archived: string[] = [], thresholds: Record<string, number> = {}): Settings {
  const s = sampleSnapshot(now).settings;
  return { ...s, habits: { ...s.habits, tasks, archivedTasks: archived, focusThresholds: thresholds, dayCompleteMin: 1 } };
}

const kept = (t: string): TaskRow => ({ text: t, origin: t });
const added = (t: string): TaskRow => ({ text: t, origin: null });
const edited = (from: string, t: string): TaskRow => ({ text: t, origin: from });

describe('the task step plan', () => {
  it.each([
    {
      name: 'the placeholder list filled with three tasks renames it to the first and adds two',
      tasks: ['First habit'],
      rows: (s: Settings) => taskRows(s).map((r, i) => ({ ...r, text: ['Read', 'Run', 'Plan'][i]! })),
      renames: [{ from: 'First habit', to: 'Read' }],
      archives: [],
      list: ['Read', 'Run', 'Plan'],
    },
    {
      name: 'removing one task and adding an unrelated one archives and adds, never renames',
      tasks: ['A', 'C'],
      rows: () => [kept('C'), added('B')],
      renames: [],
      archives: ['A'],
      list: ['C', 'B'],
    },
    {
      name: 'a row whose text changed is a rename; a removed row is archived',
      tasks: ['A', 'B', 'C', 'D'],
      rows: () => [kept('A'), edited('B', 'B2'), kept('D')],
      renames: [{ from: 'B', to: 'B2' }],
      archives: ['C'],
      list: ['A', 'B2', 'D'],
    },
    {
      name: 'a row renamed to a task another row dropped keeps that task and archives its own',
      tasks: ['A', 'B'],
      rows: () => [edited('A', 'B')],
      renames: [],
      archives: ['A'],
      list: ['B'],
    },
    {
      name: 'an emptied first placeholder field archives the placeholder',
      tasks: ['First habit'],
      rows: (s: Settings) => taskRows(s).map((r, i) => ({ ...r, text: i === 1 ? 'Read' : '' })),
      renames: [],
      archives: ['First habit'],
      list: ['Read'],
    },
  ])('$name', ({ tasks, rows, renames, archives, list }) => {
    const s = settingsWith(tasks);
    const plan = planTasks(s, rows(s), '', 1);
    if (!plan.ok) throw new Error(plan.problem);
    expect(plan.value.renames).toEqual(renames);
    expect(plan.value.archives).toEqual(archives);
    expect(plan.value.settings.habits.tasks).toEqual(list);
    expect(plan.value.settings.habits.archivedTasks).toEqual(archives);
  });

  it.each([
    ['no task left', [added('  ')], 'Add at least one task.'],
    ['two equal names', [added('Run'), added(' Run ')], 'Each task needs a different name.'],
    ['an archived name', [added('Old')], 'One of those names belongs to an archived task. Pick another.'],
  ])('refuses %s', (_name, rows, problem) => {
    expect(planTasks(settingsWith(['A'], ['Old']), rows, '', 1)).toEqual({ ok: false, problem });
  });

  it('holds the minimum within the tasks, keeps the title when the name is empty, moves thresholds', () => {
    const s = settingsWith(['A', 'B', 'C'], [], { A: 3, B: 2 });
    const plan = planTasks(s, [edited('A', 'A2'), kept('C'), added('D')], '  ', 5);
    if (!plan.ok) throw new Error(plan.problem);
    expect(plan.value.settings.habits.dayCompleteMin).toBe(3);
    expect(plan.value.settings.habits.title).toBe(s.habits.title);
    expect(plan.value.settings.habits.focusThresholds).toEqual({ A2: 3 });
    expect(planTasks(s, [kept('A')], ' Mine ', 0)).toMatchObject({ ok: true, value: { settings: { habits: { title: 'Mine', dayCompleteMin: 1 } } } });
  });

  it.each(['__proto__', 'constructor'])('moves a threshold to a task renamed “%s”', (name) => {
    const plan = planTasks(settingsWith(['A'], [], { A: 3 }), [edited('A', name)], '', 1);
    if (!plan.ok) throw new Error(plan.problem);
    expect(Object.entries(plan.value.settings.habits.focusThresholds)).toEqual([[name, 3]]);
  });
});

describe('the spaces step plan', () => {
  const file = (...names: string[]): SpacesFile => {
    const f = structuredClone(sampleSnapshot(now).spaces);
    f.spaces = [];
    for (const n of names) f.spaces.push(createSpace(f, n, '2026-05-01'));
    return f;
  };

  it.each([
    { name: 'a suggestion an existing space has in another case adds nothing', spaces: ['work'], chosen: ['Work'], others: '', added: null },
    { name: 'a name typed twice adds one space', spaces: [], chosen: [], others: 'Band, Band ,', added: ['Band'] },
    { name: 'suggestions come before typed names', spaces: [], chosen: ['Study'], others: 'Band', added: ['Study', 'Band'] },
    {
      name: 'with eleven spaces only one more is added',
      spaces: 'abcdefghijk'.split(''),
      chosen: ['Work', 'Study', 'Fitness'],
      others: '',
      added: ['Work'],
    },
  ])('$name', ({ spaces, chosen, others, added }) => {
    const f = file(...spaces);
    const next = planSpaces(f, '', chosen, others, now);
    expect(next && next.spaces.slice(spaces.length).map((s) => s.name)).toEqual(added);
  });

  it('renames the main space alone when only its name changed', () => {
    const f = file();
    expect(planSpaces(f, ` ${f.main.name} `, [], '', now)).toBeNull();
    expect(planSpaces(f, 'Home', [], '', now)?.main.name).toBe('Home');
  });
});
