// The movement nudge options: how often, and between which times of day.
import { clockOrNull } from '../../lib/compute';
import type { MovementNudgesConfig } from '../../lib/types';
import { FeatureForm, NumberField, TimeField, wholeNumberError } from '../kit/fields';
import { useFeatureEdits } from '../kit/useFeatureEdits';
import type { ConfigProps } from '../registry';
import { nudgePreview } from './preview';

const validate = (d: MovementNudgesConfig) =>
  clockOrNull(d.activeStart) === null || clockOrNull(d.activeEnd) === null
    ? 'Active hours need a start and an end time.'
    : wholeNumberError('Interval', d.intervalMinutes, 10, 240);

export function MovementNudgesPanel({ value, busy, save }: ConfigProps) {
  const form = useFeatureEdits(
    value as MovementNudgesConfig,
    save as (v: MovementNudgesConfig) => Promise<boolean>,
    validate,
  );
  const { draft } = form;
  return (
    <FeatureForm label="Movement nudge settings" busy={busy} edits={form} preview={nudgePreview(draft, new Date())}>
      <NumberField
        label="Every (minutes)"
        min={10}
        max={240}
        value={draft.intervalMinutes}
        hint="10 to 240. Counted from the start of your active hours."
        onChange={(intervalMinutes) => form.set({ intervalMinutes })}
      />
      <TimeField label="Active from" value={draft.activeStart} onChange={(activeStart) => form.set({ activeStart })} />
      <TimeField
        label="Active until"
        value={draft.activeEnd}
        hint="Skipped during a focus timer and your night routine."
        onChange={(activeEnd) => form.set({ activeEnd })}
      />
    </FeatureForm>
  );
}
