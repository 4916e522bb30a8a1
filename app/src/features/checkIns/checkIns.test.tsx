import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import { configProps } from '../../test/fakes';
import { CheckInsPanel } from './CheckInsPanel';
import { checkInsPreview } from './preview';

const at = (h: number, m = 0, day = 12) => new Date(2026, 4, day, h, m);

describe('the next check-in', () => {
  it.each([
    { name: 'evening after both', morning: '08:00', evening: '20:00', now: at(21), text: 'Next: tomorrow 8:00 am (plan your day)' },
    { name: 'before the morning', morning: '08:00', evening: '20:00', now: at(7, 59), text: 'Next: 8:00 am (plan your day)' },
    { name: 'exactly at the morning', morning: '08:00', evening: '20:00', now: at(8), text: 'Next: 8:00 pm (review your day)' },
    { name: 'morning off', morning: '', evening: '20:00', now: at(21), text: 'Next: tomorrow 8:00 pm (review your day)' },
    { name: 'evening before morning', morning: '23:30', evening: '06:15', now: at(23, 45), text: 'Next: tomorrow 6:15 am (review your day)' },
    { name: 'equal times: the morning wins', morning: '09:00', evening: '09:00', now: at(7), text: 'Next: 9:00 am (plan your day)' },
    { name: 'an unreadable time is skipped', morning: '8:00', evening: '20:00', now: at(7), text: 'Next: 8:00 pm (review your day)' },
    { name: 'both off', morning: '', evening: '', now: at(7), text: 'Next: not scheduled (both check-ins are off)' },
  ])('$name', ({ morning, evening, now, text }) => {
    expect(checkInsPreview({ morningTime: morning, eveningTime: evening }, now)).toBe(text);
  });
});

describe('the check-ins form', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(at(21));
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  const mount = (patch: (s: ReturnType<typeof sampleSnapshot>) => void = () => {}) => {
    const s = sampleSnapshot(at(21));
    s.preferences.features.checkIns = { enabled: true, morningTime: '08:00', eveningTime: '20:00' };
    patch(s);
    const { props, save } = configProps('checkIns', s);
    const view = render(<CheckInsPanel {...props} />);
    return { save, props, view };
  };
  const morningBox = () => screen.getByRole('checkbox', { name: 'Morning check-in' });
  const morningTime = () => screen.getByLabelText('Morning check-in time') as HTMLInputElement;
  const save = () => screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;

  it('unchecking empties the time and locks its field; checking again sets 08:00; the save sends both', async () => {
    const { save: sent } = mount();
    expect(screen.getByRole('form', { name: 'Check-in settings' })).toBeTruthy();
    expect(screen.getByText('Next: tomorrow 8:00 am (plan your day)')).toBeTruthy();
    expect(save().disabled).toBe(true);
    fireEvent.click(morningBox());
    expect([morningTime().value, morningTime().disabled]).toEqual(['', true]);
    expect(morningTime().getAttribute('aria-describedby')).toBeTruthy();
    expect(screen.getByText('Off')).toBeTruthy();
    expect(screen.getByText('Next: tomorrow 8:00 pm (review your day)')).toBeTruthy();
    fireEvent.click(morningBox());
    expect(morningTime().value).toBe('08:00');
    expect(save().disabled).toBe(true); // back to the stored value
    fireEvent.click(morningBox());
    await act(async () => void fireEvent.click(save()));
    expect(sent).toHaveBeenCalledWith({ enabled: true, morningTime: '', eveningTime: '20:00' });
  });

  it.each([
    ['on', true, '8:00 pm. Only sent while tasks are left.'],
    ['off', false, '8:00 pm. Needs the Habits module, which is off.'],
  ])('the evening hint with the habits module %s', (_n, habits, hint) => {
    mount((s) => (s.preferences.features.habits = habits));
    expect(screen.getByText(hint)).toBeTruthy();
    expect(screen.getByText('8:00 am. Plan your day: tasks for today and days left.')).toBeTruthy();
  });

  it('refuses an unreadable time and sends nothing; a failed save keeps the edits', async () => {
    const { save: sent, props, view } = mount((s) => (s.preferences.features.checkIns.morningTime = '8:00'));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Evening check-in' }));
    await act(async () => void fireEvent.click(save()));
    expect(screen.getByRole('alert').textContent).toBe('Check-in times need a valid time, or turn the check-in off.');
    expect(sent).not.toHaveBeenCalled();
    fireEvent.change(morningTime(), { target: { value: '07:30' } });
    expect(screen.queryByRole('alert')).toBeNull();
    sent.mockResolvedValueOnce(false);
    await act(async () => void fireEvent.click(save()));
    expect(screen.getByRole('alert').textContent).toBe('Could not save. Check the message at the top of the window and try again.');
    expect(morningTime().value).toBe('07:30');
    await act(async () => void fireEvent.click(save()));
    expect(sent).toHaveBeenLastCalledWith({ enabled: true, morningTime: '07:30', eveningTime: '' });
    // The edits are dropped once saved, so the form shows what was stored.
    view.rerender(<CheckInsPanel {...props} value={{ enabled: true, morningTime: '06:00', eveningTime: '' }} />);
    expect(morningTime().value).toBe('06:00');
    expect(save().disabled).toBe(true);
  });
});
