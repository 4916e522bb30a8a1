// A page left open while the day turns (a tray program stays open overnight): what shows today
// moves on with the date, a day the user chose stays chosen.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createSpace } from '../lib/spaces';
import { AppShell } from '../shell/AppShell';
import { FakeClient } from '../test/fakes';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const minute = 60_000;

// Opened at `open` (Berlin time, as the page's tests run), then left for `minutes`.
const nights: [string, Date, number, string][] = [
  ['at midnight', new Date(2026, 9, 20, 23, 58), 3, '2026-10-21'],
  // 23:58 to 03:30 once summer time has ended: four and a half hours with the repeated one.
  ['through midnight and the end of summer time', new Date(2026, 9, 24, 23, 58), 4 * 60 + 32, '2026-10-25'],
  ['through midnight and the start of summer time', new Date(2026, 2, 28, 23, 58), 3 * 60 + 2, '2026-03-29'],
];

async function openAt(open: Date, page: string) {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(open);
  const client = new FakeClient(open);
  client.state.spaces.spaces.push(createSpace(client.state.spaces, 'Work', '2026-01-01'));
  render(<AppShell client={client} />);
  await act(async () => {});
  const nav = screen.getByRole('navigation', { name: 'Modules' });
  await act(async () => void fireEvent.click(within(nav).getByRole('button', { name: new RegExp(page) })));
  return client;
}

const pass = (minutes: number) => act(async () => void vi.advanceTimersByTime(minutes * minute));
// A whole day later at once, then one tick of the clock.
const nextDay = async () => {
  vi.setSystemTime(Date.now() + 24 * 60 * minute);
  await pass(1 / 60);
};
const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const choose = (name: string, day: string) => act(async () => void fireEvent.change(field(name), { target: { value: day } }));

describe.each(nights)('a page left open %s', (_when, open, minutes, next) => {
  it.each([
    ['Habits', 'Take a walk', {}],
    ['Work', 'First task', { space: 'work' }],
  ])('%s ticks its tasks on the new day', async (page, task, where) => {
    const client = await openAt(open, page);
    await pass(minutes);
    expect(field('Edit habit day').value).toBe(next);
    expect(field('Edit habit day').max).toBe(next);
    await act(async () => void fireEvent.click(screen.getByRole('checkbox', { name: new RegExp(task) })));
    expect(client.mutateCalls).toHaveBeenLastCalledWith({ kind: 'set_task', date: next, task, done: true, ...where });
  });

  it('Habits keeps a day the user chose, and follows the date again once today is chosen', async () => {
    const client = await openAt(open, 'Habits');
    await choose('Edit habit day', '2026-01-05');
    await pass(minutes);
    expect(field('Edit habit day').value).toBe('2026-01-05');
    await act(async () => void fireEvent.click(screen.getByRole('checkbox', { name: /Take a walk/ })));
    expect(client.mutateCalls).toHaveBeenLastCalledWith({ kind: 'set_task', date: '2026-01-05', task: 'Take a walk', done: true });

    await choose('Edit habit day', next);
    await nextDay();
    expect(field('Edit habit day').value > next).toBe(true);
  });

  it('Sleep logs a time on the new day until the user chooses another', async () => {
    const client = await openAt(open, 'Sleep');
    await pass(minutes);
    expect(field('Date').value).toBe(next);
    expect(field('Date').max).toBe(next);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Log wake' })));
    const [y, m, d] = next.split('-').map(Number) as [number, number, number];
    expect(client.mutateCalls).toHaveBeenLastCalledWith({ kind: 'log_sleep', entry: 'wake', timestamp: new Date(y, m - 1, d, 8).getTime() });

    await choose('Date', '2026-01-05');
    await nextDay();
    expect(field('Date').value).toBe('2026-01-05');
  });
});
