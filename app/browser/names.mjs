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
export const longSpace = 'Internationalisation';
// The longest name a field takes, as one word: nothing to wrap it at.
export const longWord = 'Supercalifragilisticexpialidocious'.repeat(4).slice(0, 120);

// Elements drawn past the right edge of the card they sit in, and whether the page scrolls sideways.
async function overflows(page) {
  return page.evaluate(() => {
    const out = [];
    if (document.scrollingElement.scrollWidth > innerWidth) out.push(`page ${document.scrollingElement.scrollWidth} px wide`);
    for (const card of document.querySelectorAll('main [class*="_section_"], main [class*="_card_"], .sidebar')) {
      const edge = card.getBoundingClientRect().right;
      for (const e of card.querySelectorAll('*')) {
        // What a box inside the card clips or scrolls is that box's own business.
        let clipped = false;
        for (let a = e.parentElement; a && a !== card; a = a.parentElement) if (getComputedStyle(a).overflowX !== 'visible') clipped = true;
        const r = e.getBoundingClientRect();
        if (!clipped && r.width && r.right > edge + 0.5 && e.checkVisibility()) out.push(`${e.tagName.toLowerCase()}.${e.className} ${Math.round(r.right - edge)} px past`);
        const style = getComputedStyle(e);
        if (style.textOverflow === 'ellipsis' && e.scrollWidth > e.clientWidth && !e.closest('[title]')) out.push(`"${e.textContent}" cut without a title`);
        // A word wider than its box runs past the box, which itself may stay inside the card.
        if (clipped || style.overflowX !== 'visible' || !e.checkVisibility()) continue;
        for (const t of e.childNodes) {
          if (t.nodeType !== Node.TEXT_NODE) continue;
          const range = document.createRange();
          range.selectNodeContents(t);
          const right = range.getBoundingClientRect().right;
          if (right > edge + 0.5) out.push(`text "${t.textContent.slice(0, 24)}…" in ${e.tagName.toLowerCase()}.${e.className} ${Math.round(right - edge)} px past`);
        }
      }
    }
    return out;
  });
}

function longSnapshot(sample) {
  const s = structuredClone(sample);
  s.settings.habits.tasks.push(longTask, longWord);
  s.settings.habits.archivedTasks.push(`${longWord.slice(0, 119)}s`);
  s.settings.habits.focusThresholds[longWord] = 30;
  s.settings.countdown.title = longWord;
  s.dailyLog[today] = [...(s.dailyLog[today] ?? []), longWord];
  s.spaces.main.subtasks = { [longTask]: ['Outline', 'Figures'], 'Take a walk': ['Shoes', 'Route', 'Water'] };
  s.spaces.spaces = [
    {
      id: 'i18n',
      name: longSpace,
      color: '#ff9f43',
      habits: { title: longTask, logId: 'Space_i18n', startDate: '2026-01-01', endDate: '', tasks: [longTask, 'Translate', longWord], archivedTasks: [], dayCompleteMin: 1 },
      subtasks: { [longTask]: ['Outline'] },
      countdowns: [
        { id: 'c1', title: longTask, startDate: '2026-01-01', endDate: '2026-12-31' },
        { id: 'c2', title: longWord, startDate: '2026-01-01', endDate: '2026-12-31' },
      ],
    },
  ];
  s.spaceLogs = { i18n: { [today]: [longWord] } };
  const at = Date.parse(fixedTime) - 3600_000;
  s.focus.sessions = { [String(at)]: { type: 'focus', minutes: 25, creditedMinutes: 25, end: at + 1500_000, date: today, task: longWord } };
  s.focus.days = { [today]: { count: 1, minutes: 25 } };
  s.preferences.features.extraCountdowns = { enabled: true, items: [{ id: 'x1', title: longWord, startDate: '2026-01-01', endDate: '2026-12-31' }] };
  return JSON.stringify(s);
}

export function registerLongNameTests(test, { expect, installFakeHost }) {
  test('names: long task names (one a 120-letter word), a long one-word space name and open subtasks keep every card and the sidebar whole', async ({ page, url, snapshot }) => {
    await page.clock.install({ time: fixedTime });
    await page.addInitScript({ content: `(${installFakeHost})(JSON.parse(${JSON.stringify(longSnapshot(snapshot))}))` });
    await page.goto(url);
    const found = [];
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
        }
        if (id === 'Settings') {
          for (const title of ['Make it your day', 'Features', 'Tasks, with their history']) await openSection(page, title);
          await page.evaluate(() => document.querySelectorAll('main details').forEach((d) => (d.open = true)));
        }
        if ((await page.locator('main').innerText()).includes('This page could not be shown')) found.push(`${id} not shown`);
        for (const o of await overflows(page)) found.push(`${size.width} ${id}: ${o}`);
      }
    }
    const sidebar = await page.locator(`.nav-item[data-view="space:i18n"]`).evaluate((e) => e.closest('[title]')?.title);
    expect(found.length === 0, [...new Set(found)].join('\n  '));
    expect(sidebar === longSpace, `the sidebar's space entry shows on hover ${sidebar}`);
  });
}
