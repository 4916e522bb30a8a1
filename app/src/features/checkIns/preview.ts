// When the next check-in would come, from the times being edited.
import { clockOrNull, dayAt, nextText } from '../../lib/compute';
import type { CheckInsConfig } from '../../lib/types';

type Times = Pick<CheckInsConfig, 'morningTime' | 'eveningTime'>;

export function checkInsPreview({ morningTime, eveningTime }: Times, now: Date): string {
  let next: { at: Date; what: string } | null = null;
  for (const [time, what] of [
    [morningTime, 'plan your day'],
    [eveningTime, 'review your day'],
  ] as const) {
    const minutes = clockOrNull(time);
    if (minutes === null) continue;
    for (const offset of [-1, 0, 1]) {
      const at = dayAt(now, offset, minutes);
      if (at > now && (!next || at < next.at)) next = { at, what };
    }
  }
  return next ? `${nextText(next.at, now)} (${next.what})` : 'Next: not scheduled (both check-ins are off)';
}
