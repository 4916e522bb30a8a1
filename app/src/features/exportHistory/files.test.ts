import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { defaultSettings } from '../../lib/records';
import type { DailyLog, FocusSession } from '../../lib/types';
import {
  buildExportFiles,
  type ExportRecords,
  compareBytes,
  floatText,
  focusSessionsCsv,
  guardCsvText,
  habitsCsv,
  quoteCsvField,
  sleepCsv,
  utcText,
} from './files';

const golden = (name: string) => readFileSync(join(import.meta.dirname, '../../../../tests/fixtures/export', name), 'utf8');

const session = (end: number, type: 'focus' | 'break', minutes: number, credited: number, task?: string): FocusSession => ({
  type,
  minutes,
  creditedMinutes: credited,
  end,
  date: '2026-02-28',
  ...(task === undefined ? {} : { task }),
});

// The records the desktop export's test writes its golden files from.
function goldenRecords(): ExportRecords {
  const settings = structuredClone(defaultSettings);
  settings.habits.startDate = '2026-02-26';
  settings.habits.tasks = ['Read', 'Walk'];
  return {
    settings,
    dailyLog: {
      '2026-02-28': ['Stretch', 'Read › Ch. 1', 'Stretch', '=HYPERLINK("x")'],
      '2026-01-15': ['Walk', '-5 push-ups'],
      '2026-02-27': ['Read'],
    },
    focus: {
      state: null,
      sessions: {
        '1772272800000': session(1772273100000, 'break', 5, 0),
        '1772269200000': session(1772270700000, 'focus', 25, 25, 'Write, "edit"'),
        '999': session(1500999, 'focus', 25, 25, '@home\nlate'),
      },
      baseline: { '2026-02-20': { count: 2, minutes: 50 } },
      days: { '2026-02-28': { count: 2, minutes: 50 }, '2026-02-20': { count: 2, minutes: 50 } },
    },
    sleep: {
      wakes: { '2026-03-01': 425, '2026-02-28': 390 },
      beds: { '2026-02-27': 1380, '2026-02-28': 1439 + 1440 },
      plan: { start: '2026-02-01', wake: 420, bed: 1380 },
    },
  };
}

// 2026-03-01 08:15:42 UTC, a Sunday morning in Berlin.
const exportedAt = new Date(1772352942000);

describe('the browser export against the desktop export', () => {
  it.each([
    { format: 'csv' as const, names: ['focus-sessions.csv', 'focus-days.csv', 'habits.csv', 'sleep.csv'], type: 'text/csv;charset=utf-8' },
    { format: 'json' as const, names: ['tolvik-export.json'], type: 'application/json;charset=utf-8' },
  ])('$format files are byte-exact copies of the golden files', ({ format, names, type }) => {
    const files = buildExportFiles(goldenRecords(), format, exportedAt);
    expect(files.map((f) => f.name)).toEqual(names);
    for (const f of files) {
      expect(f.type).toBe(type);
      expect(f.text, f.name).toBe(golden(f.name));
    }
  });
});

describe('CSV fields', () => {
  it.each([
    { name: 'plain text stays as it is', field: ' Read a book ', out: ' Read a book ' },
    { name: 'empty', field: '', out: '' },
    { name: 'a comma', field: 'Write, edit', out: '"Write, edit"' },
    { name: 'a double quote is doubled', field: 'say "hi"', out: '"say ""hi"""' },
    { name: 'a line feed', field: 'a\nb', out: '"a\nb"' },
    { name: 'a carriage return', field: 'a\rb', out: '"a\rb"' },
    { name: 'a semicolon needs nothing', field: 'a;b', out: 'a;b' },
  ])('$name', ({ field, out }) => expect(quoteCsvField(field)).toBe(out));

  it.each([
    { name: 'equals', text: '=SUM(A1:A9)', out: "'=SUM(A1:A9)" },
    { name: 'plus', text: '+1 pushup', out: "'+1 pushup" },
    { name: 'minus', text: '-5 push-ups', out: "'-5 push-ups" },
    { name: 'at', text: '@home', out: "'@home" },
    { name: 'tab', text: '\tindented', out: "'\tindented" },
    { name: 'carriage return', text: '\rx', out: "'\rx" },
    { name: 'a sign inside the text', text: 'a=b-c', out: 'a=b-c' },
    { name: 'a leading blank', text: ' =x', out: ' =x' },
    { name: 'empty', text: '', out: '' },
  ])('the formula guard: $name', ({ text, out }) => expect(guardCsvText(text)).toBe(out));

  it('guards task names and logged entries in habits.csv, then quotes them', () => {
    const text = habitsCsv({ startDate: '2026-03-01', endDate: '', tasks: ['=1+1', 'Walk, "slowly"'] }, { '2026-03-01': ['@x, y'] }, '2026-03-01');
    expect(text.split('\r\n')).toEqual([
      'date,task,done',
      "2026-03-01,'=1+1,false",
      '2026-03-01,"Walk, ""slowly""",false',
      `2026-03-01,"'@x, y",true`,
      '',
    ]);
  });
});

