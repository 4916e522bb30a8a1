// "Make it your day": a form over a draft of the shared settings, checked before it is sent.
import { useId } from 'react';
import { CollapsibleSection } from '../../components/Section';
import type { Settings } from '../../lib/types';
import {
  groupFields,
  keyLabel,
  numberFrom,
  settingsGroups,
  withMember,
  withThreshold,
  type EditorField,
  type ListTexts,
  type SettingsGroup,
} from './editor';
import styles from './settings.module.css';

export interface SettingsEditorProps {
  draft: Settings;
  lists: ListTexts;
  error: string;
  stale: boolean;
  disabled: boolean;
  edit: (draft: Settings) => void;
  editList: (key: string, text: string) => void;
  reload: () => void;
  save: () => void;
}

function Field({ field, group, props }: { field: EditorField; group: SettingsGroup; props: SettingsEditorProps }) {
  const id = useId();
  const { draft, lists, edit, editList } = props;
  const value = (draft[group] as unknown as Record<string, unknown>)[field.key];
  const hint = field.hint && (
    <span id={`${id}-hint`} className={styles.hint}>
      {field.hint}
    </span>
  );
  const described = field.hint ? `${id}-hint` : undefined;
  if (field.kind === 'checkbox') {
    return (
      <div className={styles.check}>
        <label>
          <input
            type="checkbox"
            aria-describedby={described}
            checked={value === true}
            onChange={(e) => edit(withMember(draft, group, field.key, e.currentTarget.checked))}
          />{' '}
          {field.label}
        </label>
        {hint}
      </div>
    );
  }
  const common = { id, 'aria-describedby': described, readOnly: field.readOnly };
  let input;
  if (field.kind === 'list') {
    const shown = lists[field.key] ?? (value as unknown[]).join(', ');
    input = <input {...common} type="text" value={shown} onChange={(e) => editList(field.key, e.currentTarget.value)} />;
  } else if (field.kind === 'number') {
    const n = value as number;
    input = (
      <input
        {...common}
        type="number"
        step="any"
        value={Number.isNaN(n) ? '' : String(n)}
        onChange={(e) => edit(withMember(draft, group, field.key, numberFrom(e.currentTarget.value)))}
      />
    );
  } else {
    input = (
      <input
        {...common}
        type={field.kind}
        value={String(value ?? '')}
        onChange={(e) => edit(withMember(draft, group, field.key, e.currentTarget.value))}
      />
    );
  }
  return (
    <div className={styles.field}>
      <label htmlFor={id}>{field.label}</label>
      {input}
      {hint}
    </div>
  );
}

function Thresholds({ draft, edit }: Pick<SettingsEditorProps, 'draft' | 'edit'>) {
  const thresholds = draft.habits.focusThresholds;
  return (
    <details open className={styles.group}>
      <summary>
        Task focus thresholds <span aria-hidden="true">↙</span>
      </summary>
      <p className="caption">
        Tagged focus minutes automatically check a task at its threshold. Empty disables the link. Task names and history
        are managed below.
      </p>
      <div className={styles.fields}>
        {draft.habits.tasks.map((task) => (
          <label key={task} className={styles.field}>
            {`${task} · minutes / day`}
            <input
              type="number"
              min={1}
              max={1440}
              step={1}
              value={Object.hasOwn(thresholds, task) ? String(thresholds[task]) : ''}
              onChange={(e) => edit(withThreshold(draft, task, e.currentTarget.value))}
            />
          </label>
        ))}
      </div>
    </details>
  );
}

export function SettingsEditor(props: SettingsEditorProps) {
  const { draft, error, stale, disabled, edit, reload, save } = props;
  return (
    <CollapsibleSection title="Make it your day" aside={<span className="tag">SHARED SETTINGS · v1</span>}>
      <p className="muted">
        These settings are shared with the updated phone widgets. Changes are validated before saving. Layout follows the
        window, not a fixed widget width.
      </p>
      {stale && (
        <div className="notice notice-warning" role="status">
          <p>
            Settings changed outside this editor. Reload before editing or saving so another device’s changes are not
            overwritten.
          </p>
          <button type="button" onClick={reload}>
            Reload settings
          </button>
        </div>
      )}
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          save();
        }}
      >
        <fieldset className={styles.plain} disabled={disabled}>
          <legend className="visually-hidden">Shared settings</legend>
          {settingsGroups.map((group, i) => (
            <details key={group} open={i === 0} className={styles.group}>
              <summary>
                {keyLabel(group)} <span aria-hidden="true">↙</span>
              </summary>
              <div className={styles.fields}>
                {groupFields(draft, group).map((f) => (
                  <Field key={f.key} field={f} group={group} props={props} />
                ))}
              </div>
            </details>
          ))}
          <Thresholds draft={draft} edit={edit} />
          {error && (
            <p role="alert" className={styles.error}>
              {error}
            </p>
          )}
          <div className={styles.buttons}>
            <button type="submit" className="primary">
              Save shared settings ↗
            </button>
            <button type="button" onClick={reload}>
              Reset draft
            </button>
          </div>
        </fieldset>
      </form>
    </CollapsibleSection>
  );
}
