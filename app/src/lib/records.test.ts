import { describe, expect, it } from 'vitest';
import { checkRecord, defaultFeatures, defaultSettings, defaultSpacesFile, rules, type Rule } from './records';

const settingsWith = (patch: (s: Record<string, any>) => void) => {
  const s: Record<string, any> = structuredClone(defaultSettings);
  patch(s);
  return s;
};

const messages = (r: ReturnType<typeof checkRecord>) => (r.ok ? [] : r.failures.map((f) => f.message));
const paths = (r: ReturnType<typeof checkRecord>) => (r.ok ? [] : r.failures.map((f) => f.path));

describe('date kind', () => {
  it.each([
    ['a leap day of a common year', '2026-02-29', false],
    ['a leap day of a leap year', '2028-02-29', true],
    ['year 0099', '0099-01-01', false],
    ['year 0100', '0100-01-01', true],
    ['1900 is not a leap year', '1900-02-29', false],
    ['2000 is a leap year', '2000-02-29', true],
    ['single digit month', '2026-1-01', false],
    ['month 13', '2026-13-01', false],
  ])('%s', (_name, text, ok) => {
    const r = checkRecord(rules.date, text);
    expect(r.ok).toBe(ok);
    if (!ok) expect(messages(r)).toEqual(['Invalid calendar date']);
  });
});

describe('Settings', () => {
  it('comes back cleaned: names trimmed, missing members filled', () => {
    const r = checkRecord(
      rules.settings,
      settingsWith((s) => {
        s.habits.tasks = ['  Read a chapter  ', 'Walk'];
        delete s.appearance;
      }),
    );
    expect(r.ok && r.value.habits.tasks).toEqual(['Read a chapter', 'Walk']);
    expect(r.ok && r.value.appearance).toEqual(defaultSettings.appearance);
  });

  it('never changes the value it checks', () => {
    const input = settingsWith((s) => (s.habits.tasks = [' a ']));
    checkRecord(rules.settings, input);
    expect(input.habits.tasks).toEqual([' a ']);
  });

  it.each([
    ['blank task name', (s: any) => (s.habits.tasks = ['   ']), ['habits.tasks.0']],
    ['tasks equal after trimming', (s: any) => (s.habits.tasks = ['Walk', 'Walk ']), ['habits.tasks'], 'Duplicate tasks'],
    [
      'no-phone longer than routine',
      (s: any) => Object.assign(s.sleep, { noPhoneMinutes: 121, routineMinutes: 120 }),
      [''],
      'No-phone phase must follow routine',
    ],
    ['completion above task count', (s: any) => (s.habits.dayCompleteMin = 5), [''], 'Completion minimum exceeds task count'],
    ['countdown ends first', (s: any) => (s.countdown.endDate = '2026-01-01'), [''], 'End date precedes start date'],
    ['unknown member', (s: any) => (s.extra = 1), ['extra']],
    ['fraction where whole belongs', (s: any) => (s.focus.blockMinutes = 2.5), ['focus.blockMinutes']],
    ['minutes out of range', (s: any) => (s.focus.focusOptions = [25, 241]), ['focus.focusOptions.1']],
    ['empty preset list', (s: any) => (s.focus.breakOptions = []), ['focus.breakOptions']],
    ['bad colour', (s: any) => (s.appearance.green = 'green'), ['appearance.green']],
    ['clock without padding', (s: any) => (s.sleep.targetWake = '8:00'), ['sleep.targetWake']],
  ])('%s fails', (_name, patch, expectedPaths, message?: string) => {
    const r = checkRecord(rules.settings, settingsWith(patch));
    expect(paths(r)).toEqual(expectedPaths);
    if (message) expect(messages(r)).toEqual([message]);
  });

  it.each([
    ['both zero', (s: any) => Object.assign(s.sleep, { noPhoneMinutes: 0, routineMinutes: 0 })],
    ['empty habit end date', (s: any) => (s.habits.endDate = '')],
    ['fractional sleep hours', (s: any) => (s.sleep.sleepHours = 7.5)],
  ])('%s passes', (_name, patch) => {
    expect(checkRecord(rules.settings, settingsWith(patch)).ok).toBe(true);
  });

  it('skips record rules when a member has the wrong type, but keeps them for bounds', () => {
    const typeBroken = settingsWith((s) => {
      s.habits.dayCompleteMin = 9;
      s.sleep.title = 3;
    });
    expect(messages(checkRecord(rules.settings, typeBroken))).toEqual(['Expected text']);
    const boundBroken = settingsWith((s) => {
      s.habits.dayCompleteMin = 9;
      s.sleep.stepMinutes = 0;
    });
    expect(messages(checkRecord(rules.settings, boundBroken))).toEqual([
      'Must be at least 1',
      'Completion minimum exceeds task count',
    ]);
  });
});

