// The page's own copy of the record rules: checking, cleaning and default records.
import type {
  ExtraCountdown,
  ExtraCountdownsConfig,
  Features,
  FocusData,
  Preferences,
  Settings,
  SleepData,
  SpacesFile,
} from './types';
import { trayDisplays } from './types';

export interface Failure {
  path: string;
  message: string;
}

export type CheckResult<T> = { ok: true; value: T } | { ok: false; failures: Failure[] };

interface Ctx {
  failures: Failure[];
  // Set by a failure of type, presence, value set, form or unknown member: the
  // enclosing records then skip their own rules, which would read nonsense.
  hard: boolean;
}

type Path = readonly (string | number)[];

export interface Rule<T> {
  check(value: unknown, path: Path, ctx: Ctx): T;
}

interface Field<T> {
  rule: Rule<T>;
  optional?: boolean;
  fallback?: () => T;
}

const fail = (ctx: Ctx, path: Path, message: string, hard = false): void => {
  ctx.failures.push({ path: path.join('.'), message });
  if (hard) ctx.hard = true;
};

const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

const utf16Length = (s: string): number => s.length;

// ---- field kinds

export const bool: Rule<boolean> = {
  check(v, path, ctx) {
    if (typeof v !== 'boolean') fail(ctx, path, 'Expected true or false', true);
    return v as boolean;
  },
};

function bounded(v: number, path: Path, ctx: Ctx, min?: number, max?: number): void {
  if (min !== undefined && v < min) fail(ctx, path, `Must be at least ${min}`);
  else if (max !== undefined && v > max) fail(ctx, path, `Must be at most ${max}`);
}

export const whole = (min?: number, max?: number): Rule<number> => ({
  check(v, path, ctx) {
    if (typeof v !== 'number' || !Number.isSafeInteger(v)) fail(ctx, path, 'Expected a whole number', true);
    else bounded(v, path, ctx, min, max);
    return v as number;
  },
});

export const num = (min?: number, max?: number): Rule<number> => ({
  check(v, path, ctx) {
    if (typeof v !== 'number' || !Number.isFinite(v)) fail(ctx, path, 'Expected a number', true);
    else bounded(v, path, ctx, min, max);
    return v as number;
  },
});

const oneOf = <T extends string | number>(values: readonly T[]): Rule<T> => ({
  check(v, path, ctx) {
    if (!values.includes(v as T)) fail(ctx, path, `Expected one of: ${values.join(', ')}`, true);
    return v as T;
  },
});

const string = (then?: (s: string, path: Path, ctx: Ctx) => string): Rule<string> => ({
  check(v, path, ctx) {
    if (typeof v !== 'string') {
      fail(ctx, path, 'Expected text', true);
      return v as string;
    }
    return then ? then(v, path, ctx) : v;
  },
});

export const text = string();

export const name = string((s, path, ctx) => {
  const t = s.trim();
  if (t.length === 0) fail(ctx, path, 'Must not be empty');
  else if (utf16Length(t) > 120) fail(ctx, path, 'Must be at most 120 characters');
  return t;
});

const shortcutName = string((s, path, ctx) => {
  if (s.includes('\0')) fail(ctx, path, 'A Shortcut name cannot contain a NUL character');
  else if (utf16Length(s) > 120) fail(ctx, path, 'Must be at most 120 characters');
  return s;
});

const pattern = (re: RegExp, message: string): Rule<string> =>
  string((s, path, ctx) => {
    if (!re.test(s)) fail(ctx, path, message);
    return s;
  });

const datePattern = /^(\d{4})-(\d{2})-(\d{2})$/;

