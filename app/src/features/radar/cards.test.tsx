import { act, cleanup, render, screen, fireEvent } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import type { RadarConfig, Snapshot } from '../../lib/types';
import { deferred } from '../../test/fakes';
import { DeadlinesCard } from './DeadlinesCard';
import { DemoRadarClient } from './demoClient';
import type { RadarItemsReply, RadarStatus } from './radar';
import { RadarItemList } from './RadarItemList';
import { RadarView } from './RadarView';
import { RoomBeforeEventCard } from './RoomBeforeEventCard';
import { googleStatus, radarEvent, reply, TestRadarClient } from './testClient';

afterEach(cleanup);

// Tuesday 10 March 2026, 10:00 in Berlin.
const now = new Date(2026, 2, 10, 10, 0);
const at = (day: number, h = 0, m = 0) => new Date(2026, 2, day, h, m).getTime();
const item = radarEvent;
const macStatus: RadarStatus = { supported: true, events: 'fullAccess', reminders: 'fullAccess', google: false, googleSupported: true };

function snapshot(radar: Partial<RadarConfig> = {}): Snapshot {
  const s = sampleSnapshot(now);
  s.preferences.features.radar = { ...s.preferences.features.radar, ...radar };
  return s;
}

const props = (s: Snapshot, when = now) => ({
  snapshot: s,
  now: when,
  busy: false,
  run: vi.fn(async () => true),
  confirm: vi.fn(async () => true),
  savePreferences: vi.fn(async () => true),
});

const rows = () => [...document.querySelectorAll('ol[aria-label="Upcoming deadlines"] > li')].map((li) => li.textContent);

describe('RadarItemList', () => {
  it('colours each row by urgency, names its source and kind, and shows titles as text', () => {
    const s = snapshot();
    const a = s.settings.appearance;
    const items = [
      item('Late', at(8), { kind: 'reminder', allDay: true, source: 'Errands' }),
      item('<i>Soon</i>', at(12, 9)),
      item('Week', at(15), { allDay: true }),
      item('Later', at(30, 14, 5)),
    ];
    render(<RadarItemList items={items} now={now} appearance={a} />);
    const bars = [...document.querySelectorAll('li > span[aria-hidden="true"]')].map((e) => (e as HTMLElement).style.background);
    const want = [a.red, a.orange, a.yellow, a.green].map((c) => {
      const probe = document.createElement('span');
      probe.style.background = c;
      return probe.style.background;
    });
    expect(bars).toEqual(want);
    expect(rows()[0]).toMatch(/^LateErrands · Reminder2d overdueSun, Mar 8$/);
    expect(rows()[1]).toMatch(/^<i>Soon<\/i>Work · Event2 daysThu, Mar 12, 9:00/);
    expect(document.querySelector('i')).toBeNull();
  });
});

