// The hourly chime options: quiet hours and whether to ask for a sound.
import { clockOrNull } from '../../lib/compute';
import { platform, platformWords } from '../../lib/platform';
import type { HourlyChimeConfig } from '../../lib/types';
import { CheckField, FeatureForm, TimeField } from '../kit/fields';
import styles from '../kit/kit.module.css';
import { useFeatureEdits } from '../kit/useFeatureEdits';
import type { ConfigProps } from '../registry';
import { chimePreview } from './preview';

const validate = (d: HourlyChimeConfig) =>
  clockOrNull(d.quietStart) === null || clockOrNull(d.quietEnd) === null
    ? 'Quiet hours need a start and an end time.'
    : null;

export function HourlyChimePanel({ value, busy, save }: ConfigProps) {
  const form = useFeatureEdits(value as HourlyChimeConfig, save as (v: HourlyChimeConfig) => Promise<boolean>, validate);
  const { draft } = form;
  return (
    <FeatureForm
      label="Hourly chime settings"
      busy={busy}
      edits={form}
      preview={chimePreview(draft.quietStart, draft.quietEnd, new Date())}
    >
      <TimeField
        label="Quiet from"
        value={draft.quietStart}
        hint="No chime from this time…"
        onChange={(quietStart) => form.set({ quietStart })}
      />
      <TimeField
        label="Quiet until"
        value={draft.quietEnd}
        hint="…until this one. It may run past midnight."
        onChange={(quietEnd) => form.set({ quietEnd })}
      />
      <CheckField label="Play a sound" checked={draft.sound} onChange={(sound) => form.set({ sound })} />
      <p className={styles.note}>
        Off sends the notification without asking for a sound. {platformWords(platform()).system} decides the rest, so a
        chime can still be audible if Tolvik’s notification settings allow it.
      </p>
    </FeatureForm>
  );
}