describe('Preferences', () => {
  const base = { dataFolder: '/data', realData: false, launchAtLogin: false, hideDock: false, globalShortcut: '' };
  it('fills defaults for the optional members', () => {
    const r = checkRecord(rules.preferences, base);
    expect(r.ok && r.value).toMatchObject({ featuresVersion: 2, themeMode: 'night', setupDone: true });
    expect(r.ok && r.value.features).toEqual(defaultFeatures);
  });
  it('requires the data folder', () => {
    const { dataFolder: _, ...rest } = base;
    expect(paths(checkRecord(rules.preferences, rest))).toEqual(['dataFolder']);
  });
  it('refuses a theme outside its set', () => {
    expect(paths(checkRecord(rules.preferences, { ...base, themeMode: 'dusk' }))).toEqual(['themeMode']);
  });
});

describe('Features and extra countdowns', () => {
  it('has the stated defaults', () => {
    expect(defaultFeatures.hourlyChime).toEqual({ enabled: false, quietStart: '22:00', quietEnd: '08:00', sound: true });
    expect(defaultFeatures.radar.daysAhead).toBe(60);
    expect(defaultFeatures.focus).toBe(true);
  });
  it.each([
    ['NUL in a shortcut name', { focusShortcuts: { onStart: 'a\0b' } }, 'A Shortcut name cannot contain a NUL character'],
    ['101 keywords', { radar: { keywords: Array.from({ length: 101 }, (_, i) => `k${i}`) } }, 'At most 100 entries'],
    ['idle minutes 61', { awayDetection: { idleMinutes: 61 } }, 'Must be at most 60'],
  ])('%s fails', (_name, value, message) => {
    expect(messages(checkRecord(rules.features, value))).toEqual([message]);
  });
  it.each([
    ['end before start', [{ id: 'a', title: 'A', startDate: '2026-02-01', endDate: '2026-01-01' }], 'End date precedes start date', 'items.0'],
    [
      'duplicate ids',
      [
        { id: 'a', title: 'A', startDate: '2026-01-01', endDate: '2026-01-02' },
        { id: 'a', title: 'B', startDate: '2026-01-01', endDate: '2026-01-02' },
      ],
      'Duplicate countdown IDs',
      'items',
    ],
  ])('%s', (_name, items, message, path) => {
    const r = checkRecord(rules.extraCountdowns, { items });
    expect(r.ok ? [] : r.failures).toEqual([{ path, message }]);
  });
});

describe('SpacesFile', () => {
  const space = (id: string, logId: string, subtasks: Record<string, string[]> = {}) => ({
    id,
    name: id,
    color: '#112233',
    habits: { title: 'T', logId, startDate: '2026-01-01', tasks: ['A'.repeat(100)] },
    subtasks,
  });
  it('defaults to the main space alone', () => {
    expect(defaultSpacesFile).toEqual({
      version: 1,
      main: { name: 'Personal', color: '#58a6ff', subtasks: {} },
      spaces: [],
      focus: {},
    });
  });
  it.each([
    ['13 spaces', Array.from({ length: 13 }, (_, i) => space(`s${i}`, `L${i}`)), 'At most 12 entries', 'spaces'],
    ['shared log id', [space('a', 'L'), space('b', 'L')], 'Two spaces share a log ID', ''],
    ['duplicate ids', [space('a', 'L1'), space('a', 'L2')], 'Duplicate space IDs', ''],
    ['id "Main" with a capital', [space('Main', 'L')], undefined, 'spaces.0.id'],
    ['31 subtasks', [space('a', 'L', { t: Array.from({ length: 31 }, (_, i) => `s${i}`) })], 'At most 30 entries', 'spaces.0.subtasks.t'],
    [
      'subtask entry of 121 code units',
      [space('a', 'L', { ['A'.repeat(100)]: ['B'.repeat(18)] })],
      'Task and subtask together must be 120 characters or fewer',
      `spaces.0.subtasks.${'A'.repeat(100)}`,
    ],
  ])('%s fails', (_name, spaces, message, path) => {
    const r = checkRecord(rules.spacesFile, { spaces });
    expect(r.ok).toBe(false);
    if (!r.ok) {
      expect(r.failures[0]!.path).toBe(path);
      if (message) expect(r.failures[0]!.message).toBe(message);
    }
  });
  it('takes a subtask entry of exactly 120 code units', () => {
    expect(checkRecord(rules.spacesFile, { spaces: [space('a', 'L', { ['A'.repeat(100)]: ['B'.repeat(17)] })] }).ok).toBe(true);
  });
});

