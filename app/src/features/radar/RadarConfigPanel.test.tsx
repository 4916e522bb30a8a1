import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultFeatures } from '../../lib/records';
import type { RadarConfig } from '../../lib/types';
import { fakeHost } from '../../test/fakes';
import { parseKeywords, RadarConfigPanel } from './RadarConfigPanel';
import { googleStatus, TestRadarClient } from './testClient';

afterEach(() => {
  cleanup();
  delete window.tolvikHost;
});

const lists = {
  events: [
    { title: 'Home', account: 'Google · me@example.org' },
    { title: 'Work', account: 'Google · me@example.org' },
    { title: 'Home', account: 'Other' },
    { title: 'Team', account: '' },
  ],
  reminders: [{ title: 'My Tasks', account: 'Google · me@example.org' }],
};

async function mount(patch: Partial<RadarConfig> = {}, client = new TestRadarClient(), busy = false) {
  client.lists = lists;
  const value = { ...defaultFeatures.radar, ...patch };
  const save = vi.fn(async (_v: RadarConfig) => true);
  const view = render(<RadarConfigPanel value={value} save={save} busy={busy} client={client} />);
  await act(async () => {});
  return { save, value, client, view };
}

const leave = async (label: string, text: string) => {
  const field = screen.getByLabelText(label) as HTMLInputElement;
  fireEvent.change(field, { target: { value: text } });
  await act(async () => void fireEvent.blur(field));
  return field;
};
const picker = (legend: string) => screen.getByRole('group', { name: legend });
const boxes = (legend: string) => within(picker(legend)).queryAllByRole('checkbox') as HTMLInputElement[];

