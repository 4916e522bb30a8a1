import { describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import type { Snapshot } from '../../lib/types';
import { buildCommands, filterCommands, scoreMatch } from './commands';

describe('scoreMatch', () => {
  it.each([
    ['at the start', 'go', 'go to settings', true, 100],
    ['at a word start', 'set', 'go to settings', true, 99.4],
    ['inside a word', 'ttin', 'go to settings', true, 59.2],
    ['far inside, the penalty stops at 40', 'z', `${'a'.repeat(60)}z`, false, 56],
    ['scattered, four skipped', 'gts', 'go to settings', true, 26],
    ['scattered but not allowed', 'gts', 'go to settings', false, -1],
    ['a single letter never scatters', 'q', 'go to settings', true, -1],
    ['scattered with a letter missing', 'gtz', 'go to settings', true, -1],
    ['scattered far apart scores at least 1', 'az', `a${'b'.repeat(80)}z`, true, 1],
  ])('%s', (_n, term, text, scattered, score) => {
    expect(scoreMatch(term, text, scattered)).toBeCloseTo(score, 6);
  });
});

describe('filterCommands', () => {
  const list = [
    { title: 'Go to Today', group: 'Navigate' as const, keywords: 'open show view page' },
    { title: 'Go to Settings', group: 'Navigate' as const, keywords: 'open show view page' },
    { title: 'Check for updates', group: 'App' as const, hint: 'Opens Settings', keywords: 'upgrade version release' },
    { title: 'Log bed now', group: 'Sleep' as const, keywords: 'bedtime going to bed night' },
  ];
  const titles = (q: string) => filterCommands(list, q).map((c) => c.title);
  it.each([
    ['every term must match', 'go set', ['Go to Settings']],
    ['the title beats the hint at half score', 'settings', ['Go to Settings', 'Check for updates']],
    ['scattered on the title only', 'gts', ['Go to Settings']],
    ['blanks keep the built order', '   ', list.map((c) => c.title)],
    ['keywords match at half score, equal scores keep order', 'page', ['Go to Today', 'Go to Settings']],
    ['no match', 'xyz', []],
  ])('%s', (_n, q, expected) => expect(titles(q)).toEqual(expected));
});

describe('buildCommands', () => {
  const now = new Date(2026, 4, 12, 12);
  const build = (patch: (s: Snapshot) => void = () => {}, extra: { busy?: boolean; dark?: boolean } = {}) => {
    const snapshot = sampleSnapshot(now);
    patch(snapshot);
    const props = {
      snapshot,
      now,
      busy: extra.busy ?? false,
      run: vi.fn(async () => true),
      confirm: vi.fn(async () => true),
      navigate: vi.fn(),
      savePreferences: vi.fn(async () => true),
    };
    return { props, list: buildCommands(props, extra.dark ?? true) };
  };

  it('lists views, focus starts, habits, sleep and the app in order', () => {
    const ids = build().list.map((c) => c.id);
    expect(ids.slice(0, 2)).toEqual(['go:Today', 'go:Countdown']);
    expect(ids.filter((i) => !i.startsWith('go:'))).toEqual([
      'focus:start:25',
      'focus:start:50',
      'habit:Read a chapter',
      'habit:Sketch a scene',
      'habit:Take a walk',
      'habit:Water the plants',
      'sleep:wake',
      'sleep:bed',
      'theme:toggle',
      'app:updates',
    ]);
  });

  it.each([
    ['focus', { type: 'focus' as const }, 'Counts whole minutes'],
    ['break', { type: 'break' as const }, 'Break'],
  ])('a running %s timer replaces the starts with a stop', (_n, t, hint) => {
    const { list } = build((s) => void (s.focus.state = { ...t, minutes: 5, start: 0, end: 300000 }));
    const focus = list.filter((c) => c.group === 'Focus');
    expect(focus.map((c) => [c.title, c.hint])).toEqual([['Stop timer', hint]]);
  });

  it.each([
    ['night', true, 'day'],
    ['day', true, 'night'],
    ['auto', true, 'day'],
    ['auto', false, 'night'],
  ] as const)('theme %s with a dark system %s switches to %s', (mode, dark, target) => {
    const { list } = build((s) => void (s.preferences.themeMode = mode), { dark });
    expect(list.find((c) => c.id === 'theme:toggle')!.title).toBe(`Switch to ${target} appearance`);
  });

  it('while busy only the navigation and the update check stay enabled', () => {
    const enabled = build(() => {}, { busy: true })
      .list.filter((c) => !c.disabled)
      .map((c) => c.id);
    expect(enabled.every((id) => id.startsWith('go:') || id === 'app:updates')).toBe(true);
  });

  it('a habit toggles to the opposite of today', async () => {
    const { list, props } = build();
    await list.find((c) => c.id === 'habit:Read a chapter')!.run();
    await list.find((c) => c.id === 'habit:Take a walk')!.run();
    expect(props.run.mock.calls).toEqual([
      [{ kind: 'set_task', date: '2026-05-12', task: 'Read a chapter', done: false }],
      [{ kind: 'set_task', date: '2026-05-12', task: 'Take a walk', done: true }],
    ]);
  });
});
