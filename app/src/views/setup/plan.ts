// What each wizard step sends: the task list's renames and archives, the new spaces.
import { addDays, dateKey } from '../../lib/compute';
import { checkRecord, rules } from '../../lib/records';
import { setOwn } from '../../lib/own';
import { createSpace, MAX_SPACES } from '../../lib/spaces';
import type { Settings, SpacesFile } from '../../lib/types';

export const PLACEHOLDER_TASK = 'First habit';

export function isPlaceholderTaskList(settings: Settings): boolean {
  const tasks = settings.habits.tasks;
  return tasks.length === 1 && tasks[0] === PLACEHOLDER_TASK;
}

/** One task field; `origin` is the task it was filled from, null for a row the user added. */
export interface TaskRow {
  text: string;
  origin: string | null;
}

export function taskRows(settings: Settings): TaskRow[] {
  if (isPlaceholderTaskList(settings)) {
    // The first field stands for the placeholder, so filling it renames rather than archives.
    return [
      { text: '', origin: PLACEHOLDER_TASK },
      { text: '', origin: null },
      { text: '', origin: null },
    ];
  }
  return settings.habits.tasks.map((t) => ({ text: t, origin: t }));
}

export interface TaskPlan {
  renames: { from: string; to: string }[];
  archives: string[];
  settings: Settings;
}

export type Planned<T> = { ok: true; value: T } | { ok: false; problem: string };

/**
 * The change from the current list to the rows. A row whose text changed renames the task it came
 * from, unless that would collide with a task still listed; a task no row keeps is archived.
 */
export function planTasks(settings: Settings, rows: readonly TaskRow[], listName: string, minimum: number): Planned<TaskPlan> {
  const h = settings.habits;
  const tasks = rows.map((r) => r.text.trim()).filter((t) => t !== '');
  if (!tasks.length) return { ok: false, problem: 'Add at least one task.' };
  if (new Set(tasks).size !== tasks.length) return { ok: false, problem: 'Each task needs a different name.' };
  if (tasks.some((t) => h.archivedTasks.includes(t)))
    return { ok: false, problem: 'One of those names belongs to an archived task. Pick another.' };

  const current = new Set(h.tasks);
  const kept = new Set(tasks);
  const renames: { from: string; to: string }[] = [];
  for (const row of rows) {
    const to = row.text.trim();
    const from = row.origin;
    if (from === null || to === '' || to === from || !current.has(from)) continue;
    if (kept.has(from) || current.has(to)) continue;
    renames.push({ from, to });
  }
  const renamed = new Set(renames.map((r) => r.from));
  const archives = h.tasks.filter((t) => !kept.has(t) && !renamed.has(t));

  const thresholds: Record<string, number> = {};
  for (const [task, value] of Object.entries(h.focusThresholds)) {
    const to = renames.find((r) => r.from === task)?.to ?? task;
    if (kept.has(to)) setOwn(thresholds, to, value);
  }
  const next: Settings = {
    ...settings,
    habits: {
      ...h,
      title: listName.trim() || h.title,
      tasks,
      archivedTasks: [...h.archivedTasks, ...archives.filter((t) => !h.archivedTasks.includes(t))],
      dayCompleteMin: Math.min(Math.max(1, Math.floor(minimum) || 1), tasks.length),
      focusThresholds: thresholds,
    },
  };
  const check = checkRecord(rules.settings, next);
  if (!check.ok) return { ok: false, problem: check.failures[0]?.message || 'Check the tasks.' };
  return { ok: true, value: { renames, archives, settings: check.value } };
}

export const SUGGESTED_SPACES = ['Work', 'Study', 'Side project', 'Fitness'] as const;

/** The spaces file after the step, or null when nothing changed. */
export function planSpaces(
  file: SpacesFile,
  mainName: string,
  chosen: readonly string[],
  others: string,
  today: Date,
): SpacesFile | null {
  const taken = new Set(file.spaces.map((s) => s.name.toLowerCase()));
  const names: string[] = [];
  for (const raw of [...chosen, ...others.split(',')]) {
    const n = raw.trim();
    if (n === '' || names.includes(n)) continue;
    names.push(n);
  }
  const fresh = names.filter((n) => !taken.has(n.toLowerCase()));
  const main = mainName.trim() || file.main.name;
  if (!fresh.length && main === file.main.name) return null;
  let next: SpacesFile = { ...file, main: { ...file.main, name: main } };
  for (const n of fresh) {
    if (next.spaces.length >= MAX_SPACES) break;
    next = { ...next, spaces: [...next.spaces, createSpace(next, n, dateKey(today))] };
  }
  return next;
}

export const QUICK_LENGTHS = [
  ['30 days', 30],
  ['100 days', 100],
  ['A year', 365],
] as const;

export const quickRange = (today: Date, days: number) => ({
  startDate: dateKey(today),
  endDate: dateKey(addDays(today, days)),
});
