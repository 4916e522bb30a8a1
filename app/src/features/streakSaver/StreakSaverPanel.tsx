// The streak saver option: how long before bed to remind of unfinished tasks.
import { isFeatureOn } from '../../lib/features';
import type { StreakSaverConfig } from '../../lib/types';
import { FeatureForm, NumberField, wholeNumberError } from '../kit/fields';
import { useFeatureEdits } from '../kit/useFeatureEdits';
import type { ConfigProps } from '../registry';
import { streakPreview } from './preview';

const validate = (d: StreakSaverConfig) => wholeNumberError('Minutes before bed', d.minutesBeforeBed, 0, 720);

export function StreakSaverPanel({ value, features, snapshot, busy, save }: ConfigProps) {
  const form = useFeatureEdits(value as StreakSaverConfig, save as (v: StreakSaverConfig) => Promise<boolean>, validate);
  const minutes = form.draft.minutesBeforeBed;
  return (
    <FeatureForm
      label="Streak saver settings"
      busy={busy}
      edits={form}
      preview={streakPreview(isFeatureOn(features, 'habits'), minutes, snapshot, new Date())}
    >
      <NumberField
        label="Minutes before bed"
        min={0}
        max={720}
        value={minutes}
        hint="Uses your bedtime from the Sleep settings, even if the Sleep module is off. 0 to 720."
        onChange={(minutesBeforeBed) => form.set({ minutesBeforeBed })}
      />
    </FeatureForm>
  );
}
