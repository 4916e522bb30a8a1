// What several browser tests do alike: the accessibility check and reaching a Settings section.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The serious and critical axe violations within what `target` (a locator) finds first, or in the
// whole document.
export async function seriousViolations(page, target = null) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: axeSource });
  const run = async (node) => {
    const r = await window.axe.run(node ?? document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.length }));
  };
  const found = await (target ? target.first().evaluate(run) : page.evaluate(run, null));
  return found.filter((v) => v.impact === 'serious' || v.impact === 'critical');
}

export async function showSettings(page) {
  await page.getByRole('navigation', { name: 'Modules' }).getByRole('button', { name: 'Settings' }).click();
  await page.locator('h1').filter({ hasText: 'Settings' }).waitFor();
}

export async function openSection(page, title) {
  const toggle = page.getByRole('heading', { level: 2, name: title }).getByRole('button');
  if ((await toggle.getAttribute('aria-expanded')) !== 'true') await toggle.click();
}
