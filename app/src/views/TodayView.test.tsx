import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { sampleSnapshot } from '../client/DemoDataClient';
import { featureParts } from '../features/registry';
import type { Features, Snapshot } from '../lib/types';
import { TodayView } from './TodayView';

afterEach(() => {
  cleanup();
  delete featureParts.extraCountdowns;
});

const now = new Date(2026, 4, 12, 10);
const mount = (patch: (f: Features) => void) => {
  const s: Snapshot = sampleSnapshot(now);
  patch(s.preferences.features);
  render(<TodayView snapshot={s} now={now} busy={false} run={async () => true} confirm={async () => true} />);
};
const off = (f: Features) => Object.assign(f, { countdown: false, habits: false, focus: false, sleep: false });
const switchedOff = 'Every module is switched off. Turn some back on in Settings → Features; your data is kept.';

it.each([
  ['all four, in the fixed order', () => {}, ['Time', 'Focus', 'Daily Tasks', 'Community Garden Opening']],
  ['only habits: the compact checklist', (f: Features) => Object.assign(off(f), { habits: true }), ['Daily Tasks']],
  ['none', off, []],
])('Today with %s', (_n, patch, titles) => {
  mount(patch);
  expect(screen.queryAllByRole('heading', { level: 2 }).map((h) => h.lastChild?.textContent)).toEqual(titles);
  expect(screen.queryByText(switchedOff) !== null).toBe(titles.length === 0);
  expect(screen.queryByRole('group', { name: 'Habit history' })).toBeNull();
});

it('with every module off, a feature card replaces the switched-off text', () => {
  featureParts.extraCountdowns = { TodayCard: () => <p>More countdowns</p> };
  mount((f) => {
    off(f);
    f.extraCountdowns.items = [{ id: 'a', title: 'Trip', startDate: '2026-05-01', endDate: '2026-06-01' }];
  });
  expect(screen.getByText('More countdowns').closest('[data-feature]')?.getAttribute('data-feature')).toBe('extraCountdowns');
  expect(screen.queryByText(switchedOff)).toBeNull();
});
