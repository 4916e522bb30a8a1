// What several browser tests do alike: the accessibility check and reaching a Settings section.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Installed in the page beside axe: the contrast of one element's text (or its placeholder) against
// what is really drawn behind it, walking up through the ancestors' fills and opacities. A
// background it cannot see (an image, a gradient, a fill that is not a plain colour) throws.
function installContrast() {
  const rgba = (text, what) => {
    let m = /^rgba?\(([\d.]+), ([\d.]+), ([\d.]+)(?:, ([\d.]+))?\)$/.exec(text);
    if (m) return [+m[1], +m[2], +m[3], m[4] === undefined ? 1 : +m[4]];
    m = /^color\(srgb ([\d.e-]+) ([\d.e-]+) ([\d.e-]+)(?: \/ ([\d.]+))?\)$/.exec(text);
    if (m) return [m[1] * 255, m[2] * 255, m[3] * 255, m[4] === undefined ? 1 : +m[4]];
    throw new Error(`${what} is ${text}, not a plain colour`);
  };
  const over = ([r, g, b, a], [R, G, B, A]) => {
    const out = a + A * (1 - a);
    const mix = (x, y) => (out ? (x * a + y * A * (1 - a)) / out : 0);
    return [mix(r, R), mix(g, G), mix(b, B), out];
  };
  const luminance = (c) => {
    const lin = (x) => (x / 255 <= 0.04045 ? x / 255 / 12.92 : ((x / 255 + 0.055) / 1.055) ** 2.4);
    return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
  };
  const hex = (c) => `#${c.slice(0, 3).map((x) => Math.round(x).toString(16).padStart(2, '0')).join('')}`;
  const shapeFill = (el) => {
    const s = getComputedStyle(el);
    if (s.fill === 'none') return [0, 0, 0, 0];
    const c = rgba(s.fill, `the fill of a ${el.tagName}`);
    return [c[0], c[1], c[2], c[3] * Number(s.fillOpacity) * Number(s.opacity)];
  };
  // Within a drawing only shapes paint; a group or an inner drawing has no background.
  const background = (el) => {
    if (el instanceof SVGElement && el.ownerSVGElement) return [0, 0, 0, 0];
    const s = getComputedStyle(el);
    if (s.backgroundImage !== 'none') throw new Error(`its ${el.tagName.toLowerCase()} has a background image`);
    return rgba(s.backgroundColor, 'a background');
  };
  // Shapes drawn before a text in the same drawing whose box meets the text's lie under it.
  const shapesUnder = (text) => {
    const box = text.getBoundingClientRect();
    const meets = (b) => b.left < box.right && box.left < b.right && b.top < box.bottom && box.top < b.bottom;
    const svg = text.ownerSVGElement;
    return [...svg.querySelectorAll('rect, circle, ellipse, path, polygon, polyline')].filter(
      (s) => s.compareDocumentPosition(text) & Node.DOCUMENT_POSITION_FOLLOWING && meets(s.getBoundingClientRect()),
    );
  };
  // The colour the page shows where `el` draws `top` (transparent for its bare background).
  const drawn = (el, top, under) => {
    let c = top;
    for (let e = el; e; e = e.parentElement) {
      for (const s of under.filter((s) => s.parentElement === e).reverse()) c = over(c, shapeFill(s));
      c = over(c, background(e));
      c[3] *= Number(getComputedStyle(e).opacity);
    }
    return over(c, [255, 255, 255, 1]);
  };
  window.__contrast = (el, { placeholder = false, symbol = false } = {}) => {
    const s = getComputedStyle(el, placeholder ? '::placeholder' : null);
    const text = rgba(el instanceof SVGElement ? s.fill : s.color, 'the text colour');
    if (el instanceof SVGElement) text[3] *= Number(s.fillOpacity);
    const under = el instanceof SVGElement && el.ownerSVGElement ? shapesUnder(el) : [];
    for (const s of under) if (s.parentElement !== el.parentElement) throw new Error('a shape of another group lies under it');
    const bare = drawn(el, [0, 0, 0, 0], under);
    const fg = drawn(el, text, under);
    const [hi, lo] = [luminance(fg), luminance(bare)].sort((a, b) => b - a);
    let faded = false;
    for (let e = el; e; e = e.parentElement) faded ||= Number(getComputedStyle(e).opacity) < 1;
    const size = parseFloat(s.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(s.fontWeight) >= 700);
    return { ratio: (hi + 0.05) / (lo + 0.05), least: symbol || large || faded ? 3 : 4.5, fg: hex(fg), bg: hex(bare) };
  };
}

