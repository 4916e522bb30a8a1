// The texts the shell shows after a request: success lines and failures.
import type { MutationResult, Snapshot } from './types';

export function statusText(answer: MutationResult | Snapshot, timerWasFocus: boolean, successText?: string): string {
  const result = 'snapshot' in answer ? answer : null;
  if (result && result.creditedMinutes !== undefined && timerWasFocus) {
    const n = result.creditedMinutes;
    return n === 0 ? 'Less than a minute, so nothing was counted.' : `Counted ${n} whole minute${n === 1 ? '' : 's'} of focus.`;
  }
  if (result?.message) return result.message;
  return successText || 'Saved.';
}

export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === 'string') return e;
  return 'Something went wrong. Your changes may not have been saved; refresh before trying again.';
}
