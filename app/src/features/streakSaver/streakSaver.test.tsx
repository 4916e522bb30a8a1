import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import { dateKey } from '../../lib/compute';
import type { Snapshot } from '../../lib/types';
import { configProps } from '../../test/fakes';
import { streakPreview } from './preview';
import { StreakSaverPanel } from './StreakSaverPanel';

const at = (h: number, m = 0) => new Date(2026, 4, 12, h, m);

// Woke at 07:00 and stays up 16 hours: bed at 23:00.
function snapshot(wake: number = 7 * 60): Snapshot {
  const s = sampleSnapshot(at(12));
  s.settings.sleep.awakeHours = 16;
  s.sleep = { wakes: { [dateKey(at(12))]: wake }, beds: {}, plan: null };
  return s;
}

describe('the streak saver preview', () => {
  it.each([
    { name: 'tonight', habits: true, minutes: 90, now: at(20), text: 'Next: 9:30 pm if today’s tasks are unfinished' },
    { name: 'at bedtime itself', habits: true, minutes: 0, now: at(20), text: 'Next: 11:00 pm if today’s tasks are unfinished' },
    { name: 'bed 30 minutes away, 90 before', habits: true, minutes: 90, now: at(22, 30), text: 'Next: not scheduled tonight' },
    { name: 'the reminder moment is now', habits: true, minutes: 60, now: at(22), text: 'Next: not scheduled tonight' },
    { name: 'too many minutes', habits: true, minutes: 721, now: at(20), text: 'Next: not scheduled tonight' },
    { name: 'an emptied field', habits: true, minutes: Number.NaN, now: at(20), text: 'Next: not scheduled tonight' },
    { name: 'habits off', habits: false, minutes: 90, now: at(20), text: 'Next: not scheduled (turn on the Habits module)' },
  ])('$name', ({ habits, minutes, now, text }) => {
    expect(streakPreview(habits, minutes, snapshot(), now)).toBe(text);
  });

  it('sleep data the day state cannot read schedules nothing', () => {
    expect(streakPreview(true, 90, snapshot(Number.NaN), at(20))).toBe('Next: not scheduled tonight');
  });
});

describe('the streak saver form', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(at(20));
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('refuses a number out of range, ignores the stored value typed again, and saves a good one', async () => {
    const s = snapshot();
    s.preferences.features.streakSaver = { enabled: true, minutesBeforeBed: 90 };
    const { props, save } = configProps('streakSaver', s);
    render(<StreakSaverPanel {...props} />);
    const field = screen.getByLabelText('Minutes before bed') as HTMLInputElement;
    const button = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect(screen.getByRole('form', { name: 'Streak saver settings' })).toBeTruthy();
    expect(screen.getByText('Next: 9:30 pm if today’s tasks are unfinished')).toBeTruthy();
    fireEvent.change(field, { target: { value: '721' } });
    expect(screen.getByText('Next: not scheduled tonight')).toBeTruthy();
    await act(async () => void fireEvent.click(button));
    expect(screen.getByRole('alert').textContent).toBe('Minutes before bed must be a whole number from 0 to 720.');
    expect(save).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: '90' } });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(button.disabled).toBe(true);
    fireEvent.change(field, { target: { value: '0' } });
    await act(async () => void fireEvent.click(button));
    expect(save).toHaveBeenCalledWith({ enabled: true, minutesBeforeBed: 0 });
  });
});
