// When the next hourly chime would sound, outside the quiet hours being edited.
import { clockOrNull, nextText } from '../../lib/compute';

const QUARTER_MS = 900_000;

/** Whether the local minute of the day falls in the quiet hours; equal or unreadable times are none. */
export function isQuiet(quietStart: string, quietEnd: string, minute: number): boolean {
  const s = clockOrNull(quietStart);
  const e = clockOrNull(quietEnd);
  if (s === null || e === null || s === e) return false;
  return s < e ? s <= minute && minute < e : minute >= s || minute < e;
}

export function nextChime(quietStart: string, quietEnd: string, now: Date): Date | null {
  // Quarter hours, because some zones sit 30 or 45 minutes off the hour of UTC.
  const start = (Math.floor(now.getTime() / QUARTER_MS) + 1) * QUARTER_MS;
  for (let i = 0; i < 197; i++) {
    const at = new Date(start + i * QUARTER_MS);
    if (at.getMinutes() === 0 && at.getSeconds() === 0 && !isQuiet(quietStart, quietEnd, at.getHours() * 60)) return at;
  }
  return null;
}

export const chimePreview = (quietStart: string, quietEnd: string, now: Date) =>
  nextText(nextChime(quietStart, quietEnd, now), now);