describe('RadarView', () => {
  it('a first failure shows the notice and 0 upcoming while the cards keep reading', async () => {
    const client = new TestRadarClient();
    client.answerItems = () => Promise.reject('Command radar_items not found');
    render(
      <>
        <RadarView {...props(snapshot())} client={client} />
        <DeadlinesCard {...props(snapshot())} client={client} />
      </>,
    );
    await act(async () => {});
    expect(screen.getByRole('alert').textContent).toBe('Could not read your calendar.Command radar_items not found');
    expect(screen.getByText('0 upcoming')).toBeTruthy();
    expect(screen.getByText('Reading your calendar…')).toBeTruthy();
    expect(screen.queryByText('Nothing due. Enjoy it.')).toBeNull();
  });

  it('a Google failure reply shows the cached entries with the notice', async () => {
    const client = new TestRadarClient();
    client.answerItems = async () => reply([item('Cached', at(11, 9))], googleStatus(), 'Google: HTTP 503');
    render(<RadarView {...props(snapshot())} client={client} />);
    await act(async () => {});
    expect(screen.getByRole('alert').textContent).toBe('Could not read your calendar.Google: HTTP 503');
    expect(rows()).toHaveLength(1);
    expect(screen.getByText('1 upcoming')).toBeTruthy();
  });

  it.each<[string, RadarStatus | null, string]>([
    ['before the first reply', null, 'CALENDAR + REMINDERS · THIS MAC'],
    ['Google only', googleStatus({ google: false }), 'GOOGLE CALENDAR + TASKS'],
    ['calendar store with Google', { ...macStatus, google: true }, 'CALENDAR + REMINDERS + GOOGLE'],
    ['calendar store alone', macStatus, 'CALENDAR + REMINDERS · THIS MAC'],
  ])('the tag %s', async (_name, status, tag) => {
    const client = new TestRadarClient();
    client.answerItems = status ? async () => reply([], status) : () => new Promise(() => {});
    render(<RadarView {...props(snapshot())} client={client} />);
    await act(async () => {});
    expect(screen.getByText(tag)).toBeTruthy();
    expect(screen.queryByText('Reading your calendar…') !== null).toBe(status === null);
  });

  it.each<[string, RadarStatus, Partial<RadarConfig>, boolean]>([
    ['Google connected', googleStatus(), {}, true],
    ['calendar access', macStatus, {}, true],
    ['only reminders readable and included', { ...macStatus, events: 'denied' }, {}, true],
    ['only reminders readable but left out', { ...macStatus, events: 'denied' }, { includeReminders: false }, false],
    ['no access at all', googleStatus({ google: false }), {}, false],
  ])('nothing due with %s: %s', async (_name, status, radar, shown) => {
    const client = new TestRadarClient();
    client.answerItems = async () => reply([], status);
    render(<RadarView {...props(snapshot(radar))} client={client} />);
    await act(async () => {});
    expect(screen.queryByText('Nothing due. Enjoy it.') !== null).toBe(shown);
  });

  it('asks for Google sign-in, and the notice leaves with the next reply after connecting', async () => {
    const client = new DemoRadarClient(() => now, 'windows');
    await client.googleDisconnect();
    render(<RadarView {...props(snapshot())} client={client} />);
    await act(async () => {});
    expect(screen.getByText(/Sign in with Google to see your upcoming events/)).toBeTruthy();
    expect(screen.getByRole('group', { name: 'Google Calendar and Tasks' })).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Client ID'), { target: { value: 'x.apps.googleusercontent.com' } });
    fireEvent.change(screen.getByLabelText('Client secret'), { target: { value: 's' } });
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Connect Google' })));
    expect(screen.queryByText(/Sign in with Google/)).toBeNull();
    expect(rows().some((r) => r!.startsWith('Team offsite planningTeam · Event'))).toBe(true);
  });

  it('Refresh forces a read and waits; radar events and settings changes read again without force', async () => {
    const client = new TestRadarClient();
    const pending = deferred<RadarItemsReply>();
    const view = render(<RadarView {...props(snapshot())} client={client} />);
    await act(async () => {});
    expect(client.items).toHaveBeenLastCalledWith(false);
    client.answerItems = () => pending.promise;
    const refresh = screen.getByRole('button', { name: 'Refresh' }) as HTMLButtonElement;
    await act(async () => void fireEvent.click(refresh));
    expect(client.items).toHaveBeenLastCalledWith(true);
    expect(refresh.disabled).toBe(true);
    await act(async () => pending.resolve(reply([item('New', at(11))])));
    expect(refresh.disabled).toBe(false);
    client.answerItems = async () => reply([]);
    await act(async () => client.emit());
    expect(client.items).toHaveBeenCalledTimes(3);
    expect(client.items).toHaveBeenLastCalledWith(false);
    // Keywords are applied here; a calendar choice is the host's.
    view.rerender(<RadarView {...props(snapshot({ keywords: ['exam'] }))} client={client} />);
    await act(async () => {});
    expect(client.items).toHaveBeenCalledTimes(3);
    view.rerender(<RadarView {...props(snapshot({ calendars: ['Work'] }))} client={client} />);
    await act(async () => {});
    expect(client.items).toHaveBeenCalledTimes(4);
  });

  it('keeps only the answer of the latest request, and none after it is gone', async () => {
    const client = new TestRadarClient();
    const first = deferred<RadarItemsReply>();
    const second = deferred<RadarItemsReply>();
    client.answerItems = () => first.promise;
    const view = render(<RadarView {...props(snapshot())} client={client} />);
    await act(async () => {});
    client.answerItems = () => second.promise;
    await act(async () => client.emit());
    await act(async () => second.resolve(reply([item('Second', at(11))])));
    await act(async () => first.resolve(reply([item('First', at(11))])));
    expect(rows()[0]).toContain('Second');
    client.answerItems = () => first.promise;
    await act(async () => client.emit());
    view.unmount();
    expect(client.listeners.size).toBe(0);
  });

  it('drops a timed event the minute it ends without asking again', async () => {
    const client = new TestRadarClient();
    client.answerItems = async () => reply([item('Call', at(10, 9, 30), { end: at(10, 10, 1) }), item('Lunch', at(10, 12))]);
    const view = render(<RadarView {...props(snapshot())} client={client} />);
    await act(async () => {});
    expect(rows()).toHaveLength(2);
    expect(rows()[0]).toContain('Today 9:30 AM');
    view.rerender(<RadarView {...props(snapshot(), new Date(at(10, 10, 0) + 59_000))} client={client} />);
    expect(rows()).toHaveLength(2);
    view.rerender(<RadarView {...props(snapshot(), new Date(at(10, 10, 1)))} client={client} />);
    expect(rows()).toHaveLength(1);
    expect(client.items).toHaveBeenCalledTimes(1);
  });
});

