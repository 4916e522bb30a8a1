// The in-memory data client of the browser demo: sample data, every change applied in the page.
import {
  addDays,
  dateKey,
  finishTimer,
  normaliseLedger,
  settleTimer,
  sleepEstimate,
} from '../lib/compute';
import { own, setOwn } from '../lib/own';
import { checkRecord, defaultFeatures, defaultSettings, defaultSpacesFile, parseRecord, RecordError, rules } from '../lib/records';
import type { DailyLog, MutationResult, Operation, Preferences, Snapshot } from '../lib/types';
import type { DataClient, Unsubscribe } from './DataClient';

const SEP = ' › ';

class DemoError extends Error {}
const refuse = (message: string): never => {
  throw new DemoError(message);
};

/** Runs a record check whose failure the user should read as the rule's own text. */
function checked<T>(fn: () => T): T {
  try {
    return fn();
  } catch (e) {
    if (e instanceof RecordError) throw new DemoError(e.ruleMessage);
    throw e;
  }
}

export function sampleSnapshot(now: Date): Snapshot {
  const settings = structuredClone(defaultSettings);
  const tasks = settings.habits.tasks;
  const dailyLog: DailyLog = {};
  for (let n = 0; n < 70; n++) {
    const k = n === 0 ? 1 : (7 * n + Math.floor(n / 3)) % 5;
    dailyLog[dateKey(addDays(now, -n))] = tasks.slice(0, k);
  }
  const wakes: Record<string, number> = {};
  const beds: Record<string, number> = {};
  for (let n = 0; n < 7; n++) {
    const key = dateKey(addDays(now, -n));
    wakes[key] = 510 + 5 * n;
    beds[key] = 30 + 5 * n;
  }
  return {
    settings,
    dailyLog,
    focus: { state: null, days: { [dateKey(now)]: { count: 3, minutes: 85 } } },
    sleep: { wakes, beds, plan: null },
    spaces: structuredClone(defaultSpacesFile),
    spaceLogs: {},
    preferences: {
      dataFolder: 'Browser memory · resets on reload',
      realData: false,
      launchAtLogin: false,
      hideDock: false,
      globalShortcut: 'CommandOrControl+Shift+F',
      themeMode: 'night',
      trayDisplay: 'auto',
      features: structuredClone(defaultFeatures),
      featuresVersion: 2,
      setupDone: true,
    },
    issues: [],
    conflicts: [],
  };
}

interface SpaceView {
  main: boolean;
  tasks: string[];
  archived: string[];
  subtasks: Record<string, string[]>;
  log: DailyLog;
}

function spaceOf(s: Snapshot, id: string | undefined): SpaceView {
  if (id === undefined || id === 'main') {
    return {
      main: true,
      tasks: s.settings.habits.tasks,
      archived: s.settings.habits.archivedTasks,
      subtasks: s.spaces.main.subtasks,
      log: s.dailyLog,
    };
  }
  const space = s.spaces.spaces.find((x) => x.id === id) ?? refuse('That space no longer exists.');
  const log = own(s.spaceLogs, id) ?? {};
  setOwn(s.spaceLogs, id, log);
  return { main: false, tasks: space.habits.tasks, archived: space.habits.archivedTasks, subtasks: space.subtasks, log };
}

function setEntries(log: DailyLog, date: string, entries: string[], done: boolean): void {
  const day = new Set(log[date] ?? []);
  for (const e of entries) {
    if (done) day.add(e);
    else day.delete(e);
  }
  if (day.size === 0) delete log[date];
  else log[date] = [...day];
}

function checkDay(date: string, today: string): void {
  if (!checkRecord(rules.date, date).ok) refuse('Invalid calendar date');
  if (date > today) refuse('Future days cannot be edited.');
}

function renameInLog(log: DailyLog, from: string, to: string): void {
  for (const [date, entries] of Object.entries(log)) {
    const renamed = entries.map((e) =>
      e === from ? to : e.startsWith(from + SEP) ? to + e.slice(from.length) : e,
    );
    log[date] = [...new Set(renamed)];
  }
}

export class DemoDataClient implements DataClient {
  private state: Snapshot;
  private readonly callbacks = new Set<() => void>();

  constructor(private readonly clock: () => Date = () => new Date()) {
    this.state = sampleSnapshot(clock());
  }

  async snapshot(): Promise<Snapshot> {
    return structuredClone(this.state);
  }

  async mutate(operation: Operation): Promise<MutationResult> {
    const next = structuredClone(this.state);
    const now = this.clock();
    const credit = this.apply(next, operation, now);
    this.creditThresholds(next);
    checked(() => {
      parseRecord(rules.settings, next.settings);
      parseRecord(rules.focusData, next.focus);
      parseRecord(rules.sleepData, next.sleep);
      parseRecord(rules.spacesFile, next.spaces);
    });
    const snapshot = this.commit(next);
    return operation.kind === 'stop_timer' ? { snapshot, creditedMinutes: credit } : { snapshot };
  }

