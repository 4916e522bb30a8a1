// The setup wizard in the demo: every step, its refusals, and an accessibility check of each step.
import { seriousViolations } from './helpers.mjs';
import { fixedTime } from './views.mjs';

export function registerWizardTests(test, { expect, installFakeHost }) {
  test('wizard: from blank demo data through every step to a saved first day', async ({ page, url }) => {
    await page.clock.install({ time: fixedTime });
    page.on('dialog', (d) => void d.accept());
    await page.goto(url);
    await page.getByRole('button', { name: 'Remove demo data' }).click();
    const wizard = page.getByRole('dialog');
    const heading = (text) => wizard.getByRole('heading', { name: text }).waitFor();
    const next = () => wizard.getByRole('button', { name: 'Save & continue →' }).click();
    const alert = (text) => wizard.getByRole('alert').filter({ hasText: text }).waitFor();
    const problems = [];
    const axe = async (step) => {
      for (const v of await seriousViolations(page, page.locator('[role="dialog"]'))) problems.push(`${step}: ${v.id} ${v.help}`);
    };

    await heading('Welcome to Tolvik.');
    await axe('Welcome');
    await wizard.getByRole('button', { name: 'Get started →' }).click();

    await heading('Your daily tasks');
    await axe('Tasks');
    await next();
    await alert('Add at least one task.');
    await wizard.getByRole('textbox', { name: 'Task 1', exact: true }).fill('Read');
    await wizard.getByRole('textbox', { name: 'Task 2', exact: true }).fill('Read');
    await next();
    await alert('Each task needs a different name.');
    await wizard.getByRole('textbox', { name: 'Task 2', exact: true }).fill('Run');
    await wizard.getByRole('textbox', { name: 'Task 3', exact: true }).fill('Plan');
    await next();

    await heading('A countdown');
    await axe('Countdown');
    await wizard.getByLabel('What are you counting down to?').fill('Trip');
    await wizard.getByLabel('Until').fill('2020-01-01');
    await next();
    await alert('Give the countdown a title and an end date after its start.');
    await wizard.getByRole('button', { name: 'A year' }).click();
    expect((await wizard.getByLabel('Until').inputValue()) === '2027-03-10', 'A year did not end a year on');
    await next();

    await heading('Spaces for each part of life');
    await axe('Spaces');
    await wizard.getByRole('button', { name: '+ Work' }).click();
    await wizard.getByRole('button', { name: '✓ Work', pressed: true }).waitFor();
    await next();

    await heading('What to show');
    await axe('Modules');
    await next();

    await heading('You are set.');
    await axe('Done');
    await wizard.getByRole('button', { name: 'Start my day ↗' }).click();
    await wizard.waitFor({ state: 'detached' });
    for (const t of ['Read', 'Run', 'Plan']) await page.getByRole('checkbox', { name: new RegExp(`^${t}`) }).waitFor();
    await page.getByRole('navigation', { name: 'Modules' }).getByRole('button', { name: 'Work' }).waitFor();
    expect(problems.length === 0, problems.join('\n  '));
  });

  // Inside the desktop window the wizard opens by itself until setup is done; its confirmation is
  // the shell's own dialog there.
  const openInWindow = async (page, url, snapshot) => {
    snapshot.preferences.setupDone = false;
    await page.addInitScript(installFakeHost, snapshot);
    await page.goto(url);
    const wizard = page.getByRole('dialog');
    await wizard.getByRole('heading', { name: 'Welcome to Tolvik.' }).waitFor();
    return wizard;
  };
  const focusInWizard = (page) => page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'));

  test('wizard: Tab and Shift+Tab stay inside it and the page behind takes no focus or click', async ({ page, url, snapshot }) => {
    const wizard = await openInWindow(page, url, snapshot);
    await wizard.getByRole('button', { name: 'Get started →' }).click();
    await wizard.getByRole('heading', { name: 'Your daily tasks' }).waitFor();
    const outside = [];
    for (const key of [...Array(30).fill('Tab'), ...Array(30).fill('Shift+Tab')]) {
      await page.keyboard.press(key);
      if (!(await focusInWizard(page))) outside.push(`${key} to ${await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 60))}`);
    }
    expect(outside.length === 0, `focus left the wizard ${outside.length} times: ${outside.slice(0, 3).join('; ')}`);
    const behind = await page.evaluate(() => ['.skip-link', '.sidebar', '#main'].filter((s) => !document.querySelector(s).closest('[inert]')));
    expect(behind.length === 0, `not inert behind the wizard: ${behind.join(', ')}`);
    await page.keyboard.press('Escape');
    await wizard.waitFor({ state: 'detached' });
    const after = await page.evaluate(() => document.querySelectorAll('[inert]').length);
    expect(after === 0, `${after} elements stay inert after the wizard closed`);
    await page.getByRole('navigation', { name: 'Modules' }).getByRole('button', { name: 'Focus' }).click();
    await page.locator('h1').filter({ hasText: 'Focus' }).waitFor();
  });

  test('wizard: Escape on its confirmation closes only the confirmation', async ({ page, url, snapshot }) => {
    const wizard = await openInWindow(page, url, snapshot);
    await wizard.getByRole('button', { name: 'Get started →' }).click();
    await wizard.getByRole('button', { name: '← Back' }).click();
    await wizard.getByRole('button', { name: 'Remove sample data…' }).click();
    const confirm = page.getByRole('alertdialog');
    await confirm.waitFor();
    await page.keyboard.press('Escape');
    await confirm.waitFor({ state: 'detached' });
    await wizard.getByRole('heading', { name: 'Welcome to Tolvik.' }).waitFor();
    const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'mutate' || c.cmd === 'set_preferences').map((c) => c.cmd));
    expect(sent.length === 0, `requests sent: ${sent.join(', ')}`);
  });
}
