// The feature list of the demo's Settings page: switches, counts and option forms, with an
// accessibility check of the open list.
import { openSection, seriousViolations } from './helpers.mjs';
import { fixedTime } from './views.mjs';

export function registerFeatureTests(test, { expect, installFakeHost }) {
  test('features: switches move the counts and the sidebar; option forms refuse, preview and save', async ({ page, url }) => {
    await page.clock.install({ time: fixedTime });
    await page.goto(url);
    await page.getByRole('navigation', { name: 'Modules' }).getByRole('button', { name: 'Settings' }).click();
    await openSection(page, 'Features');
    const group = async (name, count) => {
      const g = page.locator(`[data-group="${name}"]`);
      if (!(await g.evaluate((d) => d.open))) await g.locator('summary').first().click();
      if (count) await g.locator('summary').first().filter({ hasText: count }).waitFor();
      return g;
    };
    const sidebar = page.getByRole('navigation', { name: 'Modules' });

    const pages = await group('Pages', '5 of 5 on');
    await pages.getByRole('switch', { name: 'Sleep' }).uncheck();
    await group('Pages', '4 of 5 on');
    await sidebar.getByRole('button', { name: 'Sleep' }).waitFor({ state: 'detached' });
    await pages.getByRole('switch', { name: 'Sleep' }).check();
    await sidebar.getByRole('button', { name: 'Sleep' }).waitFor();

    const reminders = await group('Reminders', '2 of 4 on');
    await reminders.getByRole('switch', { name: 'Hourly chime' }).check();
    await group('Reminders', '3 of 4 on');
    const chime = page.locator('[data-feature="hourlyChime"]');
    await chime.getByText('Options ↙').click();
    const form = chime.getByRole('form', { name: 'Hourly chime settings' });
    await form.getByText('Next: 11:00 am').waitFor();
    await form.getByLabel('Quiet from').fill('');
    await form.getByRole('button', { name: 'Save' }).click();
    await form.getByRole('alert').filter({ hasText: 'Quiet hours need a start and an end time.' }).waitFor();
    await form.getByLabel('Quiet from').fill('10:30');
    await form.getByText('Next: tomorrow 8:00 am').waitFor();
    expect((await form.getByRole('alert').count()) === 0, 'the error stayed after an edit');
    await form.getByRole('button', { name: 'Save' }).click();
    await page.waitForFunction(() => {
      const b = document.querySelector('[aria-label="Hourly chime settings"] button[type="submit"]');
      return b instanceof HTMLButtonElement && b.disabled;
    });
    expect((await form.getByLabel('Quiet from').inputValue()) === '10:30', 'the saved quiet start is not shown');

    // Outside the desktop window the page takes the other platform's wording, which lists shortcuts.
    const sessions = await group('Focus sessions', '1 of 2 on');
    const shortcuts = sessions.locator('[data-feature="focusShortcuts"]');
    await shortcuts.getByLabel('Run when a focus session starts').fill('Do Not Disturb');
    await shortcuts.getByRole('button', { name: 'Test start Shortcut' }).click();
    await shortcuts.getByRole('alert').filter({ hasText: 'Shortcuts only run in the Tolvik Mac app.' }).waitFor();

    await reminders.locator('[data-feature="checkIns"]').getByText('Options ↙').click();
    await reminders.locator('[data-feature="movementNudges"]').getByRole('switch').check();
    await reminders.locator('[data-feature="movementNudges"]').getByText('Options ↙').click();
    await reminders.locator('[data-feature="streakSaver"]').getByText('Options ↙').click();
    const list = page.locator('section').filter({ has: page.locator('[data-group="Reminders"]') }).last();
    const bad = await seriousViolations(page, list);
    expect(bad.length === 0, bad.map((v) => `${v.id} ${v.help}`).join('; '));
  });

  test('features: an extra countdown added in Settings shows on Today', async ({ page, url }) => {
    await page.clock.install({ time: fixedTime });
    await page.goto(url);
    const sidebar = page.getByRole('navigation', { name: 'Modules' });
    await sidebar.getByRole('button', { name: 'Today' }).click();
    await page.getByRole('heading', { name: 'Here & now.' }).waitFor();
    expect((await page.getByRole('heading', { name: 'More countdowns' }).count()) === 0, 'a card without countdowns');
    await sidebar.getByRole('button', { name: 'Settings' }).click();
    await openSection(page, 'Features');
    const tools = page.locator('[data-group="Tools"]');
    if (!(await tools.evaluate((d) => d.open))) await tools.locator('summary').first().click();
    const row = tools.locator('[data-feature="extraCountdowns"]');
    await row.getByRole('button', { name: 'Add countdown' }).click();
    await row.getByText('1 / 12').waitFor();
    await row.getByLabel('Title of New countdown').fill('Trip');
    await row.getByLabel('End date of Trip').fill('2026-03-01');
    await row.getByRole('alert').filter({ hasText: 'End date precedes start date' }).waitFor();
    expect(await row.getByRole('button', { name: 'Save countdowns' }).isDisabled(), 'saved an end before the start');
    await row.getByLabel('End date of Trip').fill('2026-03-20');
    await row.getByRole('button', { name: 'Save countdowns' }).click();
    await row.getByRole('status').filter({ hasText: 'Saved.' }).waitFor();
    await sidebar.getByRole('button', { name: 'Today' }).click();
    const card = page.getByRole('button', { name: 'More countdowns' });
    if ((await card.getAttribute('aria-expanded')) !== 'true') await card.click();
    await page.getByText('1 TRACKED').waitFor();
    await page.getByRole('heading', { name: 'Trip' }).waitFor();
    await page.getByText('10 days left').waitFor();
  });

  test('features: inside the desktop window the away banner asks, closes on Keep going and comes back with the next event', async ({ page, url, snapshot }) => {
    const start = Date.now() - 20 * 60000;
    snapshot.preferences.features.focus = true;
    snapshot.preferences.features.awayDetection.enabled = true;
    snapshot.focus.state = { type: 'focus', minutes: 50, start, end: start + 50 * 60000 };
    await page.addInitScript((session) => {
      window.__answer = async (cmd, args, fns) => {
        window.__fns = fns;
        if (cmd === 'away_status') return { session, away: true, awayMinutes: 7 };
        if (cmd === 'away_dismiss') return { session: args.session, away: false, awayMinutes: 0 };
        throw `Command ${cmd} not found`;
      };
    }, start);
    await page.addInitScript(installFakeHost, snapshot);
    await page.goto(url);
    await page.getByRole('navigation', { name: 'Modules' }).getByRole('button', { name: 'Focus' }).click();
    const banner = page.getByRole('status').filter({ hasText: 'Still focusing?' });
    await banner.filter({ hasText: "Still focusing? You've been away 7 min." }).waitFor();

    const found = (await seriousViolations(page, banner)).map((v) => `${v.id} ${v.help}`);
    expect(found.length === 0, found.join('; '));

    await banner.getByRole('button', { name: 'Keep going' }).click();
    await banner.waitFor({ state: 'detached' });
    const dismissed = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'away_dismiss').map((c) => c.args));
    expect(JSON.stringify(dismissed) === JSON.stringify([{ session: start }]), `dismissed ${JSON.stringify(dismissed)}`);

    await page.evaluate((session) => {
      const payload = { session, away: true, awayMinutes: 9 };
      for (const fn of window.__fns.values()) fn({ event: 'tolvik://away', listenerId: 1, payload });
    }, start);
    await banner.filter({ hasText: "You've been away 9 min." }).waitFor();
  });
}
