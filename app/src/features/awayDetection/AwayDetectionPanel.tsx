// The away detection option: how many untouched minutes count as away.
import { oneNumberOption } from '../kit/oneNumber';

export const AwayDetectionPanel = oneNumberOption<'awayDetection'>({
  field: 'idleMinutes',
  label: 'Away after (minutes)',
  min: 1,
  max: 60,
  problem: 'Enter a whole number of minutes from 1 to 60.',
  help: () =>
    'While a focus session runs, Tolvik checks every half minute how long the keyboard and mouse have been untouched. Once that reaches this many minutes you get one notification and a banner on the Focus view, where you can keep going or stop the timer. Nothing is checked when no focus session is running.',
});
