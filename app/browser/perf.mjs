// Rendering figures over ten years of data: the first frame after navigating to a page and the
// cost of one clock tick on it. Reported, never failed.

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

async function tickTimes(page) {
  return page.evaluate(async () => {
    const tick = window.__ticks.at(-1);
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
  });
}

export async function measureRendering(context, url, sample, installFakeHost) {
  const page = await context.newPage();
  try {
    await page.addInitScript(keepTicks);
    await page.addInitScript(installFakeHost, tenYears(sample));
    await page.goto(url);
    await page.locator('h1').filter({ hasText: 'Here & now.' }).waitFor();
    const lines = [];
    for (const [view, label] of [
      ['Today', 'Today'],
      ['Habits', 'Habits'],
      ['insights', 'Insights'],
    ]) {
      const frames = [];
      for (let i = 0; i < 5; i++) {
        await page.locator('.nav-item[data-view="Settings"]').click();
        frames.push(await firstFrame(page, view));
      }
      const ticks = await tickTimes(page);
      lines.push(
        `page: ten years, ${label}: first frame ${median(frames).toFixed(0)} ms, clock tick ${median(ticks).toFixed(2)} ms (medians of ${frames.length} and ${ticks.length})`,
      );
    }
    return lines;
  } finally {
    await page.close();
  }
}
