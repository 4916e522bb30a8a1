import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../client/DemoDataClient';
import type { Preferences, Snapshot } from '../lib/types';
import '../views';
import { FeaturesPanel } from './FeaturesPanel';

const base = () => sampleSnapshot(new Date(2026, 2, 29));

function show(snapshot: Snapshot, busy = false) {
  const save = vi.fn(async (_p: Preferences) => true);
  render(<FeaturesPanel snapshot={snapshot} busy={busy} savePreferences={save} />);
  return save;
}
const group = (name: string) => document.querySelector(`[data-group="${name}"]`) as HTMLElement;
const row = (key: string) => document.querySelector(`[data-feature="${key}"]`) as HTMLElement;

describe('FeaturesPanel on the desktop', () => {
  beforeEach(() => {
    window.tolvikHost = { invoke: vi.fn(), register: vi.fn(), unregister: vi.fn() };
  });
  afterEach(() => {
    cleanup();
    delete window.tolvikHost;
  });

  it('counts switchable rows that are on, per group', () => {
    show(base());
    expect(within(group('Deadline Radar')).getByText('1 of 1 on')).toBeTruthy();
    expect(within(group('Focus sessions')).getByText('1 of 2 on')).toBeTruthy(); // shortcuts hidden here
    expect(group('Tools').querySelector('summary')!.textContent).not.toMatch(/of \d+ on/);
    expect(row('focusShortcuts')).toBeNull();
    expect(screen.getByText('APP-LOCAL · THIS PC ONLY')).toBeTruthy();
  });

  it('sends the stored record with only enabled changed', () => {
    const s = base();
    s.preferences.features.hourlyChime.quietStart = '21:00';
    const save = show(s);
    fireEvent.click(within(row('hourlyChime')).getByRole('switch'));
    const sent = save.mock.calls[0]![0];
    expect(sent.features.hourlyChime).toEqual({ ...s.preferences.features.hourlyChime, enabled: true });
    expect({ ...sent, features: null }).toEqual({ ...s.preferences, features: null });
  });

  it('with focus off, an off extra is locked and an on one can still be switched off', () => {
    const s = base();
    s.preferences.features.focus = false;
    const save = show(s);
    const away = within(row('awayDetection')).getByRole('switch') as HTMLInputElement;
    const cycle = within(row('autoCycle')).getByRole('switch') as HTMLInputElement;
    expect(row('autoCycle').textContent).toContain('Turn on Focus first.');
    expect([away.checked, away.disabled]).toEqual([true, false]);
    expect([cycle.checked, cycle.disabled]).toEqual([false, true]);
    fireEvent.click(away);
    expect(save.mock.calls[0]![0].features.awayDetection.enabled).toBe(false);
  });

  it.each([
    ['radar on', true, 'Shows how much focus time fits before your next event. Comes with Deadline Radar.'],
    ['radar off', false, 'Shows how much focus time fits before your next event. Comes with Deadline Radar, which is off.'],
  ])('built-in row with %s', (_name, on, text) => {
    const s = base();
    s.preferences.features.radar.enabled = on;
    show(s);
    expect(row('roomBeforeEvent').querySelector('p')!.textContent).toBe(text);
    expect(within(row('roomBeforeEvent')).queryByRole('switch')).toBeNull();
  });

  it('a switched-on reminder hosts its form under Options, which drops its edits when closed; the form sends the whole preferences with its record replaced', async () => {
    const s = base();
    s.preferences.features.hourlyChime.enabled = false;
    s.preferences.features.streakSaver = { enabled: true, minutesBeforeBed: 90 };
    const save = show(s);
    expect(within(row('hourlyChime')).queryByRole('form')).toBeNull();
    const options = row('streakSaver').querySelector('details')!;
    expect([options.open, options.querySelector('summary')!.textContent]).toEqual([false, 'Options ↙']);
    const toggle = (open: boolean) => {
      options.open = open;
      fireEvent(options, new Event('toggle'));
    };
    toggle(true);
    fireEvent.change(within(row('streakSaver')).getByLabelText('Minutes before bed'), { target: { value: '30' } });
    toggle(false);
    expect(within(row('streakSaver')).queryByRole('form')).toBeNull();
    toggle(true);
    expect((within(row('streakSaver')).getByLabelText('Minutes before bed') as HTMLInputElement).value).toBe('90');
    fireEvent.change(within(row('streakSaver')).getByLabelText('Minutes before bed'), { target: { value: '45' } });
    await act(async () => void fireEvent.click(within(row('streakSaver')).getByRole('button', { name: 'Save' })));
    const sent = save.mock.calls[0]![0];
    expect(sent).toEqual({ ...s.preferences, features: { ...s.preferences.features, streakSaver: { enabled: true, minutesBeforeBed: 45 } } });
  });

  it('disables every switch while busy', () => {
    show(base(), true);
    expect(screen.getAllByRole('switch').every((s) => (s as HTMLInputElement).disabled)).toBe(true);
  });
});

describe('FeaturesPanel in a browser that is not Windows', () => {
  afterEach(cleanup);
  it('uses the mac wording and shows the shortcuts row', () => {
    show(base());
    expect(screen.getByText('APP-LOCAL · THIS MAC ONLY')).toBeTruthy();
    expect(row('focusShortcuts')).toBeTruthy();
    expect(row('radar').textContent).toContain(
      'See upcoming calendar events and due reminders in one place. Asks for Calendars & Reminders access.',
    );
    expect(screen.getByText(/your phone widgets share\.$/)).toBeTruthy();
    expect(within(row('focusShortcuts')).getByRole('button', { name: 'Test start Shortcut' })).toBeTruthy();
  });
});
