// The Settings page: shared settings, features, tasks, this computer's preferences, updates,
// starting over and the keyboard list, as one column of sections.
import { useCallback, useMemo, useRef, useState } from 'react';
import { CollapsibleSection } from '../../components/Section';
import { FeaturesPanel } from '../../features/FeaturesPanel';
import { buildNav } from '../../features/registry';
import { writesPaused } from '../../lib/issues';
import type { Settings, Snapshot } from '../../lib/types';
import type { ShellViewProps } from '..';
import { UpdatePanel } from '../UpdatePanel';
import { checkDraft, hasUnsavedSettings, settingsText, type ListTexts } from './editor';
import { PreferencesPanel } from './PreferencesPanel';
import { SettingsEditor } from './SettingsEditor';
import { TaskManager } from './TaskManager';
import styles from './settings.module.css';

type SettingsViewProps = ShellViewProps;

interface Draft {
  settings: Settings;
  base: string;
}

const freshDraft = (settings: Settings): Draft => ({ settings: structuredClone(settings), base: settingsText(settings) });

function StartFresh({ snapshot, busy, run, confirm, openSetup }: Pick<SettingsViewProps, 'snapshot' | 'busy' | 'run' | 'confirm' | 'openSetup'>) {
  const connected = snapshot.preferences.realData;
  const remove = async () => {
    const question =
      'Remove the sample data and start from a blank day? Tasks, history, focus, sleep and spaces in this private folder are moved aside into a sample-data folder.';
    if ((await confirm(question)) && (await run({ kind: 'reset_starter' }))) openSetup();
  };
  return (
    <CollapsibleSection title="Start fresh" aside={<span className="tag">SETUP</span>}>
      <p className="muted">
        {`Walk through tasks, a countdown, spaces and modules again${
          connected
            ? '. Your connected folder is never cleared from here.'
            : ', or clear the sample data first. Clearing moves the old files into a sample-data folder; nothing is deleted.'
        }`}
      </p>
      <div className={styles.buttons}>
        <button type="button" disabled={busy} onClick={openSetup}>
          Run setup again
        </button>
        {!connected && (
          <button type="button" className="danger" disabled={busy || writesPaused(snapshot)} onClick={() => void remove()}>
            Remove sample data…
          </button>
        )}
      </div>
    </CollapsibleSection>
  );
}

export function keyboardList(snapshot: Snapshot): { count: number; labels: string } {
  const nav = buildNav(snapshot.preferences.features, snapshot.spaces);
  return { count: Math.min(nav.length, 9), labels: nav.map((e) => e.label).join(' / ') };
}

function KeyboardSection({ snapshot }: { snapshot: Snapshot }) {
  const { count, labels } = keyboardList(snapshot);
  const range = `1–${count}`;
  return (
    <CollapsibleSection title="Keyboard, not mouse">
      <dl className={styles.keys}>
        <dt>
          <kbd className="key">{range}</kbd>
        </dt>
        <dd>{labels}</dd>
        <dt>
          <kbd className="key">⌘ / Ctrl</kbd> <kbd className="key">{range}</kbd>
        </dt>
        <dd>Same module shortcuts when using a modifier</dd>
        <dt>
          <kbd className="key">⌘ / Ctrl</kbd> + <kbd className="key">Shift</kbd> + <kbd className="key">Enter</kbd>
        </dt>
        <dd>Start default focus / stop timer</dd>
      </dl>
      <p className="caption">
        Window shortcuts leave text fields alone. The configurable global shortcut is registered by the desktop app.
      </p>
    </CollapsibleSection>
  );
}

export function SettingsView(props: SettingsViewProps) {
  const { snapshot, busy, run, confirm, savePreferences, openSetup, updater } = props;
  const [draft, setDraft] = useState(() => freshDraft(snapshot.settings));
  const [lists, setLists] = useState<ListTexts>({});
  const [error, setError] = useState({ text: '', fromTasks: false });
  const [preferencesDirty, setPreferencesDirty] = useState(false);

  const storedText = useMemo(() => settingsText(snapshot.settings), [snapshot.settings]);
  const stale = draft.base !== storedText;
  const paused = writesPaused(snapshot);

  // The update panel asks only when a restart is requested; the ref answers for that moment.
  const unsaved = useRef(false);
  unsaved.current = hasUnsavedSettings({ preferencesDirty, draft: draft.settings, base: draft.base, lists });
  const hasUnsavedChanges = useCallback(() => unsaved.current, []);

  const reload = () => {
    setDraft(freshDraft(snapshot.settings));
    setLists({});
    setError({ text: '', fromTasks: false });
  };
  const save = async () => {
    setError({ text: '', fromTasks: false });
    const check = checkDraft(draft.settings, lists);
    if (!check.ok) {
      setError({ text: check.message, fromTasks: false });
      return;
    }
    if (await run({ kind: 'save_settings', settings: check.settings })) {
      setDraft({ settings: check.settings, base: settingsText(check.settings) });
      setLists({});
    }
  };

  return (
    <div className={styles.column}>
      <SettingsEditor
        draft={draft.settings}
        lists={lists}
        error={error.text}
        stale={stale}
        disabled={busy || stale || paused}
        edit={(settings) => setDraft((d) => ({ ...d, settings }))}
        editList={(key, text) => setLists((l) => ({ ...l, [key]: text }))}
        reload={reload}
        save={() => void save()}
      />
      <FeaturesPanel snapshot={snapshot} busy={busy} savePreferences={savePreferences} />
      <TaskManager
        settings={snapshot.settings}
        disabled={busy || paused}
        run={run}
        confirm={confirm}
        problem={(text) => setError({ text, fromTasks: text !== '' })}
        shownProblem={error.fromTasks ? error.text : ''}
      />
      <PreferencesPanel
        snapshot={snapshot}
        busy={busy}
        savePreferences={savePreferences}
        confirm={confirm}
        onDirtyChange={setPreferencesDirty}
      />
      {updater && <UpdatePanel updater={updater} busy={busy} hasUnsavedChanges={hasUnsavedChanges} confirm={confirm} />}
      <StartFresh snapshot={snapshot} busy={busy} run={run} confirm={confirm} openSetup={openSetup} />
      <KeyboardSection snapshot={snapshot} />
    </div>
  );
}
