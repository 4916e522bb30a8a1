import { describe, expect, it } from 'vitest';
import { defaultSettings } from '../../lib/records';
import type { Settings } from '../../lib/types';
import { checkDraft, groupFields, hasUnsavedSettings, keyLabel, numberFrom, settingsText, withMember, withThreshold } from './editor';

const settings = (patch: (s: Settings) => void = () => {}): Settings => {
  const s = structuredClone(defaultSettings);
  patch(s);
  return s;
};

describe('keyLabel', () => {
  it.each([
    ['startDate', 'Start Date'],
    ['dayCompleteMin', 'Day Complete Min'],
    ['logId', 'Log Id'],
    ['countdown', 'Countdown'],
  ])('%s', (key, label) => expect(keyLabel(key)).toBe(label));
});

describe('the editor fields', () => {
  it('follow the record order, leave out the managed lists and type each field by its value', () => {
    const habits = groupFields(defaultSettings, 'habits');
    expect(habits.map((f) => f.key)).toEqual(['startDate', 'endDate', 'title', 'logId', 'dayCompleteMin']);
    const kinds = Object.fromEntries(
      (['focus', 'sleep', 'appearance'] as const).flatMap((g) => groupFields(defaultSettings, g)).map((f) => [f.key, f.kind]),
    );
    expect(kinds).toMatchObject({
      focusOptions: 'list',
      alerts: 'checkbox',
      targetWake: 'time',
      targetBed: 'time',
      awakeHours: 'number',
      background: 'text',
      rows: 'number',
    });
    expect(habits.find((f) => f.key === 'endDate')!.kind).toBe('date');
    expect(habits.filter((f) => f.readOnly).map((f) => f.key)).toEqual(['logId']);
  });
});

describe('checkDraft', () => {
  const cases: [string, Settings, Record<string, string>, string][] = [
    ['a blank piece in a list', settings(), { focusOptions: '25, , 50' }, 'Focus Options: enter comma-separated whole minutes.'],
    ['a blank list', settings(), { breakOptions: '  ' }, 'Break Options: enter comma-separated whole minutes.'],
    ['a fraction in a list', settings(), { focusOptions: '25, 50.5' }, 'focus.focusOptions.1: Expected a whole number'],
    [
      'a completion minimum above the task count',
      settings((s) => (s.habits.dayCompleteMin = 9)),
      {},
      'Settings: Completion minimum exceeds task count',
    ],
    [
      'two emptied number fields',
      withMember(withMember(settings(), 'appearance', 'minDoneOpacity', numberFrom('')), 'focus', 'blockMinutes', numberFrom(' ')),
      {},
      'focus.blockMinutes: Enter a number · appearance.minDoneOpacity: Enter a number',
    ],
    [
      'every failure of the record, joined',
      settings((s) => {
        s.appearance.gap = 11;
        s.countdown.title = ' ';
      }),
      {},
      'countdown.title: Must not be empty · appearance.gap: Must be at most 10',
    ],
  ];
  it.each(cases)('refuses %s', (_name, draft, lists, message) => {
    expect(checkDraft(draft, lists)).toEqual({ ok: false, message });
  });

  it('turns list texts into numbers and answers the cleaned record, leaving the draft alone', () => {
    const draft = withThreshold(settings((s) => (s.countdown.title = '  Trip ')), 'Take a walk', '30');
    const r = checkDraft(draft, { focusOptions: ' 20,45 ', longBreakOptions: '15' });
    expect(r.ok && r.settings.focus.focusOptions).toEqual([20, 45]);
    expect(r.ok && r.settings.focus.longBreakOptions).toEqual([15]);
    expect(r.ok && r.settings.countdown.title).toBe('Trip');
    expect(r.ok && r.settings.habits.focusThresholds).toEqual({ 'Take a walk': 30 });
    expect(draft.countdown.title).toBe('  Trip ');
  });

  it('an emptied threshold removes the entry instead of refusing', () => {
    const draft = withThreshold(withThreshold(settings(), 'Read a chapter', '20'), 'Read a chapter', '');
    expect(draft.habits.focusThresholds).toEqual({});
    expect(checkDraft(draft, {}).ok).toBe(true);
  });

  it.each(['__proto__', 'constructor'])('a threshold for a task named “%s” is an entry of its own', (task) => {
    const draft = withThreshold(settings(), task, '20');
    expect(Object.entries(draft.habits.focusThresholds)).toEqual([[task, 20]]);
    expect(Object.entries(withThreshold(draft, task, '').habits.focusThresholds)).toEqual([]);
  });
});

describe('unsaved changes in Settings', () => {
  const base = settingsText(defaultSettings);
  it.each([
    ['nothing touched', false, defaultSettings, {}, false],
    ['a dirty preferences draft', true, defaultSettings, {}, true],
    ['an edited settings draft', false, withMember(defaultSettings, 'focus', 'alerts', false), {}, true],
    ['an emptied number field', false, withMember(defaultSettings, 'sleep', 'sleepHours', Number.NaN), {}, true],
    ['a pending list text', false, defaultSettings, { focusOptions: '25, 50' }, true],
  ])('%s', (_name, preferencesDirty, draft, lists, unsaved) => {
    expect(hasUnsavedSettings({ preferencesDirty, draft, base, lists })).toBe(unsaved);
  });

  it('member order alone is no change', () => {
    const reordered = { ...defaultSettings, focus: { ...defaultSettings.focus } };
    const { title, ...rest } = reordered.focus;
    reordered.focus = { ...rest, title } as Settings['focus'];
    expect(settingsText(reordered)).toBe(base);
  });
});
