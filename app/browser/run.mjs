// Real-browser tests of the built page (../out) in Debian's Chromium, served by vite preview.
// Prints "N passed, N failed" and appends "<passed> <failed>" to $TALLY. The page's figures are
// the benchmark's (bench.mjs).
import { appendFileSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { registerClickTests } from './clicks.mjs';
import { registerFeatureTests } from './features.mjs';
import { seriousViolations } from './helpers.mjs';
import { registerLayoutTests } from './layout.mjs';
import { registerLongNameTests, registerNameTests } from './names.mjs';
import { registerPanelTests } from './panels.mjs';
import { registerRadarTests } from './radar.mjs';
import { app, installFakeHost, openBrowser, out } from './session.mjs';
import { registerSettingsTests } from './settings.mjs';
import { registerViewTests } from './views.mjs';
import { registerWizardTests } from './wizard.mjs';

const shots = join(app, 'screenshots');
const tests = [];
const test = (name, fn) => tests.push({ name, fn });
const expect = (ok, what) => {
  if (!ok) throw new Error(what);
};
const text = (page) => page.locator('body').innerText();

test('the demo shows its banner, connection line and footer', async ({ page, url }) => {
  await page.goto(url);
  await page.getByRole('button', { name: 'Remove demo data' }).waitFor();
  const body = await text(page);
  for (const t of ['◎ BROWSER DEMO', 'IN-MEMORY DEMO', 'MEMORY ONLY / NO SYNC', 'Try everything. Nothing leaves this tab.']) {
    expect(body.includes(t), `missing "${t}"`);
  }
});

test('digits open the views in sidebar order', async ({ page, url }) => {
  await page.goto(url);
  await page.getByRole('button', { name: 'Remove demo data' }).waitFor();
  await page.keyboard.press('3');
  expect((await page.locator('h1').innerText()) === 'Habits', 'heading is not Habits');
  expect((await page.locator('.eyebrow').innerText()).endsWith('/ 03'), 'position is not 03');
  await page.keyboard.press('1');
  expect((await page.locator('h1').innerText()) === 'Here & now.', 'heading is not the Today heading');
});

test('the first paint lists the navigation the page then shows', async ({ page, url }) => {
  const labels = (html) => [...html.matchAll(/class="nav-label">([^<]*)</g)].map((m) => m[1]);
  const painted = labels(readFileSync(join(out, 'index.html'), 'utf8'));
  await page.goto(url);
  await page.getByRole('button', { name: 'Remove demo data' }).waitFor();
  const shown = await page.locator('.nav-label').allInnerTexts();
  expect(JSON.stringify(painted) === JSON.stringify(shown), `first paint ${painted.join(', ')}; page ${shown.join(', ')}`);
});

test('a collapsible section keeps its heading and opens from anywhere on its line', async ({ page, url }) => {
  await page.goto(url);
  await page.getByRole('button', { name: 'Remove demo data' }).waitFor();
  await page.getByRole('button', { name: 'Overview' }).click();
  const heading = page.getByRole('heading', { level: 2, name: 'Personal space' });
  await heading.waitFor();
  const toggle = heading.getByRole('button');
  const name = page.getByText('Your first space uses the shared settings');
  expect((await toggle.getAttribute('aria-expanded')) === 'false', 'starts open');
  expect(!(await name.isVisible()), 'the closed body shows');
  await heading.scrollIntoViewIfNeeded();
  const tag = await page.getByText('SHARED WITH PHONE').boundingBox();
  await page.mouse.click(tag.x + tag.width / 2, tag.y + tag.height / 2);
  expect((await toggle.getAttribute('aria-expanded')) === 'true', 'a click on the tag does not open it');
  await name.waitFor();
});

test('the theme button switches to the day look and back', async ({ page, url }) => {
  await page.goto(url);
  const button = page.getByRole('button', { name: 'Switch to day appearance' });
  await button.click();
  await page.getByRole('button', { name: 'Switch to night appearance' }).waitFor();
  const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  expect(bg === 'rgb(244, 243, 237)', `day background is ${bg}`);
  await page.getByRole('button', { name: 'Switch to night appearance' }).click();
  await page.getByRole('button', { name: 'Switch to day appearance' }).waitFor();
  const night = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  expect(night === 'rgb(13, 17, 23)', `night background is ${night}`);
});

test('the platform wording follows the user agent outside the desktop window', async ({ context, url }) => {
  for (const [ua, device] of [
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0 Safari/537.36', 'PC'],
    [null, 'Mac'],
  ]) {
    const page = await context.newPage();
    if (ua) await page.addInitScript((v) => Object.defineProperty(navigator, 'userAgent', { get: () => v }), ua);
    await page.goto(url);
    await page.getByRole('button', { name: 'Switch to day appearance' }).click();
    await page.getByText(`${device} preferences saved.`).waitFor();
    await page.close();
  }
});

test('the automatic look follows a light system setting', async ({ page, url, snapshot }) => {
  snapshot.preferences.themeMode = 'auto';
  await page.emulateMedia({ colorScheme: 'light' });
  await page.addInitScript(installFakeHost, snapshot);
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset.systemTheme === 'day');
  const root = await page.evaluate(() => ({
    theme: document.documentElement.dataset.theme,
    inline: Array.from(document.documentElement.style).sort().join(' '),
    background: getComputedStyle(document.body).backgroundColor,
  }));
  expect(root.theme === 'auto', `theme ${root.theme}`);
  expect(root.inline === '--cellSize --gap --radius', `inline properties ${root.inline}`);
  expect(root.background === 'rgb(244, 243, 237)', `background ${root.background}`);
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.waitForFunction(() => document.documentElement.dataset.systemTheme === 'night');
  const night = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  expect(night === 'rgb(13, 17, 23)', `background after the switch ${night}`);
});

