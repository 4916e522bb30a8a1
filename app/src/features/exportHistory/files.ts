// The history export built in the page, for the browser demo: the same files, byte for byte, as
// the desktop export writes from the same records.
import { dateKey } from '../../lib/compute';
import { isDateKey } from '../../lib/records';
import type { DailyLog, FocusData, FocusSession, HabitSettings, SleepData, Snapshot } from '../../lib/types';

export type ExportFormat = 'csv' | 'json';

export type ExportRecords = Pick<Snapshot, 'settings' | 'dailyLog' | 'focus' | 'sleep'>;

export interface ExportFile {
  name: string;
  type: string;
  text: string;
}

const DAY_MS = 86400000;
const csvType = 'text/csv;charset=utf-8';
const jsonType = 'application/json;charset=utf-8';

/** Orders texts as their UTF-8 bytes order, as the desktop's maps do. */
export function compareBytes(a: string, b: string): number {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) {
    const x = a.charCodeAt(i);
    const y = b.charCodeAt(i);
    if (x !== y) return byteRank(x) - byteRank(y);
  }
  return a.length - b.length;
}

// UTF-16 puts the surrogates (four-byte characters in UTF-8) below U+E000..U+FFFF; UTF-8 above.
const byteRank = (unit: number): number =>
  unit >= 0xd800 && unit <= 0xdfff ? unit + 0x2000 : unit >= 0xe000 ? unit - 0x800 : unit;

const sortedKeys = (o: object): string[] => Object.keys(o).sort(compareBytes);

// ---- CSV