describe('habits.csv', () => {
  const tasks = ['Read', 'Walk'];
  it.each([
    {
      name: 'an end date before the start date leaves only logged dates, done rows only',
      habits: { startDate: '2026-03-05', endDate: '2026-03-01', tasks },
      log: { '2026-03-03': ['Walk'] } as DailyLog,
      rows: ['2026-03-03,Walk,true'],
    },
    {
      name: 'an end date after today stops at today',
      habits: { startDate: '2026-03-09', endDate: '2026-04-01', tasks: ['Read'] },
      log: {} as DailyLog,
      rows: ['2026-03-09,Read,false', '2026-03-10,Read,false'],
    },
    {
      name: 'an end date in the past stops there; later logs list what was done',
      habits: { startDate: '2026-03-07', endDate: '2026-03-08', tasks: ['Read'] },
      log: { '2026-03-10': ['Read', 'Old task'] } as DailyLog,
      rows: ['2026-03-07,Read,false', '2026-03-08,Read,false', '2026-03-10,Read,true', '2026-03-10,Old task,true'],
    },
    {
      name: 'an entry logged twice gives one row, tasks in list order first',
      habits: { startDate: '2026-03-10', endDate: '', tasks },
      log: { '2026-03-10': ['Stretch', 'Walk', 'Stretch'] } as DailyLog,
      rows: ['2026-03-10,Read,false', '2026-03-10,Walk,true', '2026-03-10,Stretch,true'],
    },
    {
      name: 'an unreadable start date gives no range',
      habits: { startDate: '2026-02-30', endDate: '', tasks },
      log: { '2026-03-02': ['Read'] } as DailyLog,
      rows: ['2026-03-02,Read,true'],
    },
    {
      name: 'the range runs across a month end and a leap day',
      habits: { startDate: '2028-02-28', endDate: '2028-03-01', tasks: ['Read'] },
      log: {} as DailyLog,
      rows: ['2028-02-28,Read,false', '2028-02-29,Read,false', '2028-03-01,Read,false'],
      today: '2028-06-01',
    },
  ])('$name', ({ habits, log, rows, today }) => {
    expect(habitsCsv(habits, log, today ?? '2026-03-10').split('\r\n')).toEqual(['date,task,done', ...rows, '']);
  });

  it('walks a range across the leap rules of 1900 and 2000 day by day', () => {
    const text = habitsCsv({ startDate: '1896-03-10', endDate: '', tasks: ['Read'] }, {}, '2026-03-10');
    const lines = text.split('\r\n');
    expect(lines).toHaveLength(1 + 47482 + 1); // header, days, the empty text after the last CR LF
    expect(lines[1]).toBe('1896-03-10,Read,false');
    expect(lines).not.toContain('1900-02-29,Read,false');
    expect(lines).toContain('2000-02-29,Read,false');
    expect(lines.at(-2)).toBe('2026-03-10,Read,false');
  });
});

describe('focus-sessions.csv and sleep.csv', () => {
  it('orders sessions by the number in their key, ties in key order, and reads bad keys as 0', () => {
    const s = (task: string) => session(60000, 'focus', 1, 1, task);
    const text = focusSessionsCsv({
      state: null,
      days: {},
      sessions: { '100': s('hundred'), '99': s('ninety-nine'), '5': s('five'), '+5': s('plus five'), x: s('bad'), '9223372036854775808': s('overflow') },
    });
    const tasks = text.split('\r\n').slice(1, -1).map((l) => l.split(',').at(-1));
    expect(tasks).toEqual(['overflow', 'bad', 'plus five', 'five', 'ninety-nine', 'hundred']);
  });

  it('writes an absent ledger as the header alone', () => {
    expect(focusSessionsCsv({ state: null, days: {} })).toBe('date,type,planned_minutes,credited_minutes,start_utc,end_utc,task\r\n');
  });

  it('leaves a missing wake or bed empty and wraps minutes past midnight', () => {
    expect(sleepCsv({ wakes: { '2026-03-01': 425 }, beds: { '2026-02-28': 1445 }, plan: null })).toBe(
      'date,wake,bed\r\n2026-02-28,,00:05\r\n2026-03-01,07:05,\r\n',
    );
  });

  it.each([
    { name: 'the epoch', ms: 0, out: '1970-01-01T00:00:00Z' },
    { name: 'milliseconds are dropped, rounding down before the epoch', ms: -1, out: '1969-12-31T23:59:59Z' },
    { name: 'a five-digit year', ms: 253402300800000, out: '10000-01-01T00:00:00Z' },
    { name: 'the year 0', ms: -62167219200000, out: '0000-01-01T00:00:00Z' },
    { name: 'the year -1', ms: -62198755200000, out: '-0001-01-01T00:00:00Z' },
    { name: 'past the last representable year', ms: Date.UTC(32767, 11, 31) + 86400000, out: '' },
    { name: 'not a number', ms: Number.NaN, out: '' },
  ])('UTC text: $name', ({ ms, out }) => expect(utcText(ms)).toBe(out));
});

describe('the JSON document', () => {
  it.each([
    { x: 10, out: '10.0' },
    { x: 0.05, out: '0.05' },
    { x: 0, out: '0.0' },
    { x: -0, out: '-0.0' },
    { x: -2.5, out: '-2.5' },
    { x: 1e-7, out: '1e-7' },
    { x: 0.0001, out: '0.0001' },
    { x: 0.00001, out: '0.00001' },
    { x: 1e15, out: '1000000000000000.0' },
    { x: 1e16, out: '1e16' },
    { x: 123456.789, out: '123456.789' },
  ])('writes the floating-point number $x as $out', ({ x, out }) => expect(floatText(x)).toBe(out));

  it('sorts keys in byte order, leaves out absent members and keeps null ones', () => {
    const records = goldenRecords();
    records.dailyLog = { b: ['x'], 'é': [], A: [], '😀': [], '': [] };
    records.focus = { days: {}, state: null };
    const doc = buildExportFiles(records, 'json', exportedAt)[0]!.text;
    expect(Object.keys(JSON.parse(doc).dailyLog)).toEqual(['', 'A', 'b', 'é', '😀']);
    expect(doc).toContain('"focus": {\n    "days": {},\n    "state": null\n  },');
    expect(['a', '\uffff', '😀'].sort(compareBytes)).toEqual(['a', '\uffff', '😀']);
  });
});
