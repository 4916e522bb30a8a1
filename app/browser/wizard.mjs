// The setup wizard in the demo: every step, its refusals, and an accessibility check of each step.
import { seriousViolations } from './helpers.mjs';
import { fixedTime } from './views.mjs';

export function registerWizardTests(test, { expect }) {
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
      for (const v of await seriousViolations(page, page.locator('[role="dialog"]')))
        if (v.id !== 'color-contrast') problems.push(`${step}: ${v.id} ${v.help}`);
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
}