export function quoteCsvField(field: string): string {
  return /[",\r\n]/.test(field) ? `"${field.replaceAll('"', '""')}"` : field;
}

/** User text that a spreadsheet would read as a formula gets a leading apostrophe. */
export function guardCsvText(text: string): string {
  return /^[=+\-@\t\r]/.test(text) ? `'${text}` : text;
}

export const csvLine = (fields: readonly string[]): string => `${fields.map(quoteCsvField).join(',')}\r\n`;

const pad = (n: number, width: number) => String(n).padStart(width, '0');

function epochDay(year: number, month: number, day: number): number {
  const d = new Date(0);
  d.setUTCFullYear(year, month, day); // setUTCFullYear keeps years below 100 as they are
  return Math.floor(d.getTime() / DAY_MS);
}

// The desktop's calendar runs from the year -32767 to 32767; outside it an instant has no text.
const firstDay = epochDay(-32767, 0, 1);
const lastDay = epochDay(32767, 11, 31);

/** An instant as UTC text with whole seconds ("2026-03-01T08:15:42Z"); empty outside the calendar. */
export function utcText(ms: number): string {
  if (!Number.isFinite(ms)) return '';
  const day = Math.floor(ms / DAY_MS);
  if (day < firstDay || day > lastDay) return '';
  const d = new Date(ms);
  const y = d.getUTCFullYear();
  const year = y < 0 ? `-${pad(-y, 4)}` : pad(y, 4);
  return (
    `${year}-${pad(d.getUTCMonth() + 1, 2)}-${pad(d.getUTCDate(), 2)}` +
    `T${pad(d.getUTCHours(), 2)}:${pad(d.getUTCMinutes(), 2)}:${pad(d.getUTCSeconds(), 2)}Z`
  );
}

/** A minute of the day as "HH:MM", brought into 0 to 1439 first. */
export function clockField(minute: number): string {
  const m = ((minute % 1440) + 1440) % 1440;
  return `${pad(Math.floor(m / 60), 2)}:${pad(m % 60, 2)}`;
}

const int64Min = -(2n ** 63n);
const int64Max = 2n ** 63n - 1n;

/** A session key read as the desktop reads it: a signed decimal, else 0 (also on overflow). */
export function sessionStart(key: string): bigint {
  if (!/^[+-]?[0-9]+$/.test(key)) return 0n;
  const n = BigInt(key.startsWith('+') ? key.slice(1) : key);
  return n < int64Min || n > int64Max ? 0n : n;
}

export function focusSessionsCsv(focus: FocusData): string {
  const sessions = focus.sessions ?? {};
  const rows: [bigint, FocusSession][] = sortedKeys(sessions).map((k) => [sessionStart(k), sessions[k]!]);
  // A stable sort: sessions that start together keep their key order.
  rows.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  let text = csvLine(['date', 'type', 'planned_minutes', 'credited_minutes', 'start_utc', 'end_utc', 'task']);
  for (const [start, s] of rows) {
    text += csvLine([
      s.date,
      s.type,
      String(s.minutes),
      String(s.creditedMinutes),
      utcText(Number(start)),
      utcText(s.end),
      guardCsvText(s.task ?? ''),
    ]);
  }
  return text;
}

export function focusDaysCsv(focus: FocusData): string {
  let text = csvLine(['date', 'blocks', 'minutes']);
  for (const day of sortedKeys(focus.days)) {
    const d = focus.days[day]!;
    text += csvLine([day, String(d.count), String(d.minutes)]);
  }
  return text;
}

const dayNumber = (key: string): number => epochDay(Number(key.slice(0, 4)), Number(key.slice(5, 7)) - 1, Number(key.slice(8)));

function dayText(n: number): string {
  const d = new Date(n * DAY_MS);
  return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1, 2)}-${pad(d.getUTCDate(), 2)}`;
}

/**
 * One row per task for every date from the start date to the end date or today (whichever comes
 * first), and for logged dates outside that range only what was done; then the logged entries that
 * are not tasks of the list (archived tasks, subtasks).
 */
export function habitsCsv(habits: Pick<HabitSettings, 'startDate' | 'endDate' | 'tasks'>, log: DailyLog, today: string): string {
  const start = isDateKey(habits.startDate) ? dayNumber(habits.startDate) : null;
  const stop = isDateKey(habits.endDate) ? dayNumber(habits.endDate) : null;
  const todayN = dayNumber(today);
  const last = stop !== null && stop <= todayN ? stop : todayN;
  const logged = Object.keys(log).sort(compareBytes);
  const tasks = new Set(habits.tasks);
  const row = (day: string, entry: string, done: boolean) => csvLine([day, guardCsvText(entry), done ? 'true' : 'false']);
  let text = csvLine(['date', 'task', 'done']);
  // The range comes out in order already: merged with the logged dates, not sorted with them.
  let next = start ?? 0;
  let nextText = start !== null && start <= last ? dayText(start) : null;
  let i = 0;
  while (nextText !== null || i < logged.length) {
    const fromLog = i < logged.length && (nextText === null || compareBytes(logged[i]!, nextText) <= 0);
    const day = fromLog ? logged[i++]! : nextText!;
    if (day === nextText) {
      next += 1;
      nextText = next <= last ? dayText(next) : null;
    }
    const entries = fromLog ? log[day]! : null;
    const done = new Set(entries);
    const n = !fromLog ? next - 1 : isDateKey(day) ? dayNumber(day) : null;
    const ranged = n !== null && start !== null && start <= n && n <= last;
    for (const task of habits.tasks) {
      if (ranged || done.has(task)) text += row(day, task, done.has(task));
    }
    const written = new Set<string>();
    for (const entry of entries ?? []) {
      if (tasks.has(entry) || written.has(entry)) continue;
      written.add(entry);
      text += row(day, entry, true);
    }
  }
  return text;
}

export function sleepCsv(sleep: SleepData): string {
  let text = csvLine(['date', 'wake', 'bed']);
  const dates = [...new Set([...Object.keys(sleep.wakes), ...Object.keys(sleep.beds)])].sort(compareBytes);
  for (const day of dates) {
    const wake = Object.hasOwn(sleep.wakes, day) ? clockField(sleep.wakes[day]!) : '';
    const bed = Object.hasOwn(sleep.beds, day) ? clockField(sleep.beds[day]!) : '';
    text += csvLine([day, wake, bed]);
  }
  return text;
}

// ---- JSON

// The fields the desktop keeps as floating-point numbers: it writes them with a decimal point.
const floatFields = new Set([
  'settings.sleep.awakeHours',
  'settings.sleep.sleepHours',
  'settings.appearance.emptyOpacity',
  'settings.appearance.minDoneOpacity',
  'settings.appearance.futureOpacity',
  'settings.appearance.cellSize',
  'settings.appearance.gap',
  'settings.appearance.radius',
]);

/** A floating-point number as the desktop writes it: shortest digits, "10.0" rather than "10". */
export function floatText(x: number): string {
  if (!Number.isFinite(x)) return 'null';
  const sign = x < 0 || Object.is(x, -0) ? '-' : '';
  const [mantissa, exponent] = Math.abs(x).toExponential().split('e') as [string, string];
  const digits = mantissa.replace('.', '');
  if (digits === '0') return `${sign}0.0`;
  const before = Number(exponent) + 1; // digits before the decimal point
  let body: string;
  if (digits.length <= before && before <= 16) body = `${digits}${'0'.repeat(before - digits.length)}.0`;
  else if (before > 0 && before <= 16) body = `${digits.slice(0, before)}.${digits.slice(before)}`;
  else if (before > -5 && before <= 0) body = `0.${'0'.repeat(-before)}${digits}`;
  else body = `${digits[0]}${digits.length > 1 ? `.${digits.slice(1)}` : ''}e${before - 1}`;
  return sign + body;
}

// Pretty JSON with a two-space indent and every object's members in byte order of their keys.
function jsonText(value: unknown, path: string, indent: string): string {
  if (value === null) return 'null';
  if (typeof value === 'string') return JSON.stringify(value);
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  if (typeof value === 'number') return floatFields.has(path) ? floatText(value) : String(value);
  const inner = `${indent}  `;
  if (Array.isArray(value)) {
    if (value.length === 0) return '[]';
    return `[\n${value.map((v) => inner + jsonText(v, path, inner)).join(',\n')}\n${indent}]`;
  }
  if (typeof value === 'object') {
    const o = value as Record<string, unknown>;
    const keys = sortedKeys(o).filter((k) => o[k] !== undefined);
    if (keys.length === 0) return '{}';
    const members = keys.map((k) => `${inner}${JSON.stringify(k)}: ${jsonText(o[k], path ? `${path}.${k}` : k, inner)}`);
    return `{\n${members.join(',\n')}\n${indent}}`;
  }
  throw new Error(`Could not format the export: ${typeof value} has no JSON form`);
}

export function exportJson(snapshot: ExportRecords, now: Date): string {
  const document = {
    app: 'Tolvik',
    exportVersion: 1,
    exportedAt: utcText(now.getTime()),
    settings: snapshot.settings,
    dailyLog: snapshot.dailyLog,
    focus: snapshot.focus,
    sleep: snapshot.sleep,
  };
  return `${jsonText(document, '', '')}\n`;
}

/** The files of one export, in the order the desktop writes them. */
export function buildExportFiles(snapshot: ExportRecords, format: ExportFormat, now: Date): ExportFile[] {
  if (format === 'json') return [{ name: 'tolvik-export.json', type: jsonType, text: exportJson(snapshot, now) }];
  const { habits } = snapshot.settings;
  return [
    { name: 'focus-sessions.csv', type: csvType, text: focusSessionsCsv(snapshot.focus) },
    { name: 'focus-days.csv', type: csvType, text: focusDaysCsv(snapshot.focus) },
    { name: 'habits.csv', type: csvType, text: habitsCsv(habits, snapshot.dailyLog, dateKey(now)) },
    { name: 'sleep.csv', type: csvType, text: sleepCsv(snapshot.sleep) },
  ];
}

/** Offers a text as a download through a temporary link, released 10 seconds after use. */
export function offerDownload(file: ExportFile): void {
  const url = URL.createObjectURL(new Blob([file.text], { type: file.type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = file.name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  window.setTimeout(() => URL.revokeObjectURL(url), 10_000);
}
