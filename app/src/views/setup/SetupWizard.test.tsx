import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import type { Operation, Snapshot } from '../../lib/types';
import { SetupWizard } from './SetupWizard';

afterEach(cleanup);

const now = new Date(2026, 4, 12, 12);

function mount(patch: (s: Snapshot) => void = () => {}) {
  const snapshot = sampleSnapshot(now);
  snapshot.settings.habits.tasks = ['A', 'B', 'C', 'D'];
  snapshot.settings.habits.archivedTasks = ['Old'];
  snapshot.settings.habits.focusThresholds = {};
  patch(snapshot);
  const p = {
    snapshot,
    now,
    busy: false,
    run: vi.fn(async (_op: Operation) => true),
    confirm: vi.fn(async () => true),
    savePreferences: vi.fn(async () => true),
    close: vi.fn(),
  };
  render(<SetupWizard {...p} />);
  return p;
}

const click = (name: string) => act(async () => void fireEvent.click(screen.getByRole('button', { name })));
const heading = () => screen.getByRole('heading').textContent;

describe('the setup wizard', () => {
  it('walks every step with skip and back, saving nothing, and focuses each heading', async () => {
    const p = mount();
    expect(heading()).toBe('Welcome to Tolvik.');
    await click('Get started →');
    expect(heading()).toBe('Your daily tasks');
    expect(document.activeElement).toBe(screen.getByRole('heading'));
    for (const h of ['A countdown', 'Spaces for each part of life', 'What to show', 'You are set.']) {
      await click('Skip step');
      expect(heading()).toBe(h);
    }
    expect(screen.queryByRole('button', { name: 'Skip setup' })).toBeNull();
    expect(p.run).not.toHaveBeenCalled();
    await click('Start my day ↗');
    expect(p.savePreferences).toHaveBeenCalledWith(expect.objectContaining({ setupDone: true }));
    expect(p.close).toHaveBeenCalled();
  });

  it('sends a rename, an archive and the settings in order for edited, removed and added rows', async () => {
    const p = mount();
    await click('Get started →');
    fireEvent.change(screen.getByRole('textbox', { name: 'Task 2' }), { target: { value: 'B2' } });
    await click('Remove task 3');
    await click('Remove task 3');
    await click('Add a task +');
    fireEvent.change(screen.getByRole('textbox', { name: 'Task 3' }), { target: { value: 'E' } });
    await click('Save & continue →');
    expect(p.run.mock.calls.map(([op]) => op.kind)).toEqual(['rename_task', 'archive_task', 'archive_task', 'save_settings']);
    expect(p.run.mock.calls[0]![0]).toEqual({ kind: 'rename_task', from: 'B', to: 'B2' });
    expect(p.run.mock.calls.slice(1, 3).map(([op]) => (op as { task: string }).task)).toEqual(['C', 'D']);
    expect(heading()).toBe('A countdown');
  });

  it.each([
    ['an archived name', 'Task 1', 'Old', 'One of those names belongs to an archived task. Pick another.'],
    ['a repeated name', 'Task 1', 'B', 'Each task needs a different name.'],
  ])('the task step refuses %s and sends nothing', async (_n, field, value, text) => {
    const p = mount();
    await click('Get started →');
    fireEvent.change(screen.getByRole('textbox', { name: field }), { target: { value } });
    await click('Save & continue →');
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(p.run).not.toHaveBeenCalled();
    expect(heading()).toBe('Your daily tasks');
  });

  it('the countdown step refuses an end before the start', async () => {
    const p = mount();
    await click('Get started →');
    await click('Skip step');
    fireEvent.change(screen.getByLabelText('Until'), { target: { value: '2020-01-01' } });
    await click('Save & continue →');
    expect(screen.getByRole('alert').textContent).toBe('Give the countdown a title and an end date after its start.');
    expect(p.run).not.toHaveBeenCalled();
    await click('A year');
    expect((screen.getByLabelText('Until') as HTMLInputElement).value).toBe('2027-05-12');
  });

  it('with sleep switched off the edited sleep times are not saved', async () => {
    const p = mount((s) => (s.preferences.features.sleep = true));
    await click('Get started →');
    for (let i = 0; i < 3; i++) await click('Skip step');
    fireEvent.change(screen.getByLabelText('Hours of sleep'), { target: { value: '6' } });
    fireEvent.click(screen.getByRole('switch', { name: /^Sleep/ }));
    await click('Save & continue →');
    expect(p.savePreferences).toHaveBeenCalledWith(
      expect.objectContaining({ features: expect.objectContaining({ sleep: false }) }),
    );
    expect(p.run).not.toHaveBeenCalled();
    expect(heading()).toBe('You are set.');
  });

  it('Escape closes without saving', () => {
    const p = mount();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(p.close).toHaveBeenCalled();
    expect(p.savePreferences).not.toHaveBeenCalled();
  });
});
