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
