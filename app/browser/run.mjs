// Real-browser tests of the built page (../out) in Debian's Chromium, served by vite preview.
// Prints "N passed, N failed", appends "<passed> <failed>" to $TALLY and reports the page's
// compressed size and time to first frame.
import { appendFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer as netServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { chromium } from 'playwright-core';
import { createServer, preview } from 'vite';
import { registerClickTests } from './clicks.mjs';
import { registerFeatureTests } from './features.mjs';
import { registerLayoutTests } from './layout.mjs';
import { registerLongNameTests, registerNameTests } from './names.mjs';
import { registerPanelTests } from './panels.mjs';
import { measureRendering } from './perf.mjs';
import { registerRadarTests } from './radar.mjs';
import { registerSettingsTests } from './settings.mjs';
import { registerViewTests } from './views.mjs';
import { registerWizardTests } from './wizard.mjs';

const app = resolve(import.meta.dirname, '..');
const out = resolve(app, '../out');
const shots = join(app, 'screenshots');
const args = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const freePort = () =>
  new Promise((res, rej) => {
    const s = netServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
    s.on('error', rej);
  });

// The desktop tests' data: the demo's own sample snapshot, so the two never drift apart.
async function sampleSnapshot() {
  const server = await createServer({ root: app, logLevel: 'error', server: { middlewareMode: true, hmr: false, ws: false }, appType: 'custom' });
  try {
    const mod = await server.ssrLoadModule('/src/client/DemoDataClient.ts');
    return mod.sampleSnapshot(new Date());
  } finally {
    await server.close();
  }
}

// The fake desktop host, installed before any page script runs; it records every call.
function installFakeHost(snapshot) {
  const calls = [];
  const fns = new Map();
  let next = 1;
  window.__calls = calls;
  window.__emitChanged = () => {
    for (const fn of fns.values()) fn({ event: 'tolvik://changed', listenerId: 1, payload: null });
  };
  window.tolvikHost = Object.freeze({
    invoke(cmd, a) {
      calls.push({ cmd, args: a });
      switch (cmd) {
        case 'get_snapshot':
          // Without a snapshot the page stays in its loading state.
          return snapshot ? Promise.resolve(structuredClone(snapshot)) : new Promise(() => {});
        case 'resolve_conflict':
          return Promise.resolve(structuredClone(snapshot));
        case 'set_preferences':
          snapshot.preferences = structuredClone(a.preferences);
          return Promise.resolve(structuredClone(snapshot));
        case 'google_drive_folder':
          return Promise.resolve('/home/tester/Google Drive/My Drive/Tolvik');
        case 'plugin:event|listen':
          return Promise.resolve(1);
        case 'plugin:event|unlisten':
          return Promise.resolve(null);
        default:
          // A test may answer more commands through an init script of its own.
          return window.__answer ? window.__answer(cmd, a, fns) : Promise.reject(`Command ${cmd} not found`);
      }
    },
    register(fn) {
      fns.set(next, fn);
      return next++;
    },
    unregister(id) {
      fns.delete(id);
    },
  });
}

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
registerViewTests(test, { expect, shots });
registerWizardTests(test, { expect, installFakeHost });
registerPanelTests(test, { expect, installFakeHost, shots });
registerSettingsTests(test, { expect, shots, installFakeHost });
registerRadarTests(test, { expect });
registerNameTests(test, { expect, installFakeHost });
registerLongNameTests(test, { expect, installFakeHost });
registerClickTests(test, { expect });
registerLayoutTests(test, { expect });

// From navigation to the first animation frame after the snapshot's first render.
async function timeToFirstFrame(context, url) {
  const page = await context.newPage();
  await page.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (!document.querySelector('.demo-banner button')) return;
      observer.disconnect();
      requestAnimationFrame(() => (window.__firstFrame = performance.now()));
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(url);
  const ms = await page.waitForFunction(() => window.__firstFrame).then((h) => h.jsonValue());
  await page.close();
  return ms;
}

function compressedSizes() {
  const files = readdirSync(out, { recursive: true }).map(String);
  const size = (ext) =>
    files
      .filter((f) => f.endsWith(ext))
      .reduce(
        (sum, f) =>
          sum + brotliCompressSync(readFileSync(join(out, f)), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
        0,
      );
  return { js: size('.js'), css: size('.css') };
}

const port = await freePort();
const server = await preview({ root: app, logLevel: 'error', preview: { port, strictPort: true, host: '127.0.0.1' } });
const url = `http://127.0.0.1:${port}/`;
const profile = mkdtempSync(join(tmpdir(), 'tolvik-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  args,
  headless: true,
  viewport: { width: 1200, height: 840 },
  timezoneId: 'Europe/Berlin',
});
const snapshot = await sampleSnapshot();
let passed = 0;
let failed = 0;
try {
  // BROWSER_ONLY=text runs the tests whose names hold the text, and measures nothing.
  const only = process.env.BROWSER_ONLY;
  // Timings come first: the view tests fix the clock of the whole browser context.
  const runs = [];
  for (let i = 0; i < (only ? 0 : 5); i++) runs.push(await timeToFirstFrame(context, url));
  runs.sort((a, b) => a - b);
  if (!only) {
    const { js, css } = compressedSizes();
    console.log(`page: script ${(js / 1024).toFixed(1)} KB, style ${(css / 1024).toFixed(1)} KB (Brotli 11)`);
    console.log(`page: first frame with a snapshot after ${runs[2].toFixed(0)} ms (median of 5)`);
  }
  if (!only || only === 'perf') {
    // Figures only: a measurement that breaks is reported, never counted as a failure.
    try {
      for (const line of await measureRendering(context, url, snapshot, installFakeHost, profile)) console.log(line);
    } catch (e) {
      console.log(`page: the ten-year measurement broke: ${e instanceof Error ? e.message : e}`);
    }
  }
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
  await context.close();
  await new Promise((r) => server.httpServer.close(r));
  rmSync(profile, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
if (process.env.TALLY) appendFileSync(process.env.TALLY, `${passed} ${failed}\n`);
process.exit(failed ? 1 : 0);
