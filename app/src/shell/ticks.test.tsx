// The one-second clock must not recompute what depends only on the snapshot and the day.
import { act, cleanup, render, screen } from '@testing-library/react';
import type { ComponentType } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { FakeClient } from '../test/fakes';
import { featureParts } from '../features/registry';
import { views } from '../views';
import { AppShell } from './AppShell';

vi.mock(import('../features/registry'), async (original) => {
  const mod = await original();
  return { ...mod, buildNav: vi.fn(mod.buildNav) };
});
vi.mock(import('../lib/theme'), async (original) => {
  const mod = await original();
  return { ...mod, dayAdjusted: vi.fn(mod.dayAdjusted), themeProperties: vi.fn(mod.themeProperties) };
});

// The shell's own work is measured, not the Today page's: a plain page stands in for it.
const today = views.pages.Today;
beforeEach(() => {
  views.pages.Today = () => <p>today</p>;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  views.pages.Today = today;
});

it('ten clock ticks recompute nothing', async () => {
  const { buildNav } = await import('../features/registry');
  const { dayAdjusted, themeProperties } = await import('../lib/theme');
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(new Date(2026, 2, 29, 12));
  const client = new FakeClient(new Date(2026, 2, 29, 12));
  client.state.preferences.themeMode = 'day';
  render(<AppShell client={client} />);
  await act(async () => {});
  const counts = () => [vi.mocked(buildNav), vi.mocked(dayAdjusted), vi.mocked(themeProperties)].map((f) => f.mock.calls.length);
  const before = counts();
  expect(before.every((n) => n > 0)).toBe(true);
  for (let i = 0; i < 10; i++) await act(async () => void vi.advanceTimersByTime(1000));
  expect(counts()).toEqual(before);
});

it('the clock rests while the window is hidden and catches up when it shows', async () => {
  let visibility: DocumentVisibilityState = 'visible';
  const spy = vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
  const turn = async (state: DocumentVisibilityState) => {
    visibility = state;
    await act(async () => void document.dispatchEvent(new Event('visibilitychange')));
  };
  try {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    vi.setSystemTime(new Date(2026, 2, 29, 23, 59, 58));
    render(<AppShell client={new FakeClient(new Date(2026, 2, 29, 12))} />);
    await act(async () => {});
    expect(screen.getByText(/SUN 29 MAR 2026/)).toBeTruthy();

    await turn('hidden');
    await act(async () => void vi.advanceTimersByTime(5000));
    expect(screen.getByText(/SUN 29 MAR 2026/)).toBeTruthy();

    await turn('visible');
    expect(screen.getByText(/MON 30 MAR 2026/)).toBeTruthy();
  } finally {
    spy.mockRestore();
  }
});

// Each page, the real one, counts its renders; Insights is a feature's page, the rest the shell's.
function countRenders(id: string): { renders: () => number; restore: () => void } {
  let renders = 0;
  const counted =
    <P extends object>(Real: ComponentType<P>) =>
    (props: P) => {
      renders++;
      return <Real {...props} />;
    };
  const parts = featureParts.insights!;
  if (id === 'Insights') {
    const real = parts.View!;
    parts.View = counted(real);
    return { renders: () => renders, restore: () => void (parts.View = real) };
  }
  const real = id === 'Today' ? today! : views.pages[id]!;
  views.pages[id] = counted(real);
  return { renders: () => renders, restore: () => void (views.pages[id] = real) };
}

it.each(['Today', 'Focus', 'Habits', 'Sleep', 'Settings', 'Insights'])(
  '%s, with a timer running, is drawn once a minute while the time left moves every second',
  async (id) => {
    const { renders, restore } = countRenders(id);
    try {
      vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
      const start = new Date(2026, 2, 29, 12, 0, 40, 500);
      vi.setSystemTime(start);
      const client = new FakeClient(start);
      client.state.preferences.features.insights = { enabled: true };
      client.state.focus.state = { type: 'focus', minutes: 25, start: start.getTime(), end: start.getTime() + 25 * 60000 };
      render(<AppShell client={client} />);
      await act(async () => {});
      await act(async () => void screen.getByRole('button', { name: new RegExp(id) }).click());
      const timer = () => document.querySelector('[role="timer"]')?.textContent;
      const drawn = renders();
      expect(drawn).toBeGreaterThan(0);

      const shown = [timer()];
      for (let i = 0; i < 10; i++) {
        await act(async () => void vi.advanceTimersByTime(1000));
        shown.push(timer());
      }
      expect(renders()).toBe(drawn);
      if (id === 'Today' || id === 'Focus') expect(new Set(shown).size).toBe(11);

      for (let i = 0; i < 10; i++) await act(async () => void vi.advanceTimersByTime(1000));
      expect(renders()).toBe(drawn + 1);
    } finally {
      restore();
    }
  },
);
