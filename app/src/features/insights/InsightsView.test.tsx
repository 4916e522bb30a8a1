import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import { addDays, dateKey } from '../../lib/compute';
import type { Snapshot } from '../../lib/types';
import * as figures from './figures';
import { InsightsView } from './InsightsView';

vi.mock(import('./figures'), async (original) => {
  const mod = await original();
  return { ...mod, insightsFigures: vi.fn(mod.insightsFigures) };
});

afterEach(cleanup);

const now = new Date(2026, 4, 12, 12);
const view = (s: Snapshot, at = now) => (
  <InsightsView snapshot={s} now={at} busy={false} run={async () => true} confirm={async () => true} savePreferences={async () => true} />
);
const withFocus = (current: number, previous: number) => {
  const s = sampleSnapshot(now);
  s.focus = {
    state: null,
    days: {
      [dateKey(now)]: { count: 0, minutes: current },
      [dateKey(addDays(now, -7))]: { count: 0, minutes: previous },
    },
  };
  return s;
};

describe('the focus trend', () => {
  it.each([
    [0, 0, 'No focus in either week'],
    [90, 0, '▲ 1h 30m vs previous 7 days'],
    [60, 40, '▲ 20m vs previous 7 days (+50%)'],
    [30, 40, '▼ 10m vs previous 7 days (-25%)'],
    [40, 40, 'Same as the previous 7 days'],
  ])('%i against %i', (current, previous, text) => {
    render(view(withFocus(current, previous)));
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('draws the bars with the fixed geometry', () => {
    render(view(withFocus(60, 30)));
    const bars = document.querySelectorAll('svg rect');
    const geometry = [...bars].map((r) => ['x', 'y', 'width', 'height'].map((a) => r.getAttribute(a)).join(' '));
    expect(geometry).toEqual(['271 64 30 46', '273 18 26 92']);
  });
});

it('the figures follow the data and the date, not the clock tick', () => {
  const spy = vi.mocked(figures.insightsFigures);
  const s = sampleSnapshot(now);
  const { rerender } = render(view(s));
  const calls = spy.mock.calls.length;
  for (let i = 1; i <= 5; i++) rerender(view(s, new Date(now.getTime() + i * 1000)));
  expect(spy.mock.calls.length).toBe(calls);
  rerender(view(s, addDays(now, 1)));
  expect(spy.mock.calls.length).toBe(calls + 1);
  rerender(view({ ...s, dailyLog: { ...s.dailyLog } }, addDays(now, 1)));
  expect(spy.mock.calls.length).toBe(calls + 2);
});