describe('the radar options', () => {
  it.each([
    ['0 restores', 'Look ahead (days)', '0', null],
    ['400 restores', 'Look ahead (days)', '400', null],
    ['empty restores', 'Look ahead (days)', '  ', null],
    ['a fraction restores', 'Look ahead (days)', '2.5', null],
    ['the same value sends nothing', 'Look ahead (days)', '60', null],
    ['365 saves', 'Look ahead (days)', '365', { daysAhead: 365 }],
    ['0 days back saves', 'Show overdue reminders back (days)', '0', { overdueDaysBack: 0 }],
    ['91 days back restores', 'Show overdue reminders back (days)', '91', null],
  ])('numbers: %s', async (_name, label, text, saved) => {
    const { save, value } = await mount();
    const field = await leave(label, text);
    if (saved) expect(save).toHaveBeenCalledWith({ ...value, ...saved });
    else expect(save).not.toHaveBeenCalled();
    expect(field.value).toBe(String(value[label.startsWith('Look') ? 'daysAhead' : 'overdueDaysBack']));
  });

  it.each([
    ['exact repeats go, other cases stay', 'Exam, exam, due ,  due', ['Exam', 'exam', 'due']],
    ['empty parts go', ' , ,deadline,,', ['deadline']],
    ['nothing', '   ', []],
    ['at most a hundred', Array.from({ length: 120 }, (_, i) => `k${i}`).join(','), Array.from({ length: 100 }, (_, i) => `k${i}`)],
  ])('keywords: %s', (_name, text, list) => {
    expect(parseKeywords(text)).toEqual(list);
  });

  it('keywords save when the list differs, else show the stored ones again', async () => {
    const { save, value } = await mount({ keywords: ['exam', 'due'] });
    const field = await leave('Only events whose title contains', ' exam ,due, exam');
    expect(save).not.toHaveBeenCalled();
    expect(field.value).toBe('exam, due');
    await leave('Only events whose title contains', 'exam, Exam');
    expect(save).toHaveBeenCalledWith({ ...value, keywords: ['exam', 'Exam'] });
    expect(field.placeholder).toBe('exam, deadline, due');
  });

  it('the alert time saves only a clock time, and rests while alerts are off', async () => {
    const { save, value, view } = await mount();
    await leave('Due alert time', '');
    expect(save).not.toHaveBeenCalled();
    await leave('Due alert time', '07:30');
    expect(save).toHaveBeenCalledWith({ ...value, alertTime: '07:30' });
    fireEvent.click(screen.getByLabelText('Notify me about what is due tomorrow, at'));
    expect(save).toHaveBeenLastCalledWith({ ...value, dueAlerts: false });
    view.rerender(<RadarConfigPanel value={{ ...value, dueAlerts: false }} save={save} busy={false} client={new TestRadarClient()} />);
    expect((screen.getByLabelText('Due alert time') as HTMLInputElement).disabled).toBe(true);
  });

  it('calendar choices: all ticked saves the empty list, one cleared saves the rest in order', async () => {
    const { save, value, view, client } = await mount();
    expect(boxes('Calendars').map((b) => b.parentElement!.textContent)).toEqual([
      'Home · Google · me@example.org',
      'Work · Google · me@example.org',
      'Team',
    ]);
    expect(within(picker('Calendars')).getByText('All are included.')).toBeTruthy();
    fireEvent.click(boxes('Calendars')[1]!);
    expect(save).toHaveBeenLastCalledWith({ ...value, calendars: ['Home', 'Team'] });

    view.rerender(<RadarConfigPanel value={{ ...value, calendars: ['Team', 'Gone'] }} save={save} busy={false} client={client} />);
    expect(within(picker('Calendars')).getByText('1 of 3 included.')).toBeTruthy();
    expect(boxes('Calendars').map((b) => [b.checked, b.disabled])).toEqual([
      [false, false],
      [false, false],
      [true, true],
    ]);
    fireEvent.click(boxes('Calendars')[0]!);
    expect(save).toHaveBeenLastCalledWith({ ...value, calendars: ['Home', 'Team'] });

    view.rerender(<RadarConfigPanel value={{ ...value, calendars: ['Home', 'Team'] }} save={save} busy={false} client={client} />);
    fireEvent.click(boxes('Calendars')[1]!);
    expect(save).toHaveBeenLastCalledWith({ ...value, calendars: [] });
  });

  it('Google only: asks for calendars once connected, words the lists for Google', async () => {
    window.tolvikHost = fakeHost();
    const client = new TestRadarClient();
    client.radarStatus = googleStatus({ google: false });
    const { value, view } = await mount({}, client);
    expect(client.calendars).not.toHaveBeenCalled();
    expect(screen.getByText(/Sign in with Google to see your upcoming events/)).toBeTruthy();
    expect(within(picker('Calendars')).getByText('None found yet.')).toBeTruthy();
    expect(screen.getByLabelText('Include Google Tasks with a due date')).toBeTruthy();
    expect(picker('Task lists')).toBeTruthy();

    client.radarStatus = googleStatus();
    await act(async () => client.emit());
    expect(client.calendars).toHaveBeenCalled();
    expect(screen.queryByText(/Sign in with Google/)).toBeNull();
    expect(boxes('Task lists').map((b) => b.parentElement!.textContent)).toEqual(['My Tasks · Google · me@example.org']);

    view.rerender(<RadarConfigPanel value={{ ...value, includeReminders: false }} save={vi.fn()} busy={false} client={client} />);
    expect(screen.queryByRole('group', { name: 'Task lists' })).toBeNull();
  });

  it.each([
    ['with reminders allowed', 'fullAccess', true, 'Calendar access is on, and so is Reminders.'],
    ['with reminders not allowed', 'denied', true, 'Calendar access is on. Reminders is not allowed yet.'],
    ['with reminders off', 'denied', false, 'Calendar access is on.'],
  ] as const)('the other wording %s', async (_name, reminders, includeReminders, hint) => {
    const client = new TestRadarClient();
    client.radarStatus = { supported: true, events: 'fullAccess', reminders, google: false, googleSupported: true };
    await mount({ includeReminders }, client);
    expect(screen.getByText(hint)).toBeTruthy();
    expect(screen.getByLabelText('Include reminders and tasks with a due date')).toBeTruthy();
    if (includeReminders) expect(picker('Reminder lists')).toBeTruthy();
  });

  it('every control rests while a change is in flight', async () => {
    await mount({}, new TestRadarClient(), true);
    const controls = [...document.querySelectorAll('input, button')] as HTMLInputElement[];
    expect(controls.length).toBeGreaterThan(5);
    expect(controls.filter((c) => !c.disabled).map((c) => c.getAttribute('aria-label') ?? c.type)).toEqual([]);
  });
});