describe('DeadlinesCard', () => {
  it.each<[string, RadarItemsReply, string[] | string]>([
    ['the first three listed', reply([1, 2, 3, 4].map((d) => item(`E${d}`, at(10 + d, 9)))), ['E1', 'E2', 'E3']],
    [
      'Google not signed in',
      reply([], googleStatus({ google: false })),
      'Deadline Radar reads Google Calendar and Google Tasks. Open Deadline Radar in the sidebar to sign in.',
    ],
    ['nothing listed', reply([item('Past', at(9, 9), { end: at(9, 10) })]), 'Nothing due. Enjoy it.'],
  ])('%s', async (_name, answer, expected) => {
    const client = new TestRadarClient();
    client.answerItems = async () => answer;
    render(<DeadlinesCard {...props(snapshot())} client={client} />);
    await act(async () => {});
    expect(screen.getByRole('heading', { name: 'Deadlines' })).toBeTruthy();
    expect(screen.getByText('NEXT 3')).toBeTruthy();
    if (typeof expected === 'string') expect(screen.getByText(expected)).toBeTruthy();
    else expect(rows().map((r) => r!.slice(0, 2))).toEqual(expected);
  });
});

describe('RoomBeforeEventCard', () => {
  const mount = async (answer: RadarItemsReply | null, blockMinutes = 25, when = now) => {
    const client = new TestRadarClient();
    client.answerItems = answer ? async () => answer : () => new Promise(() => {});
    const s = snapshot();
    s.settings.focus.blockMinutes = blockMinutes;
    const view = render(<RoomBeforeEventCard {...props(s, when)} client={client} />);
    await act(async () => {});
    return view;
  };

  it('counts whole blocks before the next timed event of today', async () => {
    await mount(
      reply(
        [
          item('Whole day', at(10), { allDay: true, end: at(10, 23, 59) }),
          item('Started', at(10, 9), { end: at(10, 11) }),
          item('Design review', at(10, 11, 14)),
          item('Later', at(10, 15)),
        ],
        macStatus,
      ),
      25,
      new Date(at(10, 10) + 30_000),
    );
    const lines = [...document.querySelectorAll('section p')].map((p) => p.textContent);
    expect(lines[0]).toMatch(/^Room for ~2 focus blocks before Design review at 11:14/);
    expect(lines[1]).toBe('73 min until it starts · 25 min / block');
    expect(screen.getByText('2').tagName).toBe('B');
    expect(screen.getByText('FOCUS BLOCKS')).toBeTruthy();
  });

  it.each<[string, RadarItemsReply | null, number, string | null]>([
    ['one block', reply([item('Call', at(10, 10, 40))], macStatus), 30, 'Room for ~1 focus block before Call at'],
    ['before the first reply', null, 25, 'Reading your calendar…'],
    ['only tomorrow', reply([item('Tomorrow', at(11, 0))], macStatus), 25, 'No more timed events today. The rest of the day is yours.'],
    ['without calendar access', reply([item('Call', at(10, 11))], googleStatus()), 25, null],
  ])('%s', async (_name, answer, blockMinutes, text) => {
    const { container } = await mount(answer, blockMinutes);
    if (text === null) expect(container.innerHTML).toBe('');
    else expect(container.textContent).toContain(text);
  });
});