test('in the narrow window the top bar costs no scrolling and the demo button keeps one line', async ({ page, url }) => {
  await page.setViewportSize({ width: 760, height: 560 });
  await page.addInitScript(installFakeHost, null);
  await page.goto(url);
  await page.getByText('Opening your day…').waitFor();
  const fit = await page.evaluate(() => ({
    scroll: document.scrollingElement.scrollHeight - innerHeight,
    footer: document.querySelector('.footer').getBoundingClientRect().bottom - innerHeight,
  }));
  expect(fit.scroll <= 0 && fit.footer <= 0, `a short page scrolls by ${fit.scroll} px; the footer ends ${fit.footer} px below`);

  const demo = await page.context().newPage();
  try {
    await demo.setViewportSize({ width: 760, height: 560 });
    await demo.goto(url);
    const button = demo.getByRole('button', { name: 'Remove demo data' });
    await button.waitFor();
    const lines = await button.evaluate((b) => {
      const range = document.createRange();
      range.selectNodeContents(b);
      return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
    });
    expect(lines === 1, `"Remove demo data" takes ${lines} lines`);
  } finally {
    await demo.close();
  }
});

test('the day look fills the cards from its palette', async ({ page, url }) => {
  await page.goto(url);
  await page.getByRole('button', { name: 'Switch to day appearance' }).click();
  await page.getByRole('button', { name: 'Switch to night appearance' }).waitFor();
  const fill = await page.locator('[class*="_section_"]').first().evaluate((e) => getComputedStyle(e).backgroundColor);
  expect(fill.startsWith('rgba(32, 40, 32, '), `card fill ${fill}`);
});

// Small pages of known colours: what axe leaves undecided and the placeholders it never checks are
// measured, and a background the check cannot see is reported, not passed.
test('the accessibility check measures what axe leaves undecided, and placeholders', async ({ page }) => {
  const dark = 'background:#181c21';
  const cases = [
    ['one character', '<span style="color:#86888b;background:#22262b">1</span>', '"1": 4.28:1 (#86888b on #22262b), below 4.5:1'],
    ['one character that passes', '<span style="color:#a0a2a5;background:#22262b">1</span>', null],
    ['one character on a gradient', '<p style="background:linear-gradient(#000,#222)"><span style="color:#777">1</span></p>', '"1": contrast not measured, its p has a background image'],
    ['a word on a gradient', '<p style="background:linear-gradient(#000,#222);color:#777">Saved</p>', '"Saved": axe found no background (bgGradient)'],
    ['a grey placeholder', `<style>::placeholder{color:#757575}</style><input aria-label="f" placeholder="Work" style="${dark}">`, 'placeholder "Work": 3.71:1 (#757575 on #181c21), below 4.5:1'],
    ['a placeholder that passes', `<style>::placeholder{color:#9a9a9a}</style><input aria-label="f" placeholder="Work" style="${dark}">`, null],
    [
      'a figure in a drawing, on a shape drawn at half strength',
      '<svg width="60" height="30" role="img" aria-label="c"><g><rect width="60" height="30" opacity="0.5"/><text x="5" y="20" fill="#555">85</text></g></svg>',
      '"85": 1.87:1 (#555555 on #808080), below 4.5:1',
    ],
  ];
  const found = [];
  for (const [what, html, want] of cases) {
    await page.setContent(`<!doctype html><html lang="en"><title>t</title><body style="background:#fff"><main>${html}</main></body></html>`);
    const got = (await seriousViolations(page)).map((v) => v.help);
    if (JSON.stringify(got) !== JSON.stringify(want ? [want] : [])) found.push(`${what}: ${JSON.stringify(got)}`);
  }
  expect(found.length === 0, found.join('\n  '));
});

