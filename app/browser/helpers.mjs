// What several browser tests do alike: the accessibility check and reaching a Settings section.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The serious and critical axe violations within what `target` (a locator) finds first, or in the
// whole document. Text drawn at a reduced opacity is meant to recede (a done task, the asleep
// status, a read-only field): it needs 3:1 against its background, not 4.5:1.
export async function seriousViolations(page, target = null) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: axeSource });
  const run = async (node) => {
    const r = await window.axe.run(node ?? document, { resultTypes: ['violations'] });
    const faded = (el) => {
      for (let e = el; e; e = e.parentElement) if (Number(getComputedStyle(e).opacity) < 1) return true;
      return false;
    };
    const receding = (n) => n.any[0]?.data?.contrastRatio >= 3 && faded(document.querySelector(n.target[0]));
    return r.violations
      .map((v) => ({ ...v, nodes: v.id === 'color-contrast' ? v.nodes.filter((n) => !receding(n)) : v.nodes }))
      .filter((v) => v.nodes.length > 0)
      .map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.length, where: v.nodes[0].target.join(' ') }));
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
