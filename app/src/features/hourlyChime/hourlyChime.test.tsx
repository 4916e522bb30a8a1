import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import { configProps, fakeHost } from '../../test/fakes';
import { HourlyChimePanel } from './HourlyChimePanel';
import { chimePreview } from './preview';

describe('the next chime', () => {
  it.each([
    { name: 'quiet overnight, evening', quiet: ['22:00', '08:00'], now: new Date(2026, 4, 12, 21, 10), text: 'Next: tomorrow 8:00 am' },
    { name: 'quiet overnight, just before it ends', quiet: ['22:00', '08:00'], now: new Date(2026, 4, 12, 7, 50), text: 'Next: 8:00 am' },
    { name: 'the quiet end is not quiet', quiet: ['13:00', '15:00'], now: new Date(2026, 4, 12, 12, 30), text: 'Next: 3:00 pm' },
    { name: 'the quiet start is quiet', quiet: ['13:00', '15:00'], now: new Date(2026, 4, 12, 11, 59), text: 'Next: 12:00 pm' },
    { name: 'equal times are no quiet hours', quiet: ['22:00', '22:00'], now: new Date(2026, 4, 12, 21, 10), text: 'Next: 10:00 pm' },
    { name: 'an unreadable time is no quiet hours', quiet: ['', '08:00'], now: new Date(2026, 4, 12, 2, 0, 30), text: 'Next: 3:00 am' },
    { name: 'on the hour itself, the next hour', quiet: ['22:00', '08:00'], now: new Date(2026, 4, 12, 10), text: 'Next: 11:00 am' },
    { name: 'across the spring-forward gap', quiet: ['12:00', '12:00'], now: new Date(2026, 2, 29, 1, 10), text: 'Next: 3:00 am' },
    { name: 'every hour quiet', quiet: ['00:00', '23:59'], now: new Date(2026, 4, 12, 12), text: 'Next: not scheduled' },
  ])('$name', ({ quiet, now, text }) => {
    expect(chimePreview(quiet[0]!, quiet[1]!, now)).toBe(text);
  });
});

describe('the hourly chime form', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 4, 12, 21, 10));
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    delete window.tolvikHost;
  });

  const mount = () => {
    const s = sampleSnapshot(new Date());
    s.preferences.features.hourlyChime = { enabled: true, quietStart: '22:00', quietEnd: '08:00', sound: true };
    const { props, save } = configProps('hourlyChime', s);
    render(<HourlyChimePanel {...props} />);
    return save;
  };
  const saveButton = () => screen.getByRole('button', { name: 'Save' });

  it('refuses a missing quiet time and sends nothing; the sound box saves with the rest as stored', async () => {
    const save = mount();
    expect(screen.getByRole('form', { name: 'Hourly chime settings' })).toBeTruthy();
    expect(screen.getByText('Next: tomorrow 8:00 am')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Quiet until'), { target: { value: '' } });
    await act(async () => void fireEvent.click(saveButton()));
    expect(screen.getByRole('alert').textContent).toBe('Quiet hours need a start and an end time.');
    expect(save).not.toHaveBeenCalled();
    fireEvent.change(screen.getByLabelText('Quiet until'), { target: { value: '08:00' } });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Play a sound' }));
    await act(async () => void fireEvent.click(saveButton()));
    expect(save).toHaveBeenCalledWith({ enabled: true, quietStart: '22:00', quietEnd: '08:00', sound: false });
    expect(screen.getByLabelText('Quiet from').getAttribute('aria-describedby')).toBe(
      screen.getByText('No chime from this time…').id,
    );
  });

  it.each([
    ['inside the desktop window', true, 'Windows'],
    ['in another browser', false, 'macOS'],
  ])('the sound note %s names %s', (_n, desktop, system) => {
    if (desktop) window.tolvikHost = fakeHost();
    mount();
    expect(
      screen.getByText(
        `Off sends the notification without asking for a sound. ${system} decides the rest, so a chime can still be audible if Tolvik’s notification settings allow it.`,
      ),
    ).toBeTruthy();
  });
});
