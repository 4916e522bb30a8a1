// The auto-cycle option: which completed session earns the long break.
import { oneNumberOption } from '../kit/oneNumber';

export const AutoCyclePanel = oneNumberOption<'autoCycle'>({
  field: 'longBreakEvery',
  label: 'Long break every (sessions)',
  min: 2,
  max: 12,
  problem: 'Enter a whole number from 2 to 12.',
  help: (n) =>
    `When a focus session runs to its end, a break starts by itself: the first long-break length from Settings → Focus on every ${n ?? 'Nth'} completed session today, otherwise the first break length. A session you stop early starts no break, and a finished break never starts focus.`,
});