/** Whether a text names a real Gregorian day of the years 0100 to 9999. */
export function isDateKey(s: string): boolean {
  const m = datePattern.exec(s);
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (y < 100 || mo < 1 || mo > 12 || d < 1) return false;
  const leap = (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
  const lengths = [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
  return d <= (lengths[mo - 1] ?? 0);
}

const invalidDate = 'Invalid calendar date';

export const date = string((s, path, ctx) => {
  if (!datePattern.test(s)) fail(ctx, path, invalidDate, true);
  else if (!isDateKey(s)) fail(ctx, path, invalidDate);
  return s;
});

const dateOrEmpty = string((s, path, ctx) => (s === '' ? s : date.check(s, path, ctx)));

const clockPattern = /^([01]\d|2[0-3]):[0-5]\d$/;
export const clock = pattern(clockPattern, 'Expected a time HH:MM');
const clockOrEmpty = string((s, path, ctx) => {
  if (s !== '' && !clockPattern.test(s)) fail(ctx, path, 'Expected a time HH:MM or nothing', true);
  return s;
});
const colour = pattern(/^#[0-9a-fA-F]{6}$/, 'Expected a colour #rrggbb');
const minuteOfDay = whole(0, 1439);
const instant = whole(0);
const minutes = whole(1, 240);
const opacity = num(0, 1);
const spaceId = pattern(/^[a-z0-9][a-z0-9_-]{0,39}$/, 'Expected 1–40 of a-z, 0-9, "_" and "-", starting with a letter or digit');
const countdownId = pattern(/^[A-Za-z0-9_-]{1,40}$/, 'Expected 1–40 of A-Z, a-z, 0-9, "_" and "-"');

const nullable = <T>(rule: Rule<T>): Rule<T | null> => ({
  check(v, path, ctx) {
    return v === null ? null : rule.check(v, path, ctx);
  },
});

interface ListOptions<T> {
  min?: number;
  max?: number;
  distinct?: { key: (item: T) => unknown; message: string };
}

export const list = <T>(item: Rule<T>, options: ListOptions<T> = {}): Rule<T[]> => ({
  check(v, path, ctx) {
    if (!Array.isArray(v)) {
      fail(ctx, path, 'Expected a list', true);
      return v as T[];
    }
    const out = v.map((x, i) => item.check(x, [...path, i], ctx));
    if (options.min !== undefined && out.length < options.min) fail(ctx, path, `At least ${options.min} ${options.min === 1 ? 'entry' : 'entries'}`);
    else if (options.max !== undefined && out.length > options.max) fail(ctx, path, `At most ${options.max} entries`);
    if (options.distinct) {
      const keys = out.map(options.distinct.key);
      if (new Set(keys).size !== keys.length) fail(ctx, path, options.distinct.message);
    }
    return out;
  },
});

/** A map key's own check: a message, and whether it breaks the key's form. */
type KeyCheck = (key: string) => { message: string; hard: boolean } | null;

const map = <T>(keyCheck: KeyCheck | null, value: Rule<T>): Rule<Record<string, T>> => ({
  check(v, path, ctx) {
    if (!isPlainObject(v)) {
      fail(ctx, path, 'Expected a map', true);
      return v as Record<string, T>;
    }
    // No prototype, so a key such as "__proto__" or "constructor" is an entry like any other.
    const out = Object.create(null) as Record<string, T>;
    for (const [k, x] of Object.entries(v)) {
      const bad = keyCheck?.(k);
      if (bad) fail(ctx, [...path, k], bad.message, bad.hard);
      out[k] = value.check(x, [...path, k], ctx);
    }
    return out;
  },
});

const dateKeyCheck: KeyCheck = (k) =>
  isDateKey(k) ? null : { message: invalidDate, hard: !datePattern.test(k) };

const sessionKeyCheck: KeyCheck = (k) =>
  /^(0|[1-9]\d*)$/.test(k) && Number(k) <= Number.MAX_SAFE_INTEGER
    ? null
    : { message: 'Session key out of range', hard: false };

const nameKeyCheck: KeyCheck = (k) => {
  const t = k.trim();
  if (t.length === 0) return { message: 'Must not be empty', hard: false };
  return utf16Length(t) > 120 ? { message: 'Must be at most 120 characters', hard: false } : null;
};

export const field = <T>(rule: Rule<T>, fallback?: T): Field<T> => ({
  rule,
  fallback: fallback === undefined ? undefined : () => structuredClone(fallback),
});
const optional = <T>(rule: Rule<T>): Field<T | undefined> => ({ rule, optional: true }) as Field<T | undefined>;
/** A member whose missing value is the default of its own record rule. */
const sub = <T>(rule: Rule<T>): Field<T> => ({ rule, fallback: () => defaultOf(rule) });

type Fields<T> = { [K in keyof T]-?: Field<T[K]> };
type RecordRule<T> = (value: T) => { path?: Path; message: string }[];

export function record<T>(fields: Fields<T>, rules: RecordRule<T>[] = []): Rule<T> {
  return {
    check(v, path, ctx) {
      if (!isPlainObject(v)) {
        fail(ctx, path, 'Expected an object', true);
        return v as T;
      }
      const outerHard = ctx.hard;
      ctx.hard = false;
      const out: Record<string, unknown> = {};
      for (const [key, f] of Object.entries(fields) as [string, Field<unknown>][]) {
        if (!Object.hasOwn(v, key) || v[key] === undefined) {
          if (f.optional) continue;
          if (f.fallback) out[key] = f.fallback();
          else fail(ctx, [...path, key], 'Missing member', true);
          continue;
        }
        out[key] = f.rule.check(v[key], [...path, key], ctx);
      }
      for (const key of Object.keys(v)) {
        if (!Object.hasOwn(fields, key)) fail(ctx, [...path, key], `Unknown member “${key}”`, true);
      }
      if (!ctx.hard) {
        for (const rule of rules) {
          for (const r of rule(out as T)) fail(ctx, [...path, ...(r.path ?? [])], r.message);
        }
      }
      ctx.hard = outerHard || ctx.hard;
      return out as T;
    },
  };
}

/** Checks a value; answers the cleaned copy or every failure. Never changes the value given. */
export function checkRecord<T>(rule: Rule<T>, value: unknown): CheckResult<T> {
  const ctx: Ctx = { failures: [], hard: false };
  // The check rebuilds every container it passes, so the cleaned value shares nothing with the input.
  const out = rule.check(value, [], ctx);
  return ctx.failures.length ? { ok: false, failures: ctx.failures } : { ok: true, value: out };
}

export class RecordError extends Error {
  constructor(readonly failures: Failure[]) {
    const first = failures[0];
    super(first ? (first.path ? `${first.path}: ${first.message}` : first.message) : 'Invalid record');
    this.name = 'RecordError';
  }
  /** The first failure's own text, as the views show it. */
  get ruleMessage(): string {
    return this.failures[0]?.message ?? this.message;
  }
}

/** As checkRecord, but bad data is a program fault and raises. */
export function parseRecord<T>(rule: Rule<T>, value: unknown): T {
  const r = checkRecord(rule, value);
  if (!r.ok) throw new RecordError(r.failures);
  return r.value;
}

function defaultOf<T>(rule: Rule<T>): T {
  return parseRecord(rule, {});
}

// ---- records

const distinctNames = { key: (s: string) => s, message: 'Duplicate tasks' };
const distinctIds = { key: (c: ExtraCountdown) => c.id, message: 'Duplicate countdown IDs' };

const endNotBeforeStart = (v: { startDate: string; endDate: string }) =>
  v.endDate !== '' && v.endDate < v.startDate ? [{ message: 'End date precedes start date' }] : [];

const timerState = record<FocusData['state'] & object>(
  {
    type: field(oneOf(['focus', 'break'] as const)),
    minutes: field(minutes),
    start: field(instant),
    end: field(instant),
    task: optional(name),
  },
  [(t) => (t.end - t.start !== t.minutes * 60000 ? [{ message: 'Timer duration must match planned minutes' }] : [])],
);

const focusDay = record({ count: field(whole(0, 4294967295)), minutes: field(whole(0, 4294967295)) });

const focusSession = record<NonNullable<FocusData['sessions']>[string]>(
  {
    type: field(oneOf(['focus', 'break'] as const)),
    minutes: field(minutes),
    creditedMinutes: field(whole(0, 240)),
    end: field(instant),
    date: field(date),
    task: optional(name),
  },
  [
    (s) =>
      s.creditedMinutes > s.minutes || (s.type === 'break' && s.creditedMinutes !== 0)
        ? [{ message: 'Invalid session credit' }]
        : [],
  ],
);

const dayNumber = (key: string) => Math.floor(Date.parse(`${key}T00:00:00Z`) / 86400000);

function ledgerRules(d: FocusData): { path?: Path; message: string }[] {
  if (!d.sessions) {
    if (!d.baseline) return [];
    const keys = new Set([...Object.keys(d.days), ...Object.keys(d.baseline)]);
    for (const k of keys) {
      if ((d.days[k]?.minutes ?? 0) !== (d.baseline[k]?.minutes ?? 0)) {
        return [{ path: ['baseline'], message: 'Baseline disagrees with legacy days; manual recovery needed' }];
      }
    }
    return [];
  }
  const out: { path?: Path; message: string }[] = [];
  const credit = new Map<string, number>();
  for (const [k, day] of Object.entries(d.baseline ?? {})) credit.set(k, day.minutes);
  for (const [key, s] of Object.entries(d.sessions)) {
    const elapsed = s.end - Number(key);
    const gap = Math.abs(dayNumber(s.date) - Math.floor(s.end / 86400000));
    if (elapsed < 0 || elapsed > s.minutes * 60000 || s.creditedMinutes * 60000 > elapsed || gap > 1) {
      out.push({ path: ['sessions', key], message: 'Invalid session timestamps, credit or date' });
    }
    if (s.type === 'focus') credit.set(s.date, (credit.get(s.date) ?? 0) + s.creditedMinutes);
  }
  for (const [k, day] of Object.entries(d.days)) {
    if (day.minutes > (credit.get(k) ?? 0)) {
      out.push({
        path: ['days', k],
        message: 'Untracked focus minutes; preserve/recover the legacy baseline before editing',
      });
    }
  }
  if ([...credit.values()].some((m) => m > 4294967295)) out.push({ path: ['sessions'], message: 'Focus total overflow' });
  return out;
}

export const focusDataRules = record<FocusData>(
  {
    state: field(nullable(timerState)),
    days: field(map(dateKeyCheck, focusDay)),
    sessions: optional(map(sessionKeyCheck, focusSession)),
    baseline: optional(map(dateKeyCheck, focusDay)),
  },
  [ledgerRules],
);

export const sleepDataRules = record<SleepData>({
  wakes: field(map(dateKeyCheck, minuteOfDay)),
  beds: field(map(dateKeyCheck, minuteOfDay)),
  plan: field(nullable(record({ start: field(date), wake: field(minuteOfDay), bed: field(minuteOfDay) }))),
});

const settingsRules = record<Settings>(
  {
    schemaVersion: field(oneOf([1] as const), 1),
    countdown: sub(
      record({
        startDate: field(date, '2026-10-01'),
        endDate: field(date, '2027-07-01'),
        title: field(name, 'Community Garden Opening'),
      }),
    ),
    habits: sub(
      record({
        startDate: field(date, '2026-11-01'),
        endDate: field(dateOrEmpty, ''),
        title: field(name, 'Daily Tasks'),
        logId: field(pattern(/^[A-Za-z0-9_]+$/, 'Expected letters, digits and "_"'), 'Daily_Tasks'),
        tasks: field(list(name, { min: 1, distinct: distinctNames }), [
          'Read a chapter',
          'Sketch a scene',
          'Take a walk',
          'Water the plants',
        ]),
        archivedTasks: field(list(name), []),
        dayCompleteMin: field(whole(1), 1),
        focusThresholds: field(map(nameKeyCheck, whole(1, 1440)), {}),
      }),
    ),
    focus: sub(
      record({
        title: field(name, 'Focus'),
        focusOptions: field(list(minutes, { min: 1 }), [25, 50]),
        breakOptions: field(list(minutes, { min: 1 }), [5, 10]),
        longBreakOptions: field(list(minutes, { min: 1 }), [15, 30]),
        blockMinutes: field(minutes, 25),
        alerts: field(bool, true),
      }),
    ),
    sleep: sub(
      record({
        title: field(name, 'Time'),
        awakeHours: field(num(1, 24), 16),
        sleepHours: field(num(1, 24), 8),
        targetWake: field(clock, '08:00'),
        targetBed: field(clockOrEmpty, ''),
        stepMinutes: field(minutes, 15),
        averageDays: field(whole(1, 365), 7),
        bedtimeAlerts: field(bool, true),
        routineMinutes: field(whole(0, 1440), 120),
        noPhoneMinutes: field(whole(0, 1440), 60),
      }),
    ),
    appearance: sub(
      record({
        background: field(colour, '#0d1117'),
        text: field(colour, '#ffffff'),
        green: field(colour, '#39d353'),
        blue: field(colour, '#58a6ff'),
        red: field(colour, '#ff5c5c'),
        orange: field(colour, '#ff9f43'),
        yellow: field(colour, '#f2cc60'),
        emptyOpacity: field(opacity, 0.05),
        minDoneOpacity: field(opacity, 0.3),
        futureOpacity: field(opacity, 0.12),
        rows: field(oneOf([7] as const), 7),
        cellSize: field(num(3, 30), 10),
        gap: field(num(0, 10), 2),
        radius: field(num(0, 10), 2),
      }),
    ),
  },
  [
    (s) =>
      s.countdown.endDate < s.countdown.startDate ||
      (s.habits.endDate !== '' && s.habits.endDate < s.habits.startDate)
        ? [{ message: 'End date precedes start date' }]
        : [],
    (s) =>
      s.habits.dayCompleteMin > s.habits.tasks.length ? [{ message: 'Completion minimum exceeds task count' }] : [],
    (s) => (s.sleep.noPhoneMinutes > s.sleep.routineMinutes ? [{ message: 'No-phone phase must follow routine' }] : []),
  ],
);

const toggle = record({ enabled: field(bool, true) });
const extraCountdown = record<ExtraCountdown>(
  { id: field(countdownId), title: field(name), startDate: field(date), endDate: field(date) },
  [endNotBeforeStart],
);

const extraCountdownsRules = record<ExtraCountdownsConfig>({
  enabled: field(bool, true),
  items: field(list(extraCountdown, { max: 12, distinct: distinctIds }), []),
});

const featuresRules = record<Features>({
  countdown: field(bool, true),
  habits: field(bool, true),
  focus: field(bool, true),
  sleep: field(bool, true),
  radar: sub(
    record({
      enabled: field(bool, true),
      calendars: field(list(name, { max: 100 }), []),
      reminderLists: field(list(name, { max: 100 }), []),
      includeReminders: field(bool, true),
      daysAhead: field(whole(1, 365), 60),
      overdueDaysBack: field(whole(0, 90), 14),
      keywords: field(list(name, { max: 100 }), []),
      dueAlerts: field(bool, true),
      alertTime: field(clock, '09:00'),
    }),
  ),
  roomBeforeEvent: sub(toggle),
  hourlyChime: sub(
    record({
      enabled: field(bool, false),
      quietStart: field(clock, '22:00'),
      quietEnd: field(clock, '08:00'),
      sound: field(bool, true),
    }),
  ),
  checkIns: sub(
    record({
      enabled: field(bool, true),
      morningTime: field(clockOrEmpty, '08:00'),
      eveningTime: field(clockOrEmpty, '20:00'),
    }),
  ),
  streakSaver: sub(record({ enabled: field(bool, true), minutesBeforeBed: field(whole(0, 720), 90) })),
  autoCycle: sub(record({ enabled: field(bool, false), longBreakEvery: field(whole(2, 12), 4) })),
  focusShortcuts: sub(
    record({ enabled: field(bool, true), onStart: field(shortcutName, ''), onEnd: field(shortcutName, '') }),
  ),
  awayDetection: sub(record({ enabled: field(bool, true), idleMinutes: field(whole(1, 60), 5) })),
  movementNudges: sub(
    record({
      enabled: field(bool, false),
      intervalMinutes: field(whole(10, 240), 50),
      activeStart: field(clock, '09:00'),
      activeEnd: field(clock, '18:00'),
    }),
  ),
  insights: sub(toggle),
  exportHistory: sub(toggle),
  commandPalette: sub(toggle),
  extraCountdowns: sub(extraCountdownsRules),
});

const preferencesRules = record<Preferences>({
  dataFolder: field(text),
  realData: field(bool),
  launchAtLogin: field(bool),
  hideDock: field(bool),
  globalShortcut: field(text),
  themeMode: field(oneOf(['day', 'night', 'auto'] as const), 'night'),
  trayDisplay: field(oneOf(trayDisplays), 'auto'),
  features: sub(featuresRules),
  featuresVersion: field(whole(0), 2),
  setupDone: field(bool, true),
});

function subtaskRules(m: Record<string, string[]>): { path?: Path; message: string }[] {
  const out: { path?: Path; message: string }[] = [];
  for (const task of Object.keys(m).sort()) {
    const subs = m[task] ?? [];
    if (new Set(subs).size !== subs.length) out.push({ path: [task], message: 'Duplicate subtasks' });
    for (const s of subs) {
      if (utf16Length(`${task.trim()} › ${s.trim()}`) > 120) {
        out.push({ path: [task], message: 'Task and subtask together must be 120 characters or fewer' });
      }
    }
  }
  return out;
}

const subtaskMap: Rule<Record<string, string[]>> = (() => {
  const inner = map(nameKeyCheck, list(name, { max: 30 }));
  return {
    check(v, path, ctx) {
      const outerHard = ctx.hard;
      ctx.hard = false;
      const out = inner.check(v, path, ctx);
      if (!ctx.hard) for (const r of subtaskRules(out)) fail(ctx, [...path, ...(r.path ?? [])], r.message);
      ctx.hard = outerHard || ctx.hard;
      return out;
    },
  };
})();

const spaceHabits = record<SpacesFile['spaces'][number]['habits']>(
  {
    title: field(name),
    logId: field(pattern(/^[A-Za-z0-9_]{1,60}$/, 'Expected 1–60 of letters, digits and "_"')),
    startDate: field(date),
    endDate: field(dateOrEmpty, ''),
    tasks: field(list(name, { min: 1, max: 50, distinct: distinctNames })),
    archivedTasks: field(list(name), []),
    dayCompleteMin: field(whole(1), 1),
  },
  [
    (h) => (h.dayCompleteMin > h.tasks.length ? [{ message: 'Completion minimum exceeds task count' }] : []),
    endNotBeforeStart,
  ],
);

const space = record<SpacesFile['spaces'][number]>({
  id: field(spaceId),
  name: field(name),
  color: field(colour),
  habits: field(spaceHabits),
  subtasks: field(subtaskMap, {}),
  countdowns: field(list(extraCountdown, { max: 12, distinct: distinctIds }), []),
});

const spacesFileRules = record<SpacesFile>(
  {
    version: field(oneOf([1] as const), 1),
    main: field(record({ name: field(name, 'Personal'), color: field(colour, '#58a6ff'), subtasks: field(subtaskMap, {}) }), {
      name: 'Personal',
      color: '#58a6ff',
      subtasks: {},
    }),
    spaces: field(list(space, { max: 12 }), []),
    focus: field(map(sessionKeyCheck, record({ space: field(spaceId), task: optional(name) })), {}),
  },
  [
    (f) => (new Set(f.spaces.map((s) => s.id)).size !== f.spaces.length ? [{ message: 'Duplicate space IDs' }] : []),
    (f) =>
      new Set(f.spaces.map((s) => s.habits.logId)).size !== f.spaces.length
        ? [{ message: 'Two spaces share a log ID' }]
        : [],
  ],
);

/** The rule sets the views check whole records against. */
export const rules = {
  settings: settingsRules,
  preferences: preferencesRules,
  features: featuresRules,
  extraCountdowns: extraCountdownsRules,
  spacesFile: spacesFileRules,
  focusData: focusDataRules,
  sleepData: sleepDataRules,
  date,
} as const;

export const defaultSettings: Settings = defaultOf(settingsRules);
export const defaultFeatures: Features = defaultOf(featuresRules);
export const defaultSpacesFile: SpacesFile = defaultOf(spacesFileRules);
