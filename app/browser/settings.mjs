// The Settings page in the demo: a draft made stale by the task manager, a preference save the
// demo refuses, and an accessibility check and full-page screenshots of every section opened.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { openSection, seriousViolations, showSettings } from './helpers.mjs';
import { fixedTime } from './views.mjs';

export function registerSettingsTests(test, { expect, shots, installFakeHost }) {
  const openSettings = async (page, url) => {
    await page.clock.install({ time: fixedTime });
    await page.goto(url);
    await showSettings(page);
  };
  const status = (page, text) => page.getByRole('status').filter({ hasText: text }).waitFor();

  test('settings: a task added below makes the open draft stale until it is reloaded', async ({ page, url }) => {
    await openSettings(page, url);
    await openSection(page, 'Make it your day');
    await openSection(page, 'Tasks, with their history');
    const save = page.getByRole('button', { name: 'Save shared settings ↗' });
    expect(await save.isEnabled(), 'the editor starts disabled');
    await page.locator('summary').filter({ hasText: /^Focus ↙$/ }).click();
    await page.getByLabel('Focus Options').fill('25, , 50');
    await save.click();
    await page.getByRole('alert').filter({ hasText: 'Focus Options: enter comma-separated whole minutes.' }).waitFor();

    await page.getByLabel('New task').fill('Stretch');
    await page.getByRole('button', { name: 'Add task +' }).click();
    await status(page, 'Saved.');
    const warning = page.getByText('Settings changed outside this editor. Reload before editing or saving so another device’s changes are not overwritten.');
    await warning.waitFor();
    expect(await save.isDisabled(), 'a stale draft can still be saved');
    expect(await page.getByLabel('Focus Options').isDisabled(), 'a stale draft can still be edited');

    await page.getByRole('button', { name: 'Reload settings' }).click();
    await warning.waitFor({ state: 'detached' });
    expect(await save.isEnabled(), 'the reloaded draft cannot be saved');
    expect((await page.getByLabel('Focus Options').inputValue()) === '25, 50', 'the reload kept the typed list');
    await page.getByLabel('Stretch · minutes / day').fill('15');
    await save.click();
    await status(page, 'Saved.');
    await page.getByRole('navigation', { name: 'Modules' }).getByRole('button', { name: 'Today' }).click();
    await page.getByRole('checkbox', { name: /^Stretch/ }).waitFor();
  });

  test('settings: a preference the demo cannot change is refused and the draft stays; setup opens again', async ({ page, url }) => {
    await openSettings(page, url);
    await openSection(page, 'On this Mac');
    const login = page.getByRole('checkbox', { name: 'Launch at login' });
    await login.check();
    await page.getByRole('button', { name: 'Save Mac preferences ↗' }).click();
    await page
      .getByRole('alert')
      .filter({ hasText: 'OS preferences and real folders require the desktop app. Browser demo has no filesystem access.' })
      .waitFor();
    expect(await login.isChecked(), 'the refused draft was thrown away');
    await page.getByRole('button', { name: 'Dismiss' }).click();
    // The header's button saves the theme; the unsaved tick stays and the theme follows.
    await page.getByRole('button', { name: 'Switch to day appearance' }).click();
    await status(page, 'Mac preferences saved.');
    const theme = page.getByLabel('Appearance', { exact: true });
    await page.waitForFunction((el) => el.value === 'day', await theme.elementHandle());
    expect(await login.isChecked(), 'a theme change elsewhere threw the draft away');
    await login.uncheck();
    await theme.selectOption('night');
    await page.getByRole('button', { name: 'Save Mac preferences ↗' }).click();
    await page.getByRole('button', { name: 'Switch to day appearance' }).waitFor();
    await openSection(page, 'Start fresh');
    await page.getByRole('button', { name: 'Run setup again' }).click();
    await page.getByRole('dialog').getByRole('heading', { name: 'Welcome to Tolvik.' }).waitFor();
  });

  test('settings: every section open has no serious accessibility problem in either look', async ({ page, url }) => {
    await openSettings(page, url);
    for (const title of ['Make it your day', 'Features', 'Tasks, with their history', 'On this Mac', 'Updates', 'Start fresh', 'Keyboard, not mouse']) {
      await openSection(page, title);
    }
    // The editor's groups too: the read-only Log Id sits in one.
    await page.evaluate(() => document.querySelectorAll('main details').forEach((d) => (d.open = true)));
    const problems = [];
    for (const look of ['night', 'day']) {
      if (look === 'day') {
        await page.getByRole('button', { name: 'Switch to day appearance' }).click();
        await page.getByRole('button', { name: 'Switch to night appearance' }).waitFor();
      }
      for (const v of await seriousViolations(page, page.locator('main'))) problems.push({ ...v, id: `${look}: ${v.id}` });
    }
    mkdirSync(shots, { recursive: true });
    for (const width of [1200, 760]) {
      await page.setViewportSize({ width, height: 840 });
      await page.screenshot({ path: join(shots, `settings-open-${width}.png`), fullPage: true });
    }
    expect(problems.length === 0, problems.map((v) => `${v.id} (${v.nodes}, ${v.where}) ${v.help}`).join('\n  '));
  });

  test('settings in the desktop window: the appearance hint names the setting of the system the window runs on', async ({ page, url, snapshot }) => {
    const agents = [
      ['X11; Linux x86_64', 'Auto follows your desktop’s appearance. Choose light or dark in its own appearance settings, such as Settings → Appearance on GNOME or System Settings → Colors & Themes on KDE Plasma; '],
      ['Windows NT 10.0; Win64; x64', 'Auto follows Windows appearance. Choose light or dark under Settings → Personalization → Colors in Windows; '],
    ];
    for (const [system, hint] of agents) {
      const tab = await page.context().newPage();
      await tab.addInitScript((v) => Object.defineProperty(navigator, 'userAgent', { get: () => v }), `Mozilla/5.0 (${system}) AppleWebKit/605.1.15`);
      await tab.addInitScript(installFakeHost, snapshot);
      await tab.goto(url);
      await showSettings(tab);
      await openSection(tab, 'On this PC');
      const shown = tab.getByText(hint, { exact: false });
      await shown.waitFor();
      expect((await shown.count()) === 1, `${system}: ${await shown.allInnerTexts()}`);
      await tab.close();
    }
  });

  test('settings in the desktop window: a Drive folder is proposed, consented to and confirmed before it is sent', async ({ page, url, snapshot }) => {
    await page.addInitScript(installFakeHost, snapshot);
    await page.goto(url);
    await page.getByRole('navigation', { name: 'Modules' }).getByRole('button', { name: 'Settings' }).click();
    await openSection(page, 'On this PC');
    const sent = () => page.evaluate(() => window.__calls.filter((c) => c.cmd === 'set_preferences').map((c) => c.args.preferences));
    await page.getByRole('button', { name: 'Use a Google Drive folder' }).click();
    const folder = page.getByLabel('Data folder path');
    await page.getByRole('checkbox', { name: 'This is my real shared data (explicit opt-in)', checked: true }).waitFor();
    expect((await folder.inputValue()) === '/home/tester/Google Drive/My Drive/Tolvik', 'the folder was not filled');
    const save = page.getByRole('button', { name: 'Save PC preferences ↗' });
    expect(await save.isDisabled(), 'saving without consent is possible');
    await page.getByRole('checkbox', { name: 'I understand this connects real data, shared with my other computers.' }).check();
    await save.click();
    const dialog = page.getByRole('alertdialog');
    await dialog.getByText(/^Connect this real data folder\?/).waitFor();
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect((await sent()).length === 0, 'sent although the confirmation was refused');
    await save.click();
    await dialog.getByRole('button', { name: 'Confirm' }).click();
    await status(page, 'PC preferences saved.');
    const [p] = await sent();
    expect(p.dataFolder === '/home/tester/Google Drive/My Drive/Tolvik' && p.realData === true, `sent ${JSON.stringify(p)}`);
    expect(JSON.stringify(p.features) === JSON.stringify(snapshot.preferences.features), 'the features were not the stored ones');
    await page.getByText('Connected: every computer that uses this folder shares these files.').waitFor();
    expect((await page.getByRole('button', { name: 'Use a Google Drive folder' }).count()) === 0, 'Drive button still offered');
  });
}