// Why axe left a node's contrast undecided, when the walk above can still measure it: one
// character, a symbol outside the basic plane (held to 3:1, as a graphic), a foreground with
// alpha, a node off screen, a text in a drawing (over shapes of that drawing, too). Any other
// reason means axe could not find the background, and neither can the walk: it is reported,
// never passed.
const measurable = new Set(['shortTextContent', 'nonBmp', 'fgAlpha', 'outsideViewport', 'equalRatio', 'imgNode']);

// The serious and critical accessibility problems within what `target` (a locator) finds first,
// or in the whole document: axe's violations, the contrast axe leaves undecided, and placeholders,
// which axe never checks. Text drawn at a reduced opacity is meant to recede (a done task, the
// asleep status, a read-only field): it needs 3:1 against its background, not 4.5:1.
export async function seriousViolations(page, target = null) {
  if (!(await page.evaluate(() => 'axe' in window))) {
    await page.addScriptTag({ content: axeSource });
    await page.evaluate(installContrast);
  }
  const run = async (node, measurable) => {
    const r = await window.axe.run(node === document.documentElement ? document : node, { resultTypes: ['violations', 'incomplete'] });
    const faded = (el) => {
      for (let e = el; e; e = e.parentElement) if (Number(getComputedStyle(e).opacity) < 1) return true;
      return false;
    };
    const receding = (n) => n.any[0]?.data?.contrastRatio >= 3 && faded(document.querySelector(n.target[0]));
    const found = r.violations
      .map((v) => ({ ...v, nodes: v.id === 'color-contrast' ? v.nodes.filter((n) => !receding(n)) : v.nodes }))
      .filter((v) => v.nodes.length > 0)
      .map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.length, where: v.nodes[0].target.join(' ') }));
    const measure = (id, el, where, what, options) => {
      let help;
      try {
        const c = window.__contrast(el, options);
        if (c.ratio >= c.least) return;
        help = `${what}: ${c.ratio.toFixed(2)}:1 (${c.fg} on ${c.bg}), below ${c.least}:1`;
      } catch (e) {
        help = `${what}: contrast not measured, ${e.message}`;
      }
      found.push({ id, impact: 'serious', help, nodes: 1, where });
    };
    const undecided = r.incomplete.find((v) => v.id === 'color-contrast')?.nodes ?? [];
    for (const n of undecided) {
      const el = document.querySelector(n.target[0]);
      const why = n.any[0]?.data?.messageKey ?? n.any[0]?.message;
      const what = JSON.stringify(el.textContent.trim().slice(0, 40));
      const where = n.target.join(' ');
      // An empty field draws only its placeholder, measured below; a symbol hidden from assistive
      // technology decorates a named item (a space's dot in its own colour).
      if (why === 'emptyValue' || (why === 'nonBmp' && el.closest('[aria-hidden="true"]'))) continue;
      if (measurable.includes(why) || (why === 'bgOverlap' && el instanceof SVGElement)) {
        measure('color-contrast (needs review)', el, where, what, { symbol: why === 'nonBmp' });
      } else {
        found.push({ id: 'color-contrast (needs review)', impact: 'serious', help: `${what}: axe found no background (${why})`, nodes: 1, where });
      }
    }
    const fields = [...node.querySelectorAll('input[placeholder], textarea[placeholder]')];
    for (const el of fields.filter((f) => f.placeholder && f.checkVisibility())) {
      const where = `${el.tagName.toLowerCase()}[placeholder="${el.placeholder}"]`;
      measure('placeholder-contrast', el, where, `placeholder ${JSON.stringify(el.placeholder)}`, { placeholder: true });
    }
    return found;
  };
  const found = await (target ? target.first() : page.locator(':root')).evaluate(run, [...measurable]);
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