  async setPreferences(preferences: Preferences): Promise<Snapshot> {
    const p = checked(() => parseRecord(rules.preferences, preferences));
    const cur = this.state.preferences;
    const osKeys = ['dataFolder', 'realData', 'launchAtLogin', 'hideDock', 'globalShortcut', 'trayDisplay'] as const;
    if (osKeys.some((k) => p[k] !== cur[k])) {
      refuse('OS preferences and real folders require the desktop app. Browser demo has no filesystem access.');
    }
    const next = structuredClone(this.state);
    next.preferences = p;
    return this.commit(next);
  }

  async resolveConflict(_file: string, _action: 'merge' | 'discard'): Promise<Snapshot> {
    return refuse('Conflict resolution requires the desktop app. No files were changed.');
  }

  async subscribe(callback: () => void): Promise<Unsubscribe> {
    this.callbacks.add(callback);
    return () => this.callbacks.delete(callback);
  }

  private commit(next: Snapshot): Snapshot {
    this.state = next;
    for (const cb of [...this.callbacks]) cb();
    return structuredClone(next);
  }

  /** Applies one change to the working copy; answers the focus credit of a stop. */
  private apply(s: Snapshot, op: Operation, now: Date): number {
    const today = dateKey(now);
    const block = s.settings.focus.blockMinutes;
    switch (op.kind) {
      case 'set_task': {
        checkDay(op.date, today);
        const sp = spaceOf(s, op.space);
        if (!sp.tasks.includes(op.task)) refuse('Task is no longer active.');
        const subs = (own(sp.subtasks, op.task) ?? []).map((x) => op.task + SEP + x);
        setEntries(sp.log, op.date, [op.task, ...subs], op.done);
        break;
      }
      case 'set_subtask': {
        checkDay(op.date, today);
        const sp = spaceOf(s, op.space);
        if (!sp.tasks.includes(op.task)) refuse('Task is no longer active.');
        const subs = own(sp.subtasks, op.task) ?? [];
        if (!subs.includes(op.subtask)) refuse('Unknown subtask.');
        setEntries(sp.log, op.date, [op.task + SEP + op.subtask], op.done);
        const day = own(sp.log, op.date) ?? [];
        const all = subs.every((x) => day.includes(op.task + SEP + x));
        setEntries(sp.log, op.date, [op.task], all);
        break;
      }
      case 'rename_task': {
        const sp = spaceOf(s, op.space);
        const to = op.to.trim();
        if (!sp.tasks.includes(op.from) || to === '' || sp.tasks.includes(to) || sp.archived.includes(to)) {
          refuse('Choose a unique, nonempty task name.');
        }
        sp.tasks[sp.tasks.indexOf(op.from)] = to;
        const subtasks = own(sp.subtasks, op.from);
        if (subtasks) {
          delete sp.subtasks[op.from];
          setOwn(sp.subtasks, to, subtasks);
        }
        renameInLog(sp.log, op.from, to);
        if (!sp.main) {
          for (const f of Object.values(s.spaces.focus)) {
            if (f.space === op.space && f.task === op.from) f.task = to;
          }
        } else {
          const th = s.settings.habits.focusThresholds;
          const minutes = own(th, op.from);
          if (minutes !== undefined) {
            delete th[op.from];
            setOwn(th, to, minutes);
          }
          if (s.focus.state?.task === op.from) s.focus.state.task = to;
          for (const session of Object.values(s.focus.sessions ?? {})) {
            if (session.task === op.from) session.task = to;
          }
        }
        break;
      }
      case 'archive_task': {
        const sp = spaceOf(s, op.space);
        if (!sp.tasks.includes(op.task) || sp.tasks.length < 2) refuse('Keep at least one active task.');
        sp.tasks.splice(sp.tasks.indexOf(op.task), 1);
        if (!sp.archived.includes(op.task)) sp.archived.push(op.task);
        const habits = sp.main ? s.settings.habits : s.spaces.spaces.find((x) => x.id === op.space)!.habits;
        habits.dayCompleteMin = Math.min(habits.dayCompleteMin, sp.tasks.length);
        break;
      }
      case 'save_spaces': {
        const spaces = checked(() => parseRecord(rules.spacesFile, op.spaces));
        for (const sp of spaces.spaces) {
          if (sp.habits.logId === s.settings.habits.logId) refuse('A space cannot use the main task log.');
          const old = s.spaces.spaces.find((x) => x.id === sp.id);
          if (!old) continue;
          if (old.habits.logId !== sp.habits.logId) refuse('Log ID cannot be changed.');
          const kept = new Set([...sp.habits.tasks, ...sp.habits.archivedTasks]);
          if (old.habits.tasks.some((t) => !kept.has(t))) refuse('Use Rename or Archive to preserve task history.');
        }
        spaces.focus = s.spaces.focus;
        s.spaces = spaces;
        s.spaceLogs = Object.fromEntries(spaces.spaces.map((sp) => [sp.id, own(s.spaceLogs, sp.id) ?? {}]));
        break;
      }
      case 'reset_starter': {
        const settings = structuredClone(defaultSettings);
        settings.countdown = { title: 'Countdown', startDate: today, endDate: dateKey(addDays(now, 365)) };
        Object.assign(settings.habits, {
          startDate: today,
          tasks: ['First habit'],
          archivedTasks: [],
          focusThresholds: {},
        });
        s.settings = settings;
        s.dailyLog = {};
        s.focus = { state: null, days: {}, sessions: {} };
        s.sleep = { wakes: {}, beds: {}, plan: null };
        s.spaces = structuredClone(defaultSpacesFile);
        s.spaceLogs = {};
        break;
      }
      case 'start_timer': {
        if (s.focus.state) refuse('Stop the current timer before starting another.');
        if (!Number.isInteger(op.minutes) || op.minutes < 1 || op.minutes > 240) refuse('Choose 1–240 whole minutes.');
        const sp = spaceOf(s, op.space);
        if (op.task !== undefined && !sp.tasks.includes(op.task)) refuse('Task is no longer active.');
        const focus = settleTimer(s.focus, now, block);
        if (op.timerType !== 'focus' && op.timerType !== 'break') refuse('Invalid timer');
        if (sp.main && op.task !== undefined && (op.task.trim() === '' || op.task.length > 120)) refuse('Invalid task');
        const start = now.getTime();
        if (focus.sessions && Object.hasOwn(focus.sessions, String(start))) refuse('A session already exists at this start time');
        focus.state = {
          type: op.timerType as 'focus' | 'break',
          minutes: op.minutes,
          start,
          end: start + 60000 * op.minutes,
          ...(sp.main && op.task !== undefined ? { task: op.task } : {}),
        };
        s.focus = checked(() => parseRecord(rules.focusData, focus));
        if (!sp.main) s.spaces.focus[String(start)] = { space: op.space!, ...(op.task !== undefined ? { task: op.task } : {}) };
        break;
      }
      case 'stop_timer': {
        const focus = normaliseLedger(s.focus, block);
        const t = focus.state;
        if (!t) {
          s.focus = focus;
          return 0;
        }
        const endAt = Math.min(now.getTime(), t.end);
        const credit = t.type === 'focus' ? Math.min(Math.floor((endAt - t.start) / 60000), t.minutes) : 0;
        const done = finishTimer(focus, new Date(endAt), Math.max(0, credit), block);
        s.focus = done.data;
        return done.creditedMinutes;
      }
      case 'settle_timer':
        s.focus = settleTimer(s.focus, now, block);
        break;
      case 'log_sleep': {
        if (!Number.isFinite(op.timestamp) || op.timestamp > now.getTime()) refuse('Choose a valid time in the past.');
        if (op.entry !== 'wake' && op.entry !== 'bed') refuse('Invalid sleep entry');
        const at = new Date(op.timestamp);
        const day = op.entry === 'bed' && at.getHours() < 12 ? addDays(at, -1) : at;
        const minute = at.getHours() * 60 + at.getMinutes();
        (op.entry === 'wake' ? s.sleep.wakes : s.sleep.beds)[dateKey(day)] = minute;
        break;
      }
      case 'start_plan': {
        const est = sleepEstimate(s.sleep, s.settings) ?? refuse('Log a wake time before starting a plan.');
        s.sleep.plan = { start: today, wake: est.wake, bed: est.bed };
        break;
      }
      case 'stop_plan':
        s.sleep.plan = null;
        break;
      case 'clear_sleep':
        s.sleep = { wakes: {}, beds: {}, plan: null };
        break;
      case 'save_settings': {
        const settings = checked(() => parseRecord(rules.settings, op.settings));
        const old = s.settings.habits;
        const history = 'Use Rename or Archive to preserve task history.';
        if (old.tasks.some((t) => !settings.habits.tasks.includes(t))) refuse(history);
        if (JSON.stringify(old.archivedTasks) !== JSON.stringify(settings.habits.archivedTasks)) refuse(history);
        if (settings.habits.logId !== old.logId) {
          refuse('Log ID is stable and cannot be changed. Use the same log ID to preserve history.');
        }
        s.settings = settings;
        s.focus = normaliseLedger(s.focus, settings.focus.blockMinutes);
        break;
      }
    }
    return 0;
  }

  /** Ticks a main task on each day its focus sessions reach the task's threshold. */
  private creditThresholds(s: Snapshot): void {
    const th = s.settings.habits.focusThresholds;
    const sessions = Object.values(s.focus.sessions ?? {});
    for (const date of Object.keys(s.focus.days)) {
      for (const task of s.settings.habits.tasks) {
        const need = own(th, task) ?? 0;
        if (need <= 0) continue;
        const got = sessions
          .filter((x) => x.type === 'focus' && x.date === date && x.task === task)
          .reduce((sum, x) => sum + x.creditedMinutes, 0);
        if (got >= need) setEntries(s.dailyLog, date, [task], true);
      }
    }
  }
}
