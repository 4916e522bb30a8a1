import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../client/DemoDataClient';
import type { Operation, Snapshot } from '../lib/types';
import { FocusView } from './FocusView';

afterEach(cleanup);

// The sample logs a wake at 08:30 today, so bed is at 00:30 after sixteen hours awake.
const day = (h: number, m = 0) => new Date(2026, 4, 12, h, m);

function mount(now: Date, patch: (s: Snapshot) => void = () => {}) {
  const snapshot = sampleSnapshot(day(12));
  patch(snapshot);
  const run = vi.fn(async (_op: Operation) => true);
  const confirm = vi.fn(async () => true);
  render(<FocusView snapshot={snapshot} now={now} busy={false} run={run} confirm={confirm} />);
  return { run, confirm };
}

const click = (name: string) => act(async () => void fireEvent.click(screen.getByRole('button', { name })));

describe('the no-phone question', () => {
  it.each([
    ['45 minutes before bed, a focus preset asks', day(23, 45), '25 min ↗', true, () => {}],
    ['45 minutes before bed, a break does not', day(23, 45), '5 min', false, () => {}],
    ['with the sleep module off nothing is asked', day(23, 45), '25 min ↗', false, (s: Snapshot) => void (s.preferences.features.sleep = false)],
    ['hours before bed nothing is asked', day(20), '25 min ↗', false, () => {}],
    ['past bedtime nothing is asked', new Date(2026, 4, 13, 0, 50), '25 min ↗', false, () => {}],
  ])('%s', async (_name, now, button, asks, patch) => {
    const { run, confirm } = mount(now, patch);
    await click(button);
    expect(confirm).toHaveBeenCalledTimes(asks ? 1 : 0);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('a refusal sends nothing', async () => {
    const { run, confirm } = mount(day(23, 45));
    confirm.mockResolvedValue(false);
    await click('25 min ↗');
    expect(run).not.toHaveBeenCalled();
  });

  it('past bedtime the room line counts no blocks', () => {
    mount(new Date(2026, 4, 13, 0, 50));
    expect(screen.getByText('Room for ~0 blocks before bed ↗')).toBeTruthy();
  });
});

describe('the custom length', () => {
  it.each([
    ['0', null],
    ['241', null],
    ['2.5', null],
    ['', null],
    ['240', 240],
    ['1', 1],
  ])('%s', async (typed, minutes) => {
    const { run } = mount(day(12));
    fireEvent.change(screen.getByLabelText('Custom focus minutes'), { target: { value: typed } });
    await click('Start →');
    if (minutes === null) expect(run).not.toHaveBeenCalled();
    else expect(run).toHaveBeenCalledWith({ kind: 'start_timer', timerType: 'focus', minutes });
  });
});

it('a linked task goes with a focus timer only', async () => {
  const { run } = mount(day(12));
  fireEvent.change(screen.getByLabelText('Link a task'), { target: { value: 'Take a walk' } });
  await click('50 min ↗');
  await click('10 min');
  expect(run.mock.calls.map((c) => c[0])).toEqual([
    { kind: 'start_timer', timerType: 'focus', minutes: 50, task: 'Take a walk' },
    { kind: 'start_timer', timerType: 'break', minutes: 10 },
  ]);
});
