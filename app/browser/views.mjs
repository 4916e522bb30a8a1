// Real-browser flows through the daily pages of the demo, with the page's clock fixed, plus
// screenshots of every page and an accessibility check of each.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { seriousViolations } from './helpers.mjs';

// Tuesday 10 March 2026, 10:00 in Berlin: a morning, well away from the no-phone hour.
export const fixedTime = '2026-03-10T10:00:00+01:00';

export function registerViewTests(test, { expect, shots, installFakeHost }) {
  const open = async (page, url, time = fixedTime) => {
    await page.clock.install({ time });
    await page.goto(url);
    await page.getByRole('button', { name: 'Remove demo data' }).waitFor();
  };
  const go = async (page, label) => {
    await page.getByRole('navigation', { name: 'Modules' }).getByRole('button', { name: label }).click();
    await page.locator('h1').filter({ hasText: label === 'Today' ? 'Here & now.' : label }).waitFor();
  };
  const status = (page, text) => page.getByRole('status').filter({ hasText: text }).waitFor();
  // The demo asks with the browser's own box; each answer is taken in order and the questions kept.
  const answers = (page, replies) => {
    const asked = [];
    page.on('dialog', (d) => {
      asked.push(d.message());
      void (replies.shift() ?? true ? d.accept() : d.dismiss());
    });
    return asked;
  };

  test('views: tick and untick a task on Today', async ({ page, url }) => {
    await open(page, url);
    const box = page.getByRole('checkbox', { name: /Take a walk/ });
    const tag = page.getByText(/^\d \/ 4 DONE$/).first();
    const before = await tag.innerText();
    await box.check();
    await status(page, 'Saved.');
    expect(await box.isChecked(), 'not ticked');
    expect((await tag.innerText()) !== before, 'the tag did not count the tick');
    await box.uncheck();
    await page.waitForFunction((t) => [...document.querySelectorAll('.tag')].some((e) => e.textContent === t), before);
    expect(!(await box.isChecked()), 'not unticked');
  });

  test('views: add, tick and remove a subtask', async ({ page, url }) => {
    await open(page, url);
    await page.getByRole('button', { name: 'Add subtasks to Take a walk' }).click();
    const group = page.getByRole('group', { name: 'Subtasks of Take a walk' });
    await group.getByLabel('New subtask for Take a walk').fill('Shoes');
    await group.getByRole('button', { name: 'Add' }).click();
    await group.getByRole('checkbox', { name: 'Shoes' }).waitFor();
    await group.getByLabel('New subtask for Take a walk').fill('Shoes');
    await group.getByRole('button', { name: 'Add' }).click();
    await group.getByRole('alert').filter({ hasText: 'That subtask already exists.' }).waitFor();
    await group.getByRole('checkbox', { name: 'Shoes' }).check();
    await page.getByRole('button', { name: 'Hide subtasks of Take a walk, 1 of 1 done' }).waitFor();
    expect(await page.getByRole('checkbox', { name: /Take a walk/ }).isChecked(), 'the task follows its only subtask');
    await group.getByRole('button', { name: 'Remove subtask Shoes' }).click();
    await page.getByRole('button', { name: 'Add subtasks to Take a walk' }).waitFor();
  });

  test('views: start and stop focus with the status texts', async ({ page, url }) => {
    await open(page, url);
    await go(page, 'Focus');
    await page.getByRole('button', { name: '25 min ↗' }).click();
    await page.getByText('IN PROGRESS').waitFor();
    await page.getByRole('button', { name: 'Stop & count whole minutes ■' }).click();
    await status(page, 'Less than a minute, so nothing was counted.');
    await page.getByLabel('Custom focus minutes').fill('241');
    await page.getByRole('button', { name: 'Start →' }).click();
    await page.getByLabel('Custom focus minutes').fill('12');
    await page.getByRole('button', { name: 'Start →' }).click();
    await page.getByText(/^FOCUS · ends /).waitFor();
    await page.clock.fastForward('10:05');
    await page.getByRole('button', { name: 'Stop & count whole minutes ■' }).click();
    await status(page, 'Counted 10 whole minutes of focus.');
    await page.getByRole('button', { name: '5 min', exact: true }).click();
    await page.getByRole('button', { name: 'Stop break ■' }).click();
    await page.getByText('READY WHEN YOU ARE').waitFor();
  });

  test('views: log wake and bed, start, restart, stop and clear the plan', async ({ page, url }) => {
    await open(page, url);
    const asked = answers(page, [false, true, true, true]);
    await go(page, 'Sleep');
    await page.getByRole('button', { name: 'Woke just now ↗' }).click();
    await status(page, 'Saved.');
    await page.getByLabel('Date', { exact: true }).fill('2026-03-09');
    await page.getByLabel('Time', { exact: true }).fill('23:40');
    await page.getByRole('button', { name: 'Log bed' }).click();
    await page.getByText(/^Wake .* · bed 11:40 PM$|^Wake .* · bed 23:40$/).first().waitFor();
    await page.getByRole('button', { name: 'Start plan today →' }).click();
    const restart = page.getByRole('button', { name: 'Restart from current averages →' });
    await restart.waitFor();
    await restart.click(); // refused
    await restart.click(); // confirmed
    await status(page, 'Saved.');
    await page.getByRole('button', { name: 'Stop plan' }).click();
    await page.getByRole('button', { name: 'Start plan today →' }).waitFor();
    await page.getByRole('button', { name: 'Clear all sleep data…' }).click();
    await page.getByText('No sleep entries yet.').waitFor();
    expect(await page.getByRole('button', { name: 'Clear all sleep data…' }).isDisabled(), 'clear stays enabled');
    const expected = [
      'Restart the sleep plan from your current averages?',
      'Restart the sleep plan from your current averages?',
      'Stop the plan? Logged wake and bed times are kept.',
      'Permanently clear ALL wake logs, bed logs and the sleep plan? This cannot be undone.',
    ];
    expect(JSON.stringify(asked) === JSON.stringify(expected), `questions ${JSON.stringify(asked)}`);
  });

  test('views: create, rename a task in, archive in and remove a space', async ({ page, url }) => {
    await open(page, url);
    const asked = answers(page, []);
    await go(page, 'Overview');
    await page.getByPlaceholder('Work').fill('Work');
    await page.getByRole('button', { name: 'Create space +' }).click();
    await page.locator('h1').filter({ hasText: 'Work' }).waitFor();
    await go(page, 'Overview');
    await page.getByPlaceholder('Work').fill('WORK');
    await page.getByRole('button', { name: 'Create space +' }).click();
    await page.getByRole('alert').filter({ hasText: 'A space with that name already exists.' }).waitFor();
    await page.getByRole('button', { name: 'Open Work →' }).click();
    await page.getByText('Edit Work').click();
    await page.getByLabel('New task').fill('Email');
    await page.getByRole('button', { name: 'Add task +' }).click();
    await page.getByLabel('New name for Email').waitFor();
    await page.getByLabel('New name for First task').fill('Deep work');
    await page.getByRole('button', { name: 'Rename…' }).first().click();
    await page.getByLabel('New name for Deep work').waitFor();
    await page.getByRole('button', { name: 'Archive…' }).nth(1).click();
    await page.getByText('Archived, history preserved: Email').first().waitFor();
    await page.getByLabel('Name', { exact: true }).fill('Job');
    await page.getByRole('button', { name: 'Save Work ↗' }).click();
    await page.locator('h1').filter({ hasText: 'Job' }).waitFor();
    await page.getByText('Edit Job').click(); // a new title starts closed
    await page.getByRole('button', { name: 'Remove space…' }).click();
    await page.locator('h1').filter({ hasText: 'Overview' }).waitFor();
    expect((await page.getByRole('button', { name: /^Open / }).count()) === 1, 'the space card is still there');
    const expected = [
      'Rename “First task” to “Deep work” across all of Work\'s history?',
      'Archive “Email”? History is kept, but it will no longer count toward Work\'s days.',
      'Remove the Job space? Its history file (daily-log-Space_work.json) stays in your folder, and creating a space with the same name brings it back.',
    ];
    expect(JSON.stringify(asked) === JSON.stringify(expected), `questions ${JSON.stringify(asked)}`);
  });

  test('views: the command palette by keyboard only', async ({ page, url }) => {
    await open(page, url);
    const dialog = page.getByRole('dialog', { name: 'Command palette' });
    const selected = () => dialog.locator('[aria-selected="true"]').innerText();
    await page.keyboard.press('Control+k');
    await dialog.waitFor();
    expect((await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))) === 'Search commands', 'focus');
    expect((await selected()).startsWith('Go to Today'), 'first command not selected');
    await page.keyboard.press('ArrowUp');
    expect((await selected()).startsWith('Check for updates'), 'ArrowUp does not wrap to the last');
    await page.keyboard.press('ArrowDown');
    expect((await selected()).startsWith('Go to Today'), 'ArrowDown does not wrap to the first');
    await page.keyboard.press('End');
    expect((await selected()).startsWith('Check for updates'), 'End on an empty query');
    await page.keyboard.press('Home');
    expect((await selected()).startsWith('Go to Today'), 'Home on an empty query');
    for (let i = 0; i < 3; i++) await page.keyboard.press('Tab');
    expect(await page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]')), 'Tab left the dialog');
    await page.keyboard.press('Shift+Tab');
    expect(await page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]')), 'Shift+Tab left the dialog');
    await page.getByRole('combobox', { name: 'Search commands' }).focus();
    await page.keyboard.type('go set');
    await page.keyboard.press('End'); // moves the cursor, not the selection
    expect((await selected()).startsWith('Go to Settings'), 'query go set');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await page.locator('h1').filter({ hasText: 'Settings' }).waitFor();

    await page.keyboard.press('Control+k');
    await page.keyboard.type('toggle walk');
    await page.keyboard.press('Enter');
    await status(page, 'Saved.');
    await page.keyboard.press('Control+k');
    await page.keyboard.type('zzzz');
    await dialog.getByText('No matching commands.').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.keyboard.press('Control+k');
    await page.keyboard.press('Control+k');
    await dialog.waitFor({ state: 'detached' });
    await page.keyboard.press('Meta+k');
    await dialog.waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });

  test('views: a Habits or space page left open past midnight ticks its tasks on the new day', async ({ context, url, snapshot }) => {
    const habits = { title: 'Work tasks', logId: 'Space_work', startDate: '2026-01-01', endDate: '', tasks: ['First task'], archivedTasks: [], dayCompleteMin: 1 };
    snapshot.spaces.spaces.push({ id: 'work', name: 'Work', color: '#58a6ff', habits, subtasks: {}, countdowns: [] });
    const found = [];
    for (const [label, task] of [
      ['Habits', 'Take a walk'],
      ['Work', 'First task'],
    ]) {
      const tab = await context.newPage();
      await tab.clock.install({ time: '2026-10-20T23:58:00+02:00' });
      await tab.addInitScript(installFakeHost, snapshot);
      await tab.goto(url);
      await go(tab, label);
      await tab.clock.runFor('03:00');
      await tab.getByText('WED 21 OCT 2026').waitFor();
      await tab.getByRole('checkbox', { name: new RegExp(task) }).click();
      const sent = await tab.evaluate(() => window.__calls.filter((c) => c.cmd === 'mutate').map((c) => c.args.operation));
      found.push(`${label}: field ${await tab.getByLabel('Edit habit day').inputValue()}, sent ${sent.map((o) => `${o.kind} ${o.date}`)}`);
      await tab.close();
    }
    const expected = ['Habits: field 2026-10-21, sent set_task 2026-10-21', 'Work: field 2026-10-21, sent set_task 2026-10-21'];
    expect(JSON.stringify(found) === JSON.stringify(expected), found.join('; '));
  });

  test('views: the habit history is one tab stop, walked with the arrow keys', async ({ page, url }) => {
    await open(page, url);
    await go(page, 'Habits');
    const inHistory = () =>
      page.evaluate(() => document.activeElement?.closest('[aria-label="Habit history"]') ? document.activeElement.ariaLabel : null);
    let presses = 0;
    while (!(await inHistory()) && presses++ < 100) await page.keyboard.press('Tab');
    expect((await inHistory())?.startsWith('2026-03-10:'), `the first stop in the history is ${await inHistory()}`);
    await page.keyboard.press('Tab');
    expect((await inHistory()) === null, 'a second Tab stays in the history');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowUp');
    expect((await inHistory())?.startsWith('2026-03-02'), `a week and a day back is ${await inHistory()}`);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('input[aria-label="Edit habit day"]').value === '2026-03-02');
  });

  test('views: every page and the command palette in both looks and both sizes, checked for accessibility', async ({ page, url }) => {
    mkdirSync(shots, { recursive: true });
    await open(page, url);
    await go(page, 'Overview');
    await page.getByPlaceholder('Work').fill('Work');
    await page.getByRole('button', { name: 'Create space +' }).click();
    await page.locator('h1').filter({ hasText: 'Work' }).waitFor();
    const pages = await page.locator('.nav-item').evaluateAll((els) => els.map((e) => e.dataset.view));
    const problems = [];
    for (const look of ['night', 'day']) {
      if (look === 'day') {
        await page.getByRole('button', { name: 'Switch to day appearance' }).click();
        await page.getByRole('button', { name: 'Switch to night appearance' }).waitFor();
      }
      for (const [w, h] of [
        [1200, 840],
        [760, 560],
      ]) {
        await page.setViewportSize({ width: w, height: h });
        for (const [i, id] of pages.entries()) {
          await page.locator(`.nav-item[data-view="${id}"]`).click();
          await page.locator(`.nav-item[data-view="${id}"][aria-current="page"]`).waitFor();
          await page.evaluate(() => document.fonts.ready);
          const name = id.replace(/[^A-Za-z0-9]+/g, '-');
          await page.screenshot({ path: join(shots, `${look}-${w}x${h}-${String(i + 1).padStart(2, '0')}-${name}.png`) });
          if (w !== 1200) continue;
          // A task's subtasks open for the new subtask field; by keyboard, so the pointer stays on
          // the current item, as after a click.
          if (id === 'Today') {
            await page.getByRole('button', { name: /^(Show subtasks of|Add subtasks to) / }).first().press('Enter');
            await page.getByPlaceholder('Add a subtask…').first().waitFor();
          }
          for (const v of await seriousViolations(page)) problems.push(`${look} ${id}: ${v.id} (${v.nodes}, ${v.where}) ${v.help}`);
        }
      }
      await page.keyboard.press('Control+k');
      const palette = page.getByRole('dialog', { name: 'Command palette' });
      await palette.waitFor();
      // Its close button shows the key, "esc", and is named for what it does.
      const named = (v) => v.id === 'label-content-name-mismatch' && v.nodes === 1 && v.where.includes('_esc_');
      for (const v of await seriousViolations(page, palette)) {
        if (!named(v)) problems.push(`${look} command palette: ${v.id} (${v.nodes}, ${v.where}) ${v.help}`);
      }
      await page.keyboard.press('Escape');
      await palette.waitFor({ state: 'detached' });
    }
    expect(problems.length === 0, problems.join('\n  '));
  });
}
