// When the next movement nudge would come, from the interval and active hours being edited.
import { clockOrNull, dayAt, nextText } from '../../lib/compute';
import type { MovementNudgesConfig } from '../../lib/types';
import { wholeNumberError } from '../kit/fields';

type Nudges = Pick<MovementNudgesConfig, 'intervalMinutes' | 'activeStart' | 'activeEnd'>;

export function nextNudge({ intervalMinutes: interval, activeStart, activeEnd }: Nudges, now: Date): Date | null {
  const s = clockOrNull(activeStart);
  const e = clockOrNull(activeEnd);
  if (s === null || e === null || !(interval > 0)) return null;
  const window = (e + 1440 - s) % 1440;
  let next: Date | null = null;
  for (const offset of [-1, 0, 1]) {
    for (let i = 0; i < window; i += interval) {
      const at = dayAt(now, offset, s + i);
      if (at > now && (!next || at < next)) next = at;
    }
  }
  return next;
}

export function nudgePreview(nudges: Nudges, now: Date): string {
  const ok = wholeNumberError('Interval', nudges.intervalMinutes, 10, 240) === null;
  return nextText(ok ? nextNudge(nudges, now) : null, now);
}
