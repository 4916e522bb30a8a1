import { describe, expect, it } from 'vitest';
import { defaultFeatures, defaultSpacesFile } from '../lib/records';
import type { Features, SpacesFile } from '../lib/types';
import { buildNav, defineFeature, featureRegistry, todayCards, type FeatureEntry } from './registry';

const Page = () => null;
const features = (patch: (f: Features) => void = () => {}) => {
  const f = structuredClone(defaultFeatures);
  patch(f);
  return f;
};
// The registry as it stands once the radar and insights pages exist.
const withPages: FeatureEntry[] = featureRegistry('windows').map((e) => ({
  ...e,
  ...(e.nav ? { View: Page } : {}),
  ...(e.id === 'extraCountdowns' || e.id === 'radar' ? { TodayCard: Page } : {}),
}));
const spaces: SpacesFile = {
  ...defaultSpacesFile,
  spaces: [
    {
      id: 'work',
      name: 'Work',
      color: '#112233',
      habits: { title: 'Work list', logId: 'W', startDate: '2026-01-01', endDate: '', tasks: ['a'], archivedTasks: [], dayCompleteMin: 1 },
      subtasks: {},
      countdowns: [],
    },
  ],
};

describe('buildNav', () => {
  it.each([
    ['defaults', features(), undefined, ['Today', 'Countdown', 'Habits', 'Focus', 'Sleep', 'Overview', 'radar', 'insights', 'Settings']],
    [
      'all modules off',
      features((f) => Object.assign(f, { countdown: false, habits: false, focus: false, sleep: false })),
      undefined,
      ['Today', 'Overview', 'radar', 'insights', 'Settings'],
    ],
    ['a space', features(), spaces, ['Today', 'Countdown', 'Habits', 'Focus', 'Sleep', 'Overview', 'space:work', 'radar', 'insights', 'Settings']],
    [
      'radar and insights off',
      features((f) => {
        f.radar.enabled = false;
        f.insights.enabled = false;
      }),
      undefined,
      ['Today', 'Countdown', 'Habits', 'Focus', 'Sleep', 'Overview', 'Settings'],
    ],
  ])('%s', (_name, f, s, ids) => {
    expect(buildNav(f, s, withPages).map((e) => e.id)).toEqual(ids);
  });

  it('gives a space page its name, colour and list title', () => {
    expect(buildNav(features(), spaces, withPages).find((e) => e.space)).toMatchObject({
      label: 'Work',
      symbol: '●',
      color: '#112233',
      description: 'Work list',
    });
  });

  it('lists no feature page whose view is not built', () => {
    expect(buildNav(features(), undefined, featureRegistry('windows')).map((e) => e.id)).not.toContain('radar');
  });
});

describe('registry', () => {
  it('fills requirement, module and built-in flags from the shared maps', () => {
    expect(defineFeature('awayDetection', { label: 'x', description: 'y', group: 'Focus sessions' })).toMatchObject({
      requires: 'focus',
      isModule: false,
      builtIn: false,
    });
    expect(featureRegistry('windows').map((e) => e.id)).toHaveLength(17);
  });

  it.each([
    ['no items', features(), ['radar']],
    ['one countdown', features((f) => f.extraCountdowns.items.push({ id: 'a', title: 'A', startDate: '2026-01-01', endDate: '2026-02-01' })), ['radar', 'extraCountdowns']],
    ['radar off', features((f) => (f.radar.enabled = false)), []],
  ])('Today cards with %s', (_name, f, ids) => {
    expect(todayCards(f, withPages).map((e) => e.id)).toEqual(ids);
  });
});