describe('FocusData ledger', () => {
  const min = 60000;
  const session = (minutes: number, credit: number, endAfter: number) => ({
    type: 'focus',
    minutes,
    creditedMinutes: credit,
    end: 1_700_000_000_000 + endAfter,
    date: '2023-11-14',
  });
  it.each([
    ['a timer whose length matches', { state: { type: 'focus', minutes: 25, start: 0, end: 1500000 }, days: {} }, []],
    [
      'a timer whose length does not match',
      { state: { type: 'focus', minutes: 24, start: 0, end: 1500000 }, days: {} },
      ['Timer duration must match planned minutes'],
    ],
    [
      'credit longer than the time elapsed',
      { state: null, days: {}, sessions: { '1700000000000': session(25, 25, 24 * min) } },
      ['Invalid session timestamps, credit or date'],
    ],
    [
      'a full session',
      { state: null, days: { '2023-11-14': { count: 1, minutes: 25 } }, sessions: { '1700000000000': session(25, 25, 25 * min) } },
      [],
    ],
    [
      'days above what sessions credit',
      { state: null, days: { '2023-11-14': { count: 1, minutes: 30 } }, sessions: { '1700000000000': session(25, 25, 25 * min) } },
      ['Untracked focus minutes; preserve/recover the legacy baseline before editing'],
    ],
    [
      'a legacy baseline that disagrees',
      { state: null, days: { '2023-11-14': { count: 1, minutes: 30 } }, baseline: {} },
      ['Baseline disagrees with legacy days; manual recovery needed'],
    ],
    ['a session key with a leading zero', { state: null, days: {}, sessions: { '0170': { type: 'break', minutes: 1, creditedMinutes: 0, end: 170, date: '1970-01-01' } } }, ['Session key out of range']],
    ['a missing state', { days: {} }, ['Missing member']],
  ])('%s', (_name, data, expected) => {
    expect(messages(checkRecord(rules.focusData, data))).toEqual(expected);
  });
});

describe('bad input', () => {
  const sets = Object.entries(rules).filter(([name]) => name !== 'date') as [string, Rule<unknown>][];
  const inputs: [string, unknown][] = [
    ['null', null],
    ['a text', 'settings'],
    ['a list', []],
    ['a number', 7],
  ];
  it.each(sets.flatMap(([name, rule]) => inputs.map(([what, value]) => [name, what, rule, value] as const)))(
    '%s given %s fails at the root with a message',
    (_name, _what, rule, value) => {
      const r = checkRecord(rule, value);
      expect(r.ok ? [] : r.failures).toEqual([{ path: '', message: 'Expected an object' }]);
    },
  );
});

// Names that objects inherit are data like any other: never a known member, never lost from a map.
describe('names of built-in object properties', () => {
  const prefs = { dataFolder: '', realData: false, launchAtLogin: false, hideDock: false, globalShortcut: '' };
  it.each(['constructor', 'toString', '__proto__', 'hasOwnProperty'])('an unknown member “%s” is refused', (key) => {
    const extra = JSON.parse(`{"${key}": 1}`);
    expect(messages(checkRecord(rules.preferences, { ...prefs, ...extra }))).toEqual([`Unknown member “${key}”`]);
    expect(paths(checkRecord(rules.features, extra))).toEqual([key]);
  });

  const threshold = (key: string) =>
    checkRecord(rules.settings, settingsWith((s) => (s.habits.focusThresholds = JSON.parse(`{"${key}": 30}`))));
  const subtasks = (key: string) =>
    checkRecord(rules.spacesFile, { ...defaultSpacesFile, main: { ...defaultSpacesFile.main, subtasks: JSON.parse(`{"${key}": ["a"]}`) } });
  it.each([
    ['a focus threshold keyed “__proto__”', () => threshold('__proto__'), (v: any) => v.habits.focusThresholds, '__proto__', 30],
    ['a focus threshold keyed “constructor”', () => threshold('constructor'), (v: any) => v.habits.focusThresholds, 'constructor', 30],
    ['a subtask list keyed “__proto__”', () => subtasks('__proto__'), (v: any) => v.main.subtasks, '__proto__', ['a']],
    ['a subtask list keyed “toString”', () => subtasks('toString'), (v: any) => v.main.subtasks, 'toString', ['a']],
  ])('%s is kept', (_name, check, read, key, value) => {
    const r = check();
    expect(r.ok).toBe(true);
    const map = read(r.ok ? r.value : null);
    expect(Object.getPrototypeOf(map)).toBeNull();
    expect(Object.entries(map)).toEqual([[key, value]]);
  });

  it('a required member is not found on the prototype', () => {
    const { dataFolder, ...rest } = prefs;
    const input = Object.assign(Object.create({ dataFolder }), rest);
    expect(paths(checkRecord(rules.preferences, input))).toEqual(['dataFolder']);
  });
});
