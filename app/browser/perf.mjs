// Rendering figures over ten years of data (the first frame after navigating to a page, the cost
// of one clock tick and of the minute turning on it) and the processor time each page costs while
// it is shown.
import { readdirSync, readFileSync } from 'node:fs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pad = (n) => String(n).padStart(2, '0');
const key = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

/** The sample snapshot grown to ten years of daily habits, focus and sleep. */
export function tenYears(sample, now = new Date()) {
  const s = structuredClone(sample);
  const tasks = s.settings.habits.tasks;
  const start = new Date(now.getFullYear() - 10, now.getMonth(), now.getDate());
  s.settings.habits.startDate = key(start);
  s.dailyLog = {};
  s.focus = { state: null, days: {} };
  s.sleep = { wakes: {}, beds: {}, plan: null };
  for (let d = new Date(start), n = 0; d <= now; d.setDate(d.getDate() + 1), n++) {
    const k = key(d);
    s.dailyLog[k] = tasks.slice(0, (n * 7) % (tasks.length + 1));
    const minutes = (n * 37) % 300;
    s.focus.days[k] = { count: Math.floor(minutes / s.settings.focus.blockMinutes), minutes };
    s.sleep.wakes[k] = 420 + ((n * 13) % 120);
    s.sleep.beds[k] = (1380 + ((n * 17) % 150)) % 1440;
  }
  return s;
}

/**
 * The store benchmark's "years of use" folder as a snapshot: every task of the main list and of
 * 12 spaces done every day, 11 focus sessions a day, and a wake and a bed for every day, ending today.
 */
export function yearsOfUse(sample, now = new Date(), years = 10) {
  const s = structuredClone(sample);
  const days = years * 365;
  const first = new Date(now.getFullYear(), now.getMonth(), now.getDate() - days + 1);
  const dates = Array.from({ length: days }, (_, n) => key(new Date(first.getFullYear(), first.getMonth(), first.getDate() + n)));
  const every = (tasks) => Object.fromEntries(dates.map((d) => [d, [...tasks]]));
  s.settings.habits.startDate = dates[0];
  s.dailyLog = every(s.settings.habits.tasks);
  const spaceTasks = ['Stretch', 'Practice scales', 'Inbox zero'];
  s.spaces.spaces = [];
  s.spaceLogs = {};
  for (let i = 1; i <= 12; i++) {
    const id = `space-${i}`;
    s.spaces.spaces.push({
      id,
      name: `Space ${i}`,
      color: '#58a6ff',
      habits: { title: `Habits ${i}`, logId: `Space_${i}`, startDate: dates[0], endDate: '', tasks: spaceTasks, archivedTasks: [], dayCompleteMin: 1 },
      subtasks: {},
      countdowns: [],
    });
    s.spaceLogs[id] = every(spaceTasks);
  }
  s.focus = { state: null, days: {}, sessions: {}, baseline: {} };
  s.sleep = { wakes: {}, beds: {}, plan: null };
  dates.forEach((d, n) => {
    const midnight = new Date(first.getFullYear(), first.getMonth(), first.getDate() + n).getTime();
    for (let i = 0; i < 11; i++) {
      const start = midnight + (8 + i) * 3600000;
      s.focus.sessions[start] = { type: 'focus', minutes: 25, creditedMinutes: 25, end: start + 1500000, date: d, ...(i % 2 === 0 ? { task: 'Read a chapter' } : {}) };
    }
    s.focus.days[d] = { count: Math.floor(275 / s.settings.focus.blockMinutes), minutes: 275 };
    s.sleep.wakes[d] = 420 + (n % 30);
    s.sleep.beds[d] = 1380 - (n % 30);
  });
  return s;
}

/** The same data on a morning before the wake is logged: the last two wakes missing. */
export function noWakeYet(snapshot) {
  const s = structuredClone(snapshot);
  for (const d of Object.keys(s.sleep.wakes).sort().slice(-2)) delete s.sleep.wakes[d];
  return s;
}

// Installed before the page's scripts: keeps the shell's one-second clock callback at hand.
function keepTicks() {
  const real = window.setInterval.bind(window);
  window.__ticks = [];
  window.setInterval = (fn, ms, ...rest) => {
    if (ms === 1000) window.__ticks.push(fn);
    return real(fn, ms, ...rest);
  };
}

async function firstFrame(page, view) {
  return page.evaluate(
    (id) =>
      new Promise((resolve) => {
        const button = document.querySelector(`.nav-item[data-view="${id}"]`);
        const t0 = performance.now();
        const seen = () => button.getAttribute('aria-current') === 'page';
        const done = () =>
          requestAnimationFrame(() => {
            const ch = new MessageChannel();
            ch.port1.onmessage = () => resolve(performance.now() - t0);
            ch.port2.postMessage(0);
          });
        const mo = new MutationObserver(() => {
          if (!seen()) return;
          mo.disconnect();
          done();
        });
        mo.observe(document.body, { subtree: true, attributes: true, childList: true });
        button.click();
      }),
    view,
  );
}

