// User text as names: names that objects already know (every Object.prototype member) and names
// too long for their box, through every page of the desktop window.
import { openSection } from './helpers.mjs';
import { fixedTime } from './views.mjs';

const protoNames = Object.getOwnPropertyNames(Object.prototype);
const today = fixedTime.slice(0, 10);
const byName = (value) => Object.fromEntries(protoNames.map((n) => [n, value(n)]));

// The sample data with every task, subtask, space, countdown and log entry named after an
// Object.prototype member. Sent as JSON text, so "__proto__" stays a plain entry on its way.
function protoSnapshot(sample) {
  const s = structuredClone(sample);
  const done = [...protoNames, ...protoNames.map((n) => `${n} › ${n}`)];
  const ids = protoNames.map((n) => n.toLowerCase().replace(/^_+|_+$/g, ''));
  s.settings.habits.tasks = protoNames;
  s.settings.habits.focusThresholds = byName(() => 30);
  s.settings.countdown.title = 'constructor';
  s.dailyLog = { [today]: done };
  s.spaces.main.name = 'toString';
  s.spaces.main.subtasks = byName((n) => [n, 'hasOwnProperty']);
  s.spaces.spaces = protoNames.map((name, i) => ({
    id: ids[i],
    name,
    color: '#58a6ff',
    habits: { title: name, logId: `Space_${i}`, startDate: '2026-01-01', endDate: '', tasks: protoNames, archivedTasks: [], dayCompleteMin: 1 },
    subtasks: byName((n) => [n]),
    countdowns: protoNames.map((t, j) => ({ id: `c${j}`, title: t, startDate: '2026-01-01', endDate: '2026-12-31' })),
  }));
  s.spaceLogs = Object.fromEntries(ids.map((id) => [id, { [today]: done }]));
  const start = Date.parse(fixedTime) - 3 * 3600_000;
  s.focus.sessions = Object.fromEntries(
    protoNames.map((task, i) => {
      const at = start + i * 60_000;
      return [String(at), { type: 'focus', minutes: 1, creditedMinutes: 1, end: at + 60_000, date: today, task }];
    }),
  );
  s.focus.days = { [today]: { count: protoNames.length, minutes: protoNames.length } };
  s.spaces.focus = Object.fromEntries(Object.keys(s.focus.sessions).map((k, i) => [k, { space: ids[i], task: protoNames[i] }]));
  s.preferences.features.extraCountdowns = {
    enabled: true,
    items: protoNames.map((t, j) => ({ id: `x${j}`, title: t, startDate: '2026-01-01', endDate: '2026-12-31' })),
  };
  return JSON.stringify(s);
}

export function registerNameTests(test, { expect, installFakeHost }) {
  test('names: tasks, subtasks, spaces and countdowns named after Object.prototype members show on every page', async ({ page, url, snapshot }) => {
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.clock.install({ time: fixedTime });
    await page.addInitScript({ content: `(${installFakeHost})(JSON.parse(${JSON.stringify(protoSnapshot(snapshot))}))` });
    await page.goto(url);
    await page.getByRole('checkbox', { name: /^hasOwnProperty/ }).waitFor();
    const broken = [];
    const check = async (where) => {
      const body = await page.locator('body').innerText();
      const shown = !body.includes('This page could not be shown');
      if (!shown) broken.push(where);
      return shown;
    };
    for (const name of ['__proto__', 'constructor', 'toString']) {
      await page.getByRole('button', { name: new RegExp(`^(Show|Hide|Add) subtasks (of|to) ${name}\\b`) }).first().click();
    }
    await check('Today with subtasks open');
    const views = await page.locator('.nav-item').evaluateAll((els) => els.map((e) => e.dataset.view));
    for (const id of views) {
      await page.locator(`.nav-item[data-view="${id}"]`).click();
      await page.locator(`.nav-item[data-view="${id}"][aria-current="page"]`).waitFor();
      if (!(await check(id))) continue;
      if (id === 'Settings') {
        for (const title of ['Make it your day', 'Features', 'Tasks, with their history']) await openSection(page, title);
        await page.getByLabel('New name for constructor').fill('constructor 2');
      }
      if (id.startsWith('space:')) {
        const edit = page.getByRole('heading', { level: 2, name: /^Edit / }).getByRole('button');
        if ((await edit.getAttribute('aria-expanded')) !== 'true') await edit.click();
        await page.getByLabel('New name for __proto__').fill('__proto__ 2');
      }
      await check(`${id} with its editor open`);
    }
    expect(views.length === 9 + protoNames.length, `${views.length} pages in the sidebar`);
    expect(broken.length === 0 && errors.length === 0, `broken: ${broken.join(', ')}; errors: ${errors.join('; ')}`);
  });
}

