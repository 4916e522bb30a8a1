// Both looks meet WCAG AA contrast, computed from the palettes' own values in the global sheet:
// 4.5:1 for text (key caps and placeholders too), 3:1 for text that is meant to recede (a done
// task, the asleep status, a read-only field).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const sheet = readFileSync(join(import.meta.dirname, '../public/global.css'), 'utf8');

function block(selector: string): Record<string, string> {
  const start = sheet.indexOf(`${selector} {`);
  if (start < 0) throw new Error(`no block ${selector}`);
  const body = sheet.slice(start, sheet.indexOf('}', start));
  return Object.fromEntries([...body.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1]!, m[2]!.trim()]));
}

const night = block(':root');
const day = block(":root[data-theme='auto'][data-system-theme='day']");
const autoDay = block("@media (prefers-color-scheme: light) {\n  :root[data-theme='auto']");

type Rgba = [number, number, number, number];

function colour(text: string): Rgba {
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(text);
  if (hex) {
    const h = hex[1]!.length === 3 ? [...hex[1]!].map((c) => c + c).join('') : hex[1]!;
    return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)).concat(1) as Rgba;
  }
  const rgb = /^rgb\((\d+) (\d+) (\d+) \/ ([\d.]+)%\)$/.exec(text);
  if (rgb) return [Number(rgb[1]), Number(rgb[2]), Number(rgb[3]), Number(rgb[4]) / 100];
  throw new Error(`unread colour ${text}`);
}

const over = ([r, g, b, a]: Rgba, [R, G, B]: Rgba): Rgba => [r * a + R * (1 - a), g * a + G * (1 - a), b * a + B * (1 - a), 1];
const faded = (c: Rgba, a: number): Rgba => [c[0], c[1], c[2], c[3] * a];

function luminance([r, g, b]: Rgba): number {
  const lin = (c: number) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

function ratio(fg: Rgba, bg: Rgba): number {
  const [hi, lo] = [luminance(over(fg, bg)), luminance(bg)].sort((a, b) => b - a);
  return (hi! + 0.05) / (lo! + 0.05);
}

// The body of a rule of the sheet, empty when it has none.
function rule(selector: string): string {
  const start = sheet.indexOf(`\n${selector} {`);
  return start < 0 ? '' : sheet.slice(start, sheet.indexOf('}', start));
}

// The custom property a rule of the sheet fades its element by (`opacity: var(--name)`).
function fadedBy(selector: string): string {
  const m = /opacity:\s*var\((--[\w-]+)\)/.exec(rule(selector));
  if (!m) throw new Error(`no faded rule ${selector}`);
  return m[1]!;
}

// The custom property that colours a text, from the first of its rules (the most specific first)
// that gives one.
function colouredBy(...selectors: string[]): string {
  for (const selector of selectors) {
    const m = /\scolor:\s*var\((--[\w-]+)\)/.exec(rule(selector));
    if (m) return m[1]!;
  }
  throw new Error(`the sheet gives ${selectors.join(', ')} no colour`);
}

function percent(text: string): number {
  const m = /^([\d.]+)%$/.exec(text);
  if (!m) throw new Error(`unread level ${text}`);
  return Number(m[1]) / 100;
}

// Each text role on the surface it is drawn on, in one look's values.
function cases(p: Record<string, string>): [string, () => number, number][] {
  const v = (name: string) => colour(p[name] ?? night[name]!);
  const level = (name: string) => p[name] ?? night[name] ?? 'missing';
  const page = v('--background');
  const card = over(v('--card'), page);
  const green = v('--green');
  const primary = (fill: string) => ratio(green, over(faded(green, percent(level(fill))), card));
  const list: [string, () => number, number][] = [
    ['text on a card', () => ratio(v('--text'), card), 4.5],
    ['secondary text (muted) on a card', () => ratio(v('--muted'), card), 4.5],
    ['small print (faint) on the page', () => ratio(v('--faint'), page), 4.5],
    ['small print (faint) on a card', () => ratio(v('--faint'), card), 4.5],
    ['a key cap (faint) on the current navigation item', () => ratio(v('--faint'), over(v('--fill'), page)), 4.5],
    // A click leaves the pointer on the item it made current.
    [
      'a key cap on a navigation item under the pointer',
      () => ratio(v(colouredBy('.nav-item:hover .key', '.key')), over(v('--fill-hover'), page)),
      4.5,
    ],
    ['the highlighted palette row’s group label', () => ratio(v('--faint-selected'), over(v('--fill-hover'), page)), 4.5],
    ['a placeholder in a field, on a card', () => ratio(v(colouredBy('::placeholder')), over(v('--fill'), card)), 4.5],
    ['a primary button', () => primary('--primary-fill'), 4.5],
    ['a primary button under the pointer', () => primary('--primary-fill-hover'), 4.5],
    ['receding text (done, asleep) on a card', () => ratio(faded(v('--text'), Number(level('--recede'))), card), 3],
    // The whole field fades, its fill with its text, so the text stands on the faded fill.
    [
      'a read-only field’s text on its own fill, on a card',
      () => {
        const a = Number(level(fadedBy('input[readonly]')));
        return ratio(over(faded(v('--text'), a), card), over(faded(v('--fill'), a), card));
      },
      3,
    ],
  ];
  return list;
}

describe.each([
  ['night', night],
  ['day', day],
])('the %s look', (_look, p) => {
  it.each(cases(p))('%s reaches its ratio', (_what, r, least) => {
    expect(r(), `below ${least}:1`).toBeGreaterThanOrEqual(least);
  });
});

it('the automatic day look uses the same values as the chosen one', () => {
  expect(autoDay).toEqual(day);
});
