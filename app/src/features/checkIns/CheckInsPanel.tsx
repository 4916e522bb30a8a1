// The check-in options: a morning and an evening time, each of which can be off.
import { clockOrNull, clockText } from '../../lib/compute';
import { isFeatureOn } from '../../lib/features';
import type { CheckInsConfig } from '../../lib/types';
import { CheckField, FeatureForm, TimeField } from '../kit/fields';
import styles from '../kit/kit.module.css';
import { useFeatureEdits } from '../kit/useFeatureEdits';
import type { ConfigProps } from '../registry';
import { checkInsPreview } from './preview';

const validate = (d: CheckInsConfig) =>
  [d.morningTime, d.eveningTime].some((t) => t !== '' && clockOrNull(t) === null)
    ? 'Check-in times need a valid time, or turn the check-in off.'
    : null;

export function CheckInsPanel({ value, features, busy, save }: ConfigProps) {
  const form = useFeatureEdits(value as CheckInsConfig, save as (v: CheckInsConfig) => Promise<boolean>, validate);
  const { draft } = form;
  const checkIns = [
    { key: 'morningTime', label: 'Morning check-in', on: '08:00', description: 'Plan your day: tasks for today and days left.' },
    {
      key: 'eveningTime',
      label: 'Evening check-in',
      on: '20:00',
      description: isFeatureOn(features, 'habits') ? 'Only sent while tasks are left.' : 'Needs the Habits module, which is off.',
    },
  ] as const;
  return (
    <FeatureForm label="Check-in settings" busy={busy} edits={form} preview={checkInsPreview(draft, new Date())}>
      {checkIns.map(({ key, label, on, description }) => {
        const time = draft[key];
        return (
          <div key={key} className={styles.group}>
            <CheckField label={label} checked={time !== ''} onChange={(c) => form.set({ [key]: c ? on : '' })} />
            <TimeField
              label={`${label} time`}
              value={time}
              disabled={time === ''}
              hint={time === '' ? 'Off' : `${clockText(time)}. ${description}`}
              onChange={(t) => form.set({ [key]: t })}
            />
          </div>
        );
      })}
    </FeatureForm>
  );
}