export const longTask = 'Write the quarterly report for the regional office and send it to everyone on the list by Friday'.slice(0, 93);
// The longest name a field takes, as one word: nothing to wrap it at.
export const longWord = 'Supercalifragilisticexpialidocious'.repeat(4).slice(0, 120);
// A space's name: the most its field takes, and the most the records allow.
const spaceNames = { word60: longWord.slice(0, 60), word120: `${longWord.slice(0, 119)}z` };
// Calendar texts have no limit of their own; the account is an address as long as one can be.
const account = `${'m'.repeat(64)}@example.org`;

// Where each element and each text is drawn past the box it sits in (an ancestor with a border,
// one that clips, or the window), and whether the page scrolls sideways. A box that clips with an
// ellipsis may cut a text when the whole text is its title or an ancestor's.
async function overflows(page, scope = 'body') {
  return page.evaluate((scope) => {
    const out = [];
    const root = document.scrollingElement;
    if (root.scrollWidth > innerWidth) out.push(`page ${root.scrollWidth - innerWidth} px wider than the window`);
    const styles = new Map();
    const css = (e) => styles.get(e) ?? styles.set(e, getComputedStyle(e)).get(e);
    const clips = (e) => css(e).overflowX !== 'visible';
    const isBox = (e) => clips(e) || parseFloat(css(e).borderLeftWidth) > 0 || parseFloat(css(e).borderRightWidth) > 0;
    const name = (e) => `${e.tagName.toLowerCase()}${e.className && typeof e.className === 'string' ? `.${e.className.split(' ')[0]}` : ''}`;
    const readable = (box) => {
      const whole = box.textContent.trim();
      return css(box).textOverflow === 'ellipsis' && (box.closest('[title]')?.title ?? '').includes(whole);
    };
    const faulted = new Set();
    // The first box, from `from` outwards, that what spans `r` is drawn past; null when none.
    const past = (r, from) => {
      for (let a = from; a && a !== document.body; a = a.parentElement) {
        // The narrow window's row of pages scrolls sideways by design.
        if (a.matches('.nav') && clips(a)) return null;
        if (!isBox(a)) continue;
        const b = a.getBoundingClientRect();
        const left = b.left + parseFloat(css(a).borderLeftWidth);
        const right = b.right - parseFloat(css(a).borderRightWidth);
        const by = Math.max(r.right - right, left - r.left);
        if (by > 0.5) return clips(a) && readable(a) ? null : { a, by: Math.round(by) };
        if (clips(a)) return null;
      }
      const by = Math.max(r.right - document.documentElement.clientWidth, -r.left);
      return by > 0.5 ? { a: document.documentElement, by: Math.round(by) } : null;
    };
    for (const e of document.querySelector(scope).querySelectorAll('*')) {
      if (faulted.has(e.parentElement)) {
        faulted.add(e);
        continue;
      }
      if (!e.checkVisibility() || e.closest('.visually-hidden, select')) continue;
      const r = e.getBoundingClientRect();
      if (r.width === 0) continue;
      if (css(e).textOverflow === 'ellipsis' && e.scrollWidth > e.clientWidth && !readable(e)) {
        out.push(`"${e.textContent.slice(0, 24)}…" in ${name(e)} cut without its whole text as a title`);
      }
      const element = past(r, e.parentElement);
      if (element) {
        faulted.add(e);
        out.push(`${name(e)} ${element.by} px past ${name(element.a)}`);
        continue;
      }
      for (const t of e.childNodes) {
        if (t.nodeType !== Node.TEXT_NODE || !t.textContent.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(t);
        const text = past(range.getBoundingClientRect(), e);
        if (text) out.push(`text "${t.textContent.slice(0, 24)}…" in ${name(e)} ${text.by} px past ${name(text.a)}`);
      }
    }
    return out;
  }, scope);
}

// The radar's commands as the host answers them, every calendar text 120 letters; full access, so
// the card of the room before the next event shows too.
function answerRadar({ title, account }) {
  const status = { supported: true, events: 'fullAccess', reminders: 'fullAccess', google: true, googleSupported: true };
  const day = new Date();
  const at = (days, h, m = 0) => new Date(day.getFullYear(), day.getMonth(), day.getDate() + days, h, m).getTime();
  const items = [
    { id: 'e1', title, date: at(0, 22), end: at(0, 23), allDay: false, source: title, kind: 'event' },
    { id: 'r1', title, date: at(1, 0), allDay: true, source: title, kind: 'reminder' },
    { id: 'e2', title: `${title} review`, date: at(3, 9, 30), end: at(3, 10), allDay: false, source: 'Work', kind: 'event' },
  ];
  window.__answer = async (cmd) => {
    switch (cmd) {
      case 'radar_status':
        return status;
      case 'radar_google_status':
        return { supported: true, connected: true, account, tasks: true };
      case 'radar_calendars':
        return { events: [{ title, account }, { title: 'Work', account }], reminders: [{ title, account }] };
      case 'radar_items':
        return { items, status, refreshedAt: Date.now(), error: null };
      default:
        throw `Command ${cmd} not found`;
    }
  };
}

function longSnapshot(sample) {
  const s = structuredClone(sample);
  s.settings.habits.title = longWord;
  s.settings.habits.tasks.push(longTask, longWord);
  s.settings.habits.archivedTasks.push(`${longWord.slice(0, 119)}s`);
  s.settings.habits.focusThresholds[longWord] = 30;
  s.settings.countdown.title = longWord;
  s.dailyLog[today] = [...(s.dailyLog[today] ?? []), longWord];
  s.spaces.main.name = spaceNames.word60;
  // A subtask as long as its task's name leaves it: task, " › " and subtask fill 120.
  s.spaces.main.subtasks = { [longTask]: ['Outline', 'Figures'], 'Take a walk': ['Shoes', longWord.slice(0, 106)] };
  s.spaces.spaces = Object.entries(spaceNames).map(([id, name]) => ({
    id,
    name,
    color: '#ff9f43',
    habits: { title: longWord, logId: `Space_${id}`, startDate: '2026-01-01', endDate: '', tasks: [longTask, 'Translate', longWord], archivedTasks: [], dayCompleteMin: 1 },
    subtasks: { [longTask]: ['Outline'], Translate: [longWord.slice(0, 108)] },
    countdowns: [
      { id: 'c1', title: longTask, startDate: '2026-01-01', endDate: '2026-12-31' },
      { id: 'c2', title: longWord, startDate: '2026-01-01', endDate: '2026-12-31' },
    ],
  }));
  s.spaceLogs = { word60: { [today]: [longWord] }, word120: { [today]: [longWord] } };
  const at = Date.parse(fixedTime) - 3600_000;
  s.focus.sessions = { [String(at)]: { type: 'focus', minutes: 25, creditedMinutes: 25, end: at + 1500_000, date: today, task: longWord } };
  s.focus.days = { [today]: { count: 1, minutes: 25 } };
  s.preferences.features.extraCountdowns = { enabled: true, items: [{ id: 'x1', title: longWord, startDate: '2026-01-01', endDate: '2026-12-31' }] };
  return JSON.stringify(s);
}

export function registerLongNameTests(test, { expect, installFakeHost }) {
  test('names: every name and calendar text at its longest, one word each, stays inside its box on every page, in the palette and the wizard', async ({ page, url, snapshot }) => {
    await page.clock.install({ time: fixedTime });
    await page.addInitScript(answerRadar, { title: longWord, account });
    await page.addInitScript({ content: `(${installFakeHost})(JSON.parse(${JSON.stringify(longSnapshot(snapshot))}))` });
    await page.goto(url);
    const found = [];
    const measure = async (where, scope) => {
      for (const o of await overflows(page, scope)) found.push(`${where}: ${o}`);
    };
    const dialog = page.getByRole('dialog');
    for (const size of [{ width: 1200, height: 840 }, { width: 900, height: 700 }, { width: 760, height: 560 }]) {
      await page.setViewportSize(size);
      const views = await page.locator('.nav-item').evaluateAll((els) => els.map((e) => e.dataset.view));
      for (const id of views) {
        await page.locator(`.nav-item[data-view="${id}"]`).click();
        await page.locator(`.nav-item[data-view="${id}"][aria-current="page"]`).waitFor();
        if (id === 'Today' || id.startsWith('space:')) {
          const show = page.getByRole('button', { name: /^Show subtasks of / });
          while ((await show.count()) > 0) await show.first().click();
        }
        if (id.startsWith('space:')) await openSection(page, /^Edit /);
        if (id === 'Today') {
          const more = page.getByRole('button', { name: 'More countdowns' });
          if ((await more.getAttribute('aria-expanded')) !== 'true') await more.click();
          await page.getByText(/^Room for ~\d+ focus block/).waitFor();
        }
        if (id === 'radar') await page.getByText('3 upcoming').waitFor();
        if (id === 'Overview') await openSection(page, `${spaceNames.word60} space`);
        if (id === 'Settings') {
          for (const title of ['Make it your day', 'Features', 'Tasks, with their history']) await openSection(page, title);
          await page.evaluate(() => document.querySelectorAll('main details').forEach((d) => (d.open = true)));
          await page.getByRole('checkbox', { name: `${longWord} · ${account}` }).first().waitFor();
        }
        if ((await page.locator('main').innerText()).includes('This page could not be shown')) found.push(`${id} not shown`);
        await measure(`${size.width} ${id}`);
      }

      // The palette, whole and searched so the long task and the spaces come first.
      await page.keyboard.press('Control+k');
      await dialog.waitFor();
      await measure(`${size.width} palette`, '[role="dialog"]');
      await page.keyboard.type(longWord.slice(0, 12));
      await dialog.getByRole('option', { name: new RegExp(`^Toggle habit · ${longWord}`) }).waitFor();
      await measure(`${size.width} palette searched`, '[role="dialog"]');
      await page.keyboard.press('Escape');

      // The wizard, step by step.
      await page.locator('.nav-item[data-view="Settings"]').click();
      await openSection(page, 'Start fresh');
      await page.getByRole('button', { name: 'Run setup again' }).click();
      for (const step of ['Welcome', 'Tasks', 'Countdown', 'Spaces', 'Modules', 'Done']) {
        await dialog.locator('[aria-current="step"]').filter({ hasText: step }).waitFor();
        await measure(`${size.width} wizard ${step}`, '[role="dialog"]');
        if (step !== 'Done') await dialog.getByRole('button', { name: step === 'Welcome' ? 'Get started →' : 'Skip step' }).click();
      }
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
    }
    const hover = await page.locator('.nav-item[data-view^="space:"]').evaluateAll((els) => els.map((e) => e.closest('[title]')?.title));
    expect(found.length === 0, [...new Set(found)].join('\n  '));
    expect(JSON.stringify(hover) === JSON.stringify(Object.values(spaceNames)), `the sidebar's space entries show on hover ${hover}`);
  });
}
