import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import { configProps } from '../../test/fakes';
import { MovementNudgesPanel } from './MovementNudgesPanel';
import { nudgePreview } from './preview';

const at = (h: number, m = 0) => new Date(2026, 4, 12, h, m);

describe('the next movement nudge', () => {
  it.each([
    { name: 'inside the active hours', every: 60, active: ['09:00', '17:00'], now: at(10, 30), text: 'Next: 11:00 am' },
    { name: 'counted from the start', every: 45, active: ['09:00', '17:00'], now: at(9, 10), text: 'Next: 9:45 am' },
    { name: 'the end itself is not a nudge', every: 60, active: ['09:00', '17:00'], now: at(16, 30), text: 'Next: tomorrow 9:00 am' },
    { name: 'active hours past midnight', every: 60, active: ['22:00', '02:00'], now: at(1, 30), text: 'Next: 10:00 pm' },
    { name: 'past midnight, from yesterday', every: 60, active: ['22:00', '02:00'], now: at(0, 30), text: 'Next: 1:00 am' },
    { name: 'equal times leave no window', every: 60, active: ['09:00', '09:00'], now: at(8), text: 'Next: not scheduled' },
    { name: 'too short an interval', every: 5, active: ['09:00', '17:00'], now: at(10), text: 'Next: not scheduled' },
    { name: 'an emptied interval', every: Number.NaN, active: ['09:00', '17:00'], now: at(10), text: 'Next: not scheduled' },
    { name: 'an unreadable time', every: 60, active: ['', '17:00'], now: at(10), text: 'Next: not scheduled' },
  ])('$name', ({ every, active, now, text }) => {
    expect(nudgePreview({ intervalMinutes: every, activeStart: active[0]!, activeEnd: active[1]! }, now)).toBe(text);
  });
});

describe('the movement nudges form', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(at(10, 30));
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  const mount = () => {
    const s = sampleSnapshot(new Date());
    s.preferences.features.movementNudges = { enabled: true, intervalMinutes: 60, activeStart: '09:00', activeEnd: '17:00' };
    const { props, save } = configProps('movementNudges', s);
    render(<MovementNudgesPanel {...props} />);
    return save;
  };
  const interval = () => screen.getByLabelText('Every (minutes)') as HTMLInputElement;
  const submit = () => act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Save' })));

  it.each([
    { name: 'too short', value: '5', text: 'Interval must be a whole number from 10 to 240.' },
    { name: 'emptied', value: '', text: 'Interval must be a whole number from 10 to 240.' },
    { name: 'a fraction', value: '12.5', text: 'Interval must be a whole number from 10 to 240.' },
  ])('an interval $name is refused with the field named and nothing sent', async ({ value, text }) => {
    const save = mount();
    fireEvent.change(interval(), { target: { value } });
    expect(screen.getByText('Next: not scheduled')).toBeTruthy();
    await submit();
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(save).not.toHaveBeenCalled();
  });

  it('checks the active hours before the interval, then saves the record', async () => {
    const save = mount();
    expect(screen.getByRole('form', { name: 'Movement nudge settings' })).toBeTruthy();
    fireEvent.change(interval(), { target: { value: '5' } });
    fireEvent.change(screen.getByLabelText('Active from'), { target: { value: '' } });
    await submit();
    expect(screen.getByRole('alert').textContent).toBe('Active hours need a start and an end time.');
    fireEvent.change(screen.getByLabelText('Active from'), { target: { value: '08:00' } });
    fireEvent.change(interval(), { target: { value: '90' } });
    expect(screen.getByText('Next: 11:00 am')).toBeTruthy();
    await submit();
    expect(save).toHaveBeenCalledWith({ enabled: true, intervalMinutes: 90, activeStart: '08:00', activeEnd: '17:00' });
  });
});
