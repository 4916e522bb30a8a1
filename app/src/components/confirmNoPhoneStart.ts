// The question asked before a focus session starts in the no-phone hour before bed.
import type { SleepDayState } from '../lib/compute';

export async function confirmNoPhoneStart(
  dayState: Pick<SleepDayState, 'asleep' | 'leftMinutes'>,
  noPhoneMinutes: number,
  confirm: (message: string) => Promise<boolean>,
  sleepOn = true,
): Promise<boolean> {
  const noPhone = !dayState.asleep && dayState.leftMinutes > 0 && dayState.leftMinutes <= noPhoneMinutes;
  if (!sleepOn || !noPhone) return true;
  return confirm('It is no-phone time. Start a focus session anyway?');
}