test('screenshots in both looks at both window sizes', async ({ page, url }) => {
  mkdirSync(shots, { recursive: true });
  for (const [w, h] of [
    [1200, 840],
    [760, 560],
  ]) {
    await page.setViewportSize({ width: w, height: h });
    await page.goto(url);
    await page.getByRole('button', { name: 'Remove demo data' }).waitFor();
    await page.screenshot({ path: join(shots, `night-${w}x${h}.png`) });
    await page.getByRole('button', { name: 'Switch to day appearance' }).click();
    await page.getByRole('button', { name: 'Switch to night appearance' }).waitFor();
    await page.screenshot({ path: join(shots, `day-${w}x${h}.png`) });
  }
});

test('inside the desktop window: host data, conflict dialog and live refresh', async ({ page, url, snapshot }) => {
  snapshot.conflicts = [{ file: 'tolvik-settings (Laptop).json', canonical: 'tolvik-settings.json' }];
  snapshot.preferences.realData = true;
  await page.addInitScript(installFakeHost, snapshot);
  await page.goto(url);
  await page.getByText('Sync conflict · tolvik-settings (Laptop).json').waitFor();
  const body = await text(page);
  expect(!body.includes('BROWSER DEMO'), 'demo banner shown on the desktop');
  expect(body.includes('LOCAL FIRST') && body.includes('REAL SHARED FOLDER'), 'desktop lines missing');
  await page.getByRole('button', { name: 'Merge…' }).click();
  const dialog = page.getByRole('alertdialog');
  await dialog.waitFor();
  expect((await dialog.innerText()).includes('Merge “tolvik-settings (Laptop).json” into “tolvik-settings.json”?'), 'dialog text');
  await dialog.getByRole('button', { name: 'Confirm' }).click();
  await page.getByText('Conflict merged.').waitFor();
  const before = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'get_snapshot').length);
  await page.evaluate(() => window.__emitChanged());
  await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === 'get_snapshot').length === n + 1, before);
  const resolved = await page.evaluate(() => window.__calls.find((c) => c.cmd === 'resolve_conflict'));
  expect(JSON.stringify(resolved.args) === JSON.stringify({ file: 'tolvik-settings (Laptop).json', action: 'merge' }), 'resolve args');
});

registerFeatureTests(test, { expect, installFakeHost });
registerViewTests(test, { expect, shots, installFakeHost });
registerWizardTests(test, { expect, installFakeHost });
registerPanelTests(test, { expect, installFakeHost, shots });
registerSettingsTests(test, { expect, shots, installFakeHost });
registerRadarTests(test, { expect });
registerNameTests(test, { expect, installFakeHost });
registerLongNameTests(test, { expect, installFakeHost });
registerClickTests(test, { expect });
registerLayoutTests(test, { expect });

const { context, url, snapshot, close } = await openBrowser();
let passed = 0;
let failed = 0;
try {
  // BROWSER_ONLY=text runs the tests whose names hold the text.
  const only = process.env.BROWSER_ONLY;
  for (const t of tests) {
    if (only && !t.name.includes(only)) continue;
    const page = await context.newPage();
    try {
      await t.fn({ page, context, url, snapshot: structuredClone(snapshot) });
      passed++;
      console.log(`✓ ${t.name}`);
    } catch (e) {
      failed++;
      console.log(`✗ ${t.name}\n  ${e instanceof Error ? e.message : e}`);
    } finally {
      await page.close();
    }
  }
} finally {
  await close();
}
console.log(`${passed} passed, ${failed} failed`);
if (process.env.TALLY) appendFileSync(process.env.TALLY, `${passed} ${failed}\n`);
process.exit(failed ? 1 : 0);
