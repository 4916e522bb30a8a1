// The radar of the browser demo: sample entries around the page's own clock, all in memory.
import { addDays, startOfDay } from '../../lib/compute';
import { platform, type Platform } from '../../lib/platform';
import type { RadarClient } from './client';
import {
  CLIENT_ID_SUFFIX,
  isClientId,
  type GoogleStatus,
  type RadarCalendar,
  type RadarCalendars,
  type RadarItem,
  type RadarItemsReply,
  type RadarStatus,
} from './radar';

export const DEMO_ACCOUNT = 'you@example.com';

const MINUTE = 60000;
const QUARTER = 15 * MINUTE;

function at(today: Date, days: number, hour: number, minute = 0): number {
  const d = addDays(today, days);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate(), hour, minute).getTime();
}

const allDay = (today: Date, days: number) => addDays(today, days).getTime();

function reviewStart(now: Date): number {
  const start = Math.ceil((now.getTime() + 3 * 60 * MINUTE) / QUARTER) * QUARTER;
  return startOfDay(new Date(start)).getTime() === startOfDay(now).getTime() ? start : at(now, 1, 10);
}

export function demoRadarItems(now: Date, connected: boolean): RadarItem[] {
  const today = startOfDay(now);
  const event = (id: string, title: string, date: number, end: number, source: string, whole = false): RadarItem => ({
    id,
    title,
    date,
    end,
    allDay: whole,
    source,
    kind: 'event',
  });
  const reminder = (id: string, title: string, date: number, source: string): RadarItem => ({
    id,
    title,
    date,
    allDay: true,
    source,
    kind: 'reminder',
  });
  const wholeDay = (id: string, title: string, days: number, source: string) =>
    event(id, title, allDay(today, days), at(today, days, 23, 59), source, true);
  const review = reviewStart(now);
  const items = [
    reminder('demo-return', 'Return library books', allDay(today, -2), 'Errands'),
    event('demo-review', 'Design review', review, review + 45 * MINUTE, 'Work'),
    reminder('demo-permit', 'Renew parking permit', allDay(today, 1), 'Errands'),
    wholeDay('demo-essay', 'Essay draft due', 2, 'School'),
    event('demo-dentist', 'Dentist appointment', at(today, 4, 14), at(today, 4, 15), 'Home'),
    wholeDay('demo-reg', 'Conference registration closes', 12, 'Work'),
    event('demo-quarterly', 'Quarterly review', at(today, 21, 10), at(today, 21, 11, 30), 'Work'),
    wholeDay('demo-exam', 'Final exam', 40, 'School'),
  ];
  if (!connected) return items;
  items.push(
    event('google:demo-standup', 'Team offsite planning', at(today, 3, 11), at(today, 3, 12), 'Team'),
    reminder('google-task:demo-expenses', 'Submit expense report', allDay(today, 5), 'My Tasks'),
  );
  return items.sort((a, b) => a.date - b.date);
}

export class DemoRadarClient implements RadarClient {
  private connected: boolean;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly clock: () => Date = () => new Date(),
    private readonly platformValue: Platform = platform(),
  ) {
    this.connected = this.windows;
  }

  private get windows(): boolean {
    return this.platformValue === 'windows';
  }

  private currentStatus(): RadarStatus {
    const access = this.windows ? 'unsupported' : 'fullAccess';
    return {
      supported: !this.windows,
      events: access,
      reminders: access,
      google: this.connected,
      googleSupported: true,
    };
  }

  private currentGoogle(): GoogleStatus {
    return {
      supported: true,
      connected: this.connected,
      account: this.connected ? DEMO_ACCOUNT : null,
      tasks: this.connected,
    };
  }

  private setConnected(connected: boolean): GoogleStatus {
    this.connected = connected;
    for (const cb of [...this.listeners]) cb();
    return this.currentGoogle();
  }

  async status(): Promise<RadarStatus> {
    return this.currentStatus();
  }

  async requestAccess(): Promise<RadarStatus> {
    return this.currentStatus();
  }

  async calendars(): Promise<RadarCalendars> {
    const account = this.windows ? `Google · ${DEMO_ACCOUNT}` : 'iCloud';
    const google = `Google · ${DEMO_ACCOUNT}`;
    const list = (...titles: string[]): RadarCalendar[] => titles.map((title) => ({ title, account }));
    const events = list('Home', 'School', 'Work');
    const reminders = list('Errands', 'School');
    if (this.connected) {
      events.push({ title: 'Team', account: google });
      reminders.push({ title: 'My Tasks', account: google });
    }
    return { events, reminders };
  }

  async items(): Promise<RadarItemsReply> {
    const now = this.clock();
    const status = this.currentStatus();
    const readable = status.events === 'fullAccess' || status.reminders === 'fullAccess' || (this.windows && this.connected);
    return {
      items: readable ? demoRadarItems(now, this.connected) : [],
      status,
      refreshedAt: now.getTime(),
      error: null,
    };
  }

  subscribe(callback: () => void): () => void {
    const listener = () => callback();
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  async googleStatus(): Promise<GoogleStatus> {
    return this.currentGoogle();
  }

  async googleConnect(clientId: string, clientSecret: string): Promise<GoogleStatus> {
    if (!isClientId(clientId)) {
      throw new Error(`That does not look like a Google OAuth client ID (it ends in ${CLIENT_ID_SUFFIX}).`);
    }
    if (clientSecret.trim() === '') throw new Error('Paste the client secret that came with the client ID.');
    return this.setConnected(true);
  }

  async googleDisconnect(): Promise<GoogleStatus> {
    return this.setConnected(false);
  }
}
