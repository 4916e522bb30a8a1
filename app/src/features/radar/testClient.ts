// A radar client for tests: every answer is decided by the test, and radar events are sent by hand.
import { vi } from 'vitest';
import type { RadarClient } from './client';
import type { GoogleStatus, RadarCalendars, RadarItem, RadarItemsReply, RadarStatus } from './radar';

export const radarEvent = (title: string, date: number, extra: Partial<RadarItem> = {}): RadarItem => ({
  id: `event:${title}`,
  title,
  date,
  allDay: false,
  source: 'Work',
  kind: 'event',
  ...extra,
});

export const radarTask = (title: string, date: number, extra: Partial<RadarItem> = {}): RadarItem => ({
  id: `task:${title}`,
  title,
  date,
  allDay: true,
  source: 'Errands',
  kind: 'reminder',
  ...extra,
});

export const googleStatus = (s: Partial<RadarStatus> = {}): RadarStatus => ({
  supported: false,
  events: 'unsupported',
  reminders: 'unsupported',
  google: true,
  googleSupported: true,
  ...s,
});

export const reply = (items: RadarItem[], status: RadarStatus = googleStatus(), error: string | null = null): RadarItemsReply => ({
  items,
  status,
  refreshedAt: 0,
  error,
});

export class TestRadarClient implements RadarClient {
  readonly listeners = new Set<() => void>();
  radarStatus: RadarStatus = googleStatus();
  lists: RadarCalendars = { events: [], reminders: [] };
  google: GoogleStatus = { supported: true, connected: false, account: null, tasks: false };
  answerItems: (refresh: boolean) => Promise<RadarItemsReply> = async () => reply([]);

  status = vi.fn(async () => this.radarStatus);
  requestAccess = vi.fn(async () => this.radarStatus);
  calendars = vi.fn(async () => this.lists);
  items = vi.fn((refresh = false) => this.answerItems(refresh));
  googleStatus = vi.fn(async () => this.google);
  googleConnect = vi.fn(async (_id: string, _secret: string) => this.google);
  googleDisconnect = vi.fn(async () => this.google);

  subscribe(callback: () => void): () => void {
    this.listeners.add(callback);
    return () => void this.listeners.delete(callback);
  }

  emit(): void {
    for (const cb of [...this.listeners]) cb();
  }
}
