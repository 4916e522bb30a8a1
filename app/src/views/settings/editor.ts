// The shared-settings editor's rules: field labels and kinds, the draft's edits and the check before saving.
import { setOwn } from '../../lib/own';
import { checkRecord, defaultSettings, rules } from '../../lib/records';
import type { Settings } from '../../lib/types';

export const settingsGroups = ['countdown', 'habits', 'focus', 'sleep', 'appearance'] as const;
export type SettingsGroup = (typeof settingsGroups)[number];

/** Members the editor leaves to the task manager and the thresholds list. */
const managedElsewhere = new Set(['tasks', 'archivedTasks', 'focusThresholds']);
const readOnlyKeys = new Set(['rows', 'logId']);

export const fieldHints: Readonly<Record<string, string>> = {
  endDate: 'Required for Countdown; leave Habits empty for a rolling window.',
  logId: 'Stable identifier for the habit log file. Cannot be changed here.',
  dayCompleteMin: 'Tasks needed to complete a day.',
  blockMinutes: 'Partial sessions accumulate into whole blocks.',
  targetBed: 'Empty = target wake minus sleep hours.',
  averageDays: 'Circular average of the latest logged days.',
  rows: 'Legacy grids always have seven rows.',
  gap: 'Square spacing in pixels.',
  minDoneOpacity: 'Brightness at the low end of partial completion.',
};

/** "dayCompleteMin" → "Day Complete Min". */
export function keyLabel(key: string): string {
  const spaced = key.replace(/([A-Z])/g, ' $1');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export type FieldKind = 'checkbox' | 'list' | 'date' | 'time' | 'number' | 'text';

export interface EditorField {
  key: string;
  label: string;
  kind: FieldKind;
  readOnly: boolean;
  hint?: string;
}

function kindOf(key: string, value: unknown): FieldKind {
  if (typeof value === 'boolean') return 'checkbox';
  if (Array.isArray(value)) return 'list';
  if (key.includes('Date')) return 'date';
  if (key === 'targetWake' || key === 'targetBed') return 'time';
  return typeof value === 'number' ? 'number' : 'text';
}

/** The fields of one group, in the record's order, typed by the draft's current values. */
export function groupFields(draft: Settings, group: SettingsGroup): EditorField[] {
  const members = draft[group] as unknown as Record<string, unknown>;
  return Object.keys(defaultSettings[group])
    .filter((key) => !managedElsewhere.has(key))
    .map((key) => ({
      key,
      label: keyLabel(key),
      kind: kindOf(key, members[key]),
      readOnly: readOnlyKeys.has(key),
      ...(fieldHints[key] ? { hint: fieldHints[key] } : {}),
    }));
}

/** The value a number field's text stands for; an emptied field stands for no number at all. */
export const numberFrom = (text: string): number => (text.trim() === '' ? Number.NaN : Number(text));

export function withMember(draft: Settings, group: SettingsGroup, key: string, value: unknown): Settings {
  const next = structuredClone(draft);
  (next[group] as unknown as Record<string, unknown>)[key] = value;
  return next;
}

export function withThreshold(draft: Settings, task: string, text: string): Settings {
  const next = structuredClone(draft);
  const thresholds = { ...next.habits.focusThresholds };
  if (text.trim() === '') delete thresholds[task];
  else setOwn(thresholds, task, Number(text));
  next.habits.focusThresholds = thresholds;
  return next;
}

/** The JSON text drafts are compared by; keys sorted so member order never reads as a change. */
export function settingsText(value: unknown): string {
  return JSON.stringify(value, (_k, v: unknown) =>
    v && typeof v === 'object' && !Array.isArray(v)
      ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)))
      : v,
  );
}

export type ListTexts = Readonly<Record<string, string>>;
export type DraftCheck = { ok: true; settings: Settings } | { ok: false; message: string };

export const emptyNumberMessage = 'Enter a number';

/** The save button's check: pending list texts, emptied number fields, then the record's rules. */
export function checkDraft(draft: Settings, lists: ListTexts): DraftCheck {
  const copy = structuredClone(draft);
  const focus = copy.focus as unknown as Record<string, unknown>;
  for (const [key, text] of Object.entries(lists)) {
    const pieces = text.split(',').map((p) => p.trim());
    if (text.trim() === '' || pieces.some((p) => p === '')) {
      return { ok: false, message: `${keyLabel(key)}: enter comma-separated whole minutes.` };
    }
    focus[key] = pieces.map(Number);
  }
  const emptied: string[] = [];
  for (const group of settingsGroups) {
    for (const [key, value] of Object.entries(copy[group])) {
      if (typeof value === 'number' && Number.isNaN(value)) emptied.push(`${group}.${key}: ${emptyNumberMessage}`);
    }
  }
  if (emptied.length) return { ok: false, message: emptied.join(' · ') };
  const check = checkRecord(rules.settings, copy);
  if (!check.ok) {
    return { ok: false, message: check.failures.map((f) => `${f.path || 'Settings'}: ${f.message}`).join(' · ') };
  }
  return { ok: true, settings: check.value };
}

export interface UnsavedState {
  preferencesDirty: boolean;
  draft: Settings;
  base: string;
  lists: ListTexts;
}

/** Whether leaving now (a restart after an update) would lose anything typed in Settings. */
export function hasUnsavedSettings({ preferencesDirty, draft, base, lists }: UnsavedState): boolean {
  return preferencesDirty || settingsText(draft) !== base || Object.keys(lists).length > 0;
}