// One second of the clock, or (`turn`) a minute turning: the shell's catching up when the window
// shows again redraws the page as the minute's tick does.
async function tickTimes(page, turn) {
  return page.evaluate(async (turn) => {
    const tick = turn ? () => document.dispatchEvent(new Event('visibilitychange')) : window.__ticks.at(-1);
    const message = () =>
      new Promise((r) => {
        const ch = new MessageChannel();
        ch.port1.onmessage = r;
        ch.port2.postMessage(0);
      });
    const times = [];
    for (let i = 0; i < 31; i++) {
      await message();
      const t0 = performance.now();
      tick();
      for (let j = 0; j < 3; j++) await Promise.resolve();
      await message(); // the render the tick scheduled runs before this
      void document.body.offsetHeight; // and its style and layout
      times.push(performance.now() - t0);
    }
    return times;
  }, turn);
}


const sidebar = (page, view) => page.locator(`.nav-item[data-view="${view}"]`);

// First frames and clock ticks of the given pages over one snapshot.
async function renderingOver(context, url, snapshot, installFakeHost, what, views) {
  const page = await context.newPage();
  try {
    await page.addInitScript(keepTicks);
    await page.addInitScript(installFakeHost, snapshot);
    await page.goto(url);
    await page.locator('h1').filter({ hasText: 'Here & now.' }).waitFor({ timeout: 60000 });
    const lines = [];
    for (const [view, label] of views) {
      const frames = [];
      for (let i = 0; i < 5; i++) {
        await sidebar(page, 'Settings').click();
        frames.push(await firstFrame(page, view));
      }
      const ticks = await tickTimes(page, false);
      const turns = await tickTimes(page, true);
      lines.push(
        `page: ${what}, ${label}: first frame ${median(frames).toFixed(0)} ms, clock tick ${median(ticks).toFixed(2)} ms, minute turn ${median(turns).toFixed(2)} ms (medians of ${frames.length}, ${ticks.length} and ${turns.length})`,
      );
    }
    return lines;
  } finally {
    await page.close();
  }
}

// Processor time of every process of this browser (they all carry its profile folder), in ms.
const ticksPerSecond = 100; // USER_HZ, the same on every Linux architecture Debian builds
function browserCpuMs(profile) {
  let sum = 0;
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(profile)) continue;
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      sum += Number(fields[11]) + Number(fields[12]); // utime and stime
    } catch {
      // the process ended meanwhile
    }
  }
  return (sum * 1000) / ticksPerSecond;
}

// The share of one core the browser spends while each page is shown and left alone: the least of
// three rounds, since other work on a shared machine only ever adds to it.
async function cpuWhileShown(context, url, snapshot, installFakeHost, profile) {
  const page = await context.newPage();
  try {
    await page.addInitScript(installFakeHost, snapshot);
    await page.goto(url);
    await page.locator('h1').filter({ hasText: 'Here & now.' }).waitFor();
    const views = await page.locator('.nav-item').evaluateAll((items) => items.map((b) => b.dataset.view));
    const shares = new Map(views.map((v) => [v, Infinity]));
    for (let round = 0; round < 3; round++) {
      for (const view of views) {
        await sidebar(page, view).click();
        await page.mouse.move(0, 0);
        await page.waitForTimeout(1500);
        const c0 = browserCpuMs(profile);
        const t0 = performance.now();
        await page.waitForTimeout(4000);
        const share = (100 * (browserCpuMs(profile) - c0)) / (performance.now() - t0);
        shares.set(view, Math.min(shares.get(view), share));
      }
    }
    const list = [...shares].map(([view, share]) => `${view} ${share.toFixed(1)} %`).join(', ');
    return [`page: share of a core while shown (sample data, all browser processes, least of 3 rounds of 4 s): ${list}`];
  } finally {
    await page.close();
  }
}

export async function measureRendering(context, url, sample, installFakeHost, profile) {
  const store = yearsOfUse(sample);
  const size = (s) => `${(JSON.stringify(s).length / 1e6).toFixed(2)} MB`;
  const pages = [
    ['Today', 'Today'],
    ['Habits', 'Habits'],
    ['Focus', 'Focus'],
    ['Sleep', 'Sleep'],
    ['insights', 'Insights'],
  ];
  return [
    ...(await cpuWhileShown(context, url, sample, installFakeHost, profile)),
    ...(await renderingOver(context, url, tenYears(sample), installFakeHost, `ten years, ${size(tenYears(sample))}`, pages)),
    ...(await renderingOver(context, url, store, installFakeHost, `store's ten years, ${size(store)}`, [
      ...pages,
      ['space:space-1', 'a space'],
    ])),
    ...(await renderingOver(context, url, noWakeYet(store), installFakeHost, "store's ten years, no wake logged yet", [
      ['Today', 'Today'],
      ['Focus', 'Focus'],
    ])),
  ];
}
