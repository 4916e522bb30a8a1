// White is no colour of the day palette: the modules' sheets take their fills and tracks from the
// palette's properties, which both looks define, so nothing they draw vanishes in the day look.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';

const sheets = readdirSync(import.meta.dirname, { recursive: true })
  .map(String)
  .filter((f) => f.endsWith('.module.css'));

it.each(sheets)('%s draws no white of its own', (file) => {
  const css = readFileSync(join(import.meta.dirname, file), 'utf8');
  expect(css).not.toMatch(/rgba?\(\s*255[\s,]+255[\s,]+255|#fff(fff)?\b|\bwhite\b(?!-)/i);
});

it('finds the sheets', () => {
  expect(sheets).toContain(join('features', 'FeaturesPanel.module.css'));
});
