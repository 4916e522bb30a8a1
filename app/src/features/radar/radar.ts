// The radar's records as the host answers them, and the page's own filter, urgency and labels.
import { addDays, dayDiff, startOfDay } from '../../lib/compute';
import type { RadarConfig } from '../../lib/types';

export type RadarItemKind = 'event' | 'reminder';

export interface RadarItem {
  id: string;
  title: string;
  date: number;
  end?: number;
  allDay: boolean;
  source: string;
  kind: RadarItemKind;
}

export type AccessStatus = 'notDetermined' | 'restricted' | 'denied' | 'fullAccess' | 'writeOnly' | 'unsupported';

export interface RadarStatus {
  supported: boolean;
  events: AccessStatus;
  reminders: AccessStatus;
  google: boolean;
  googleSupported: boolean;
}

export interface GoogleStatus {
  supported: boolean;
  connected: boolean;
  account: string | null;
  tasks: boolean;
}

export interface RadarCalendar {
  title: string;
  account: string;
}

export interface RadarCalendars {
  events: RadarCalendar[];
  reminders: RadarCalendar[];
}

export interface RadarItemsReply {
  items: RadarItem[];
  status: RadarStatus;
  refreshedAt: number | null;
  error: string | null;
}

export const CLIENT_ID_SUFFIX = '.apps.googleusercontent.com';
export const CLOUD_CONSOLE_URL = 'https://console.cloud.google.com/';

const clientIdPattern = /^[A-Za-z0-9_.-]+\.apps\.googleusercontent\.com$/;

/** Whether a typed client ID, trimmed, has the shape of a desktop OAuth client's. */
export function isClientId(text: string): boolean {
  return clientIdPattern.test(text.trim());
}

export function radarErrorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === 'string') return e;
  return 'Something went wrong.';
}

/** The status that asks the user to sign in with Google before anything can be listed. */
export const needsGoogle = (s: RadarStatus | undefined): boolean =>
  s !== undefined && !s.supported && s.googleSupported && !s.google;

/** Whether the radar can read anything at all, so an empty list means nothing is due. */
export function radarHasAccess(s: RadarStatus, config: RadarConfig): boolean {
  return s.events === 'fullAccess' || s.google || (config.includeReminders && s.reminders === 'fullAccess');
}

/** Lower-cased keywords without the empty ones, in their order. */
function keywordList(keywords: readonly string[]): string[] {
  return keywords.map((k) => k.trim().toLowerCase()).filter((k) => k !== '');
}

// Plain code-unit order, not the locale's collation: capitals before small letters, as the host sorts.
const byCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export function filterRadarItems(items: readonly RadarItem[], config: RadarConfig, now: Date): RadarItem[] {
  const a = startOfDay(now).getTime();
  const u = addDays(now, config.daysAhead).getTime();
  const w = addDays(now, -config.overdueDaysBack).getTime();
  const nowMs = now.getTime();
  const keywords = keywordList(config.keywords);
  const keep = (item: RadarItem): boolean => {
    if (item.kind === 'reminder') {
      return (
        config.includeReminders &&
        (config.reminderLists.length === 0 || config.reminderLists.includes(item.source)) &&
        w <= item.date &&
        item.date <= u
      );
    }
    if (config.calendars.length > 0 && !config.calendars.includes(item.source)) return false;
    if (keywords.length > 0) {
      const title = item.title.toLowerCase();
      if (!keywords.some((k) => title.includes(k))) return false;
    }
    if (item.date >= u) return false;
    const last = item.end ?? item.date;
    if (!item.allDay && last <= nowMs) return false;
    return last >= a;
  };
  return items
    .filter(keep)
    .sort((x, y) => x.date - y.date || byCodeUnits(x.title, y.title) || byCodeUnits(x.kind, y.kind));
}

/** Whole days from now to the item; an event that began on an earlier day and still runs is 0. */
export function radarUrgency(item: RadarItem, now: Date): number {
  const d = dayDiff(new Date(item.date), now);
  const nowMs = now.getTime();
  const running = item.kind === 'event' && item.end !== undefined && item.end > nowMs && item.date <= nowMs;
  return d < 0 && running ? 0 : d;
}

function twelveHour(d: Date): string {
  const h = d.getHours();
  return `${h % 12 === 0 ? 12 : h % 12}:${String(d.getMinutes()).padStart(2, '0')} ${h < 12 ? 'AM' : 'PM'}`;
}

export function radarWhenLabel(item: RadarItem, now: Date): string {
  const u = radarUrgency(item, now);
  if (u < 0) return `${-u}d overdue`;
  if (u === 0) {
    if (item.allDay) return 'Today';
    return dayDiff(new Date(item.date), now) < 0 ? 'Now' : `Today ${twelveHour(new Date(item.date))}`;
  }
  return u === 1 ? 'Tomorrow' : `${u} days`;
}

export type UrgencyColor = 'red' | 'orange' | 'yellow' | 'green';

export function urgencyColor(u: number): UrgencyColor {
  return u <= 0 ? 'red' : u <= 2 ? 'orange' : u <= 7 ? 'yellow' : 'green';
}
