// When the streak saver would remind tonight, from the minutes being edited.
import { nextText, sleepDayState } from '../../lib/compute';
import type { Snapshot } from '../../lib/types';
import { wholeNumberError } from '../kit/fields';

export function streakPreview(habitsOn: boolean, minutesBeforeBed: number, snapshot: Snapshot, now: Date): string {
  if (!habitsOn) return 'Next: not scheduled (turn on the Habits module)';
  if (wholeNumberError('Minutes before bed', minutesBeforeBed, 0, 720) === null) {
    try {
      const { bed } = sleepDayState(snapshot.sleep, now, snapshot.settings);
      const at = new Date(bed.getTime() - minutesBeforeBed * 60_000);
      if (at > now) return `${nextText(at, now)} if today’s tasks are unfinished`;
    } catch {
      // Sleep data the day state cannot read schedules nothing, as for the back end.
    }
  }
  return 'Next: not scheduled tonight';
}
