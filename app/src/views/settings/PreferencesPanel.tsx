// "On this PC": the app-local preferences, edited as a draft and saved whole.
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { CollapsibleSection } from '../../components/Section';
import { isFeatureOn } from '../../lib/features';
import { bridge, isLinuxHost, platform, platformWords, readShortcutStatus, type Platform, type ShortcutStatus } from '../../lib/platform';
import { checkRecord, rules } from '../../lib/records';
import { errorText } from '../../lib/status';
import type { Preferences, Snapshot, ThemeMode, TrayDisplay } from '../../lib/types';
import styles from './settings.module.css';

export interface PreferencesPanelProps {
  snapshot: Snapshot;
  busy: boolean;
  savePreferences: (preferences: Preferences) => Promise<boolean>;
  confirm: (message: string) => Promise<boolean>;
  onDirtyChange?: (dirty: boolean) => void;
}

type Edits = Partial<Omit<Preferences, 'features'>>;

const withoutFeatures = (p: Preferences): string => JSON.stringify({ ...p, features: null });
const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** The user's edits still worth keeping over the stored preferences: those that differ from them. */
export function keptEdits(edits: Edits, stored: Preferences): Edits {
  return Object.fromEntries(
    Object.entries(edits).filter(([k, v]) => !same(v, stored[k as keyof Preferences])),
  ) as Edits;
}

const themeChoices: [ThemeMode, string][] = [
  ['day', 'Day'],
  ['night', 'Night'],
  ['auto', 'Auto · follow system appearance'],
];

const trayChoices: [TrayDisplay, string][] = [
  ['auto', 'Auto · timer, then bedtime'],
  ['focusMinutes', "Today's focus minutes"],
  ['focusHours', "Today's focus hours"],
  ['focusBlocks', "Today's focus blocks"],
  ['activeTimer', 'Active timer'],
  ['bedtime', 'Time until bed'],
  ['nextTask', 'Next task'],
  ['countdown', 'Countdown days left'],
];

const networkNote =
  '; Tolvik uses no location access, and uses the network only when you click Check for updates or sign in with Google.';

/** Where to choose light or dark: the desktop's own setting, never one of another system. */
function appearanceAdvice(p: Platform, system: string): string {
  if (isLinuxHost()) {
    return 'Auto follows your desktop\u2019s appearance. Choose light or dark in its own appearance settings, such as Settings → Appearance on GNOME or System Settings → Colors & Themes on KDE Plasma';
  }
  return `Auto follows ${system} appearance. ${
    p === 'windows'
      ? 'Choose light or dark under Settings → Personalization → Colors in Windows'
      : 'Set macOS to Auto for its scheduled day/night changes'
  }`;
}

function texts(p: Platform, connected: boolean) {
  const { device, system, tray } = platformWords(p);
  const windows = p === 'windows';
  return {
    device,
    tray,
    appearanceHint: appearanceAdvice(p, system) + networkNote,
    trayLabel: windows ? 'Tray label' : 'Menu-bar label',
    trayHint: `${windows ? 'Shown when you point at Tolvik\u2019s icon in the notification area.' : 'Mac-only display.'} Focus totals count credited minutes only; the browser demo cannot change the ${tray}.`,
    folderHint: windows
      ? connected
        ? 'Connected: every computer that uses this folder shares these files.'
        : 'Not synced: Tolvik keeps its data in a private folder on this PC until you connect a Google Drive folder.'
      : connected
        ? 'Connected: the iPhone widgets and this Mac share these files.'
        : 'Not synced: Tolvik keeps its data in a private folder on this Mac until you connect your iPhone\u2019s Scriptable folder.',
    warningTitle: windows ? 'Your Google Drive data stays yours.' : 'Your iCloud data stays yours.',
    warning: windows
      ? '\u201cUse a Google Drive folder\u201d needs Google Drive for desktop. It makes a Tolvik folder in My Drive; point your other computers at the same folder to share tasks and history. Tolvik makes a timestamped backup before its first write, and invalid files are never silently replaced. Avoid editing on two computers at the same moment.'
      : 'Back up iCloud Drive → Scriptable before you connect it. Once connected, Tolvik reads and writes the same files as the iPhone widgets and makes a timestamped backup before its first write. Invalid files are never silently replaced. In Finder, choose Keep Downloaded for the Scriptable folder. A Google Drive folder works too, and shares your data with Tolvik on Windows.',
    consent: windows
      ? 'I understand this connects real data, shared with my other computers.'
      : 'I understand this connects real data, shared with my phone.',
    confirmConnect: `Connect this real data folder? Tolvik will read its JSON files and back up managed files before its first write. ${
      windows ? 'Every computer that uses this folder will share changes.' : 'The phone and Mac will share changes.'
    }`,
    hideDock: windows ? 'Hide taskbar button (keep Tolvik in the notification area)' : 'Hide Dock icon (keep Tolvik in the menu bar)',
    caption: `Browser demo cannot connect folders or change OS preferences; appearance changes stay in memory. Notification scheduling, the ${tray}, and global keys run only in the desktop shell.`,
  };
}

/** A labelled control with its hint read as its description. */
function Hinted({ label, hint, children }: { label: string; hint: string; children: (field: { id: string; 'aria-describedby': string }) => ReactNode }) {
  const id = useId();
  return (
    <div className={styles.field}>
      <label htmlFor={id}>{label}</label>
      {children({ id, 'aria-describedby': `${id}-hint` })}
      <span id={`${id}-hint`} className={styles.hint}>
        {hint}
      </span>
    </div>
  );
}

function Check({ label, checked, onChange }: { label: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className={styles.check}>
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.currentTarget.checked)} /> {label}
    </label>
  );
}

export const invalidPreferences = 'Enter a data folder and valid desktop preferences.';

const shortcutHint = 'Write modifiers and one key joined by “+”, such as CommandOrControl+Shift+F or Alt+F9. Empty disables it.';
const noGlobalShortcuts = 'This desktop offers no global shortcuts, so the shortcut does nothing here.';
const notAnswered = 'The desktop has not answered yet, so the saved shortcut is not bound.';

/** What the host says of the saved shortcut, as a note before the hint; empty when all is well. */
function shortcutNote(status: ShortcutStatus | null): string {
  if (!status) return '';
  if (!status.globalShortcuts) return noGlobalShortcuts;
  if (status.shortcut === 'waiting') return notAnswered;
  if (status.shortcut !== 'unbound') return '';
  const why = status.problem ? ` ${status.problem}${status.problem.endsWith('.') ? '' : '.'}` : '';
  return `Not bound.${why}`;
}

/**
 * The host's note on the saved shortcut. Asked again with each snapshot: the host announces a
 * change when the desktop answers, or when a desktop portal comes later.
 */
function useShortcutNote(snapshot: Snapshot): string {
  const [note, setNote] = useState('');
  useEffect(() => {
    let live = true;
    readShortcutStatus().then(
      (status) => {
        if (live) setNote(shortcutNote(status));
      },
      () => undefined,
    );
    return () => void (live = false);
  }, [snapshot]);
  return note;
}

export function PreferencesPanel({ snapshot, busy, savePreferences, confirm, onDirtyChange }: PreferencesPanelProps) {
  const p = platform();
  const stored = snapshot.preferences;
  const latest = useRef(stored);
  latest.current = stored;
  const [edits, setEdits] = useState<Edits>({});
  const [consent, setConsent] = useState(false);
  const [error, setError] = useState('');
  const [finding, setFinding] = useState(false);
  const savedShortcutNote = useShortcutNote(snapshot);

  // A change of the stored preferences (the header's theme button, the tray) refreshes what the
  // user has not touched and keeps what they are typing.
  const storedText = withoutFeatures(stored);
  const seen = useRef(storedText);
  useEffect(() => {
    if (seen.current === storedText) return;
    seen.current = storedText;
    const kept = keptEdits(edits, latest.current);
    setEdits(kept);
    if (!('dataFolder' in kept || 'realData' in kept)) setConsent(false);
    setError('');
    // Only a change of the stored record prunes; an edit itself never does.
  }, [storedText]);

  const draft: Preferences = { ...stored, ...edits };
  const dirty = withoutFeatures(draft) !== storedText;
  const changing = draft.dataFolder !== stored.dataFolder || draft.realData !== stored.realData;
  const needsConsent = draft.realData && changing;
  const t = texts(p, stored.realData);

  useEffect(() => onDirtyChange?.(dirty), [dirty, onDirtyChange]);

  const edit = (patch: Edits) => setEdits((e) => keptEdits({ ...e, ...patch }, latest.current));

  const findDriveFolder = async () => {
    const host = bridge();
    if (!host) return;
    setFinding(true);
    try {
      const path = await host.invoke('google_drive_folder');
      if (typeof path !== 'string') throw new Error('');
      edit({ dataFolder: path, realData: true });
      setConsent(false);
      setError('');
    } catch (e) {
      setError(errorText(e) || 'Could not find Google Drive.');
    } finally {
      setFinding(false);
    }
  };

  const save = async () => {
    const check = checkRecord(rules.preferences, draft);
    if (!check.ok || draft.dataFolder.trim() === '') {
      setError(invalidPreferences);
      return;
    }
    if (needsConsent && (!consent || !(await confirm(t.confirmConnect)))) return;
    setError('');
    if (await savePreferences({ ...check.value, features: structuredClone(latest.current.features) })) {
      setEdits({});
      setConsent(false);
    }
  };

  const radarOn = isFeatureOn(stored.features, 'radar');
  return (
    <CollapsibleSection title={`On this ${t.device}`} aside={<span className="tag">APP-LOCAL PREFERENCES</span>}>
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <fieldset className={styles.plain} disabled={busy}>
          <legend className="visually-hidden">{`Preferences of this ${t.device}`}</legend>
          <div className={styles.fields}>
            <Hinted label="Appearance" hint={t.appearanceHint}>
              {(field) => (
                <select {...field} value={draft.themeMode} onChange={(e) => edit({ themeMode: e.currentTarget.value as ThemeMode })}>
                  {themeChoices.map(([value, label]) => (
                    <option key={value} value={value}>
                      {label}
                    </option>
                  ))}
                </select>
              )}
            </Hinted>
            <Hinted label={t.trayLabel} hint={t.trayHint}>
              {(field) => (
                <select
                  {...field}
                  value={draft.trayDisplay}
                  onChange={(e) => edit({ trayDisplay: e.currentTarget.value as TrayDisplay })}
                >
                  {trayChoices.map(([value, label]) => (
                    <option key={value} value={value}>
                      {label}
                    </option>
                  ))}
                  {radarOn ? (
                    <option value="nextDeadline">Next deadline</option>
                  ) : (
                    draft.trayDisplay === 'nextDeadline' && (
                      <option value="nextDeadline" disabled>
                        Next deadline (Radar is off)
                      </option>
                    )
                  )}
                </select>
              )}
            </Hinted>
          </div>
          <Hinted label="Data folder path" hint={t.folderHint}>
            {(field) => (
              <input
                {...field}
                spellCheck={false}
                value={draft.dataFolder}
                onChange={(e) => {
                  edit({ dataFolder: e.currentTarget.value });
                  setConsent(false);
                }}
              />
            )}
          </Hinted>
          {p === 'windows' && bridge() && !stored.realData && (
            <div className={styles.buttons}>
              <button type="button" disabled={finding} onClick={() => void findDriveFolder()}>
                Use a Google Drive folder
              </button>
            </div>
          )}
          <Check
            label="This is my real shared data (explicit opt-in)"
            checked={draft.realData}
            onChange={(on) => {
              edit({ realData: on });
              setConsent(false);
            }}
          />
          <div className={`notice notice-warning ${styles.warning}`}>
            <p>
              <strong>{t.warningTitle}</strong>
            </p>
            <p>{t.warning}</p>
            {needsConsent && <Check label={t.consent} checked={consent} onChange={setConsent} />}
          </div>
          <Check label="Launch at login" checked={draft.launchAtLogin} onChange={(on) => edit({ launchAtLogin: on })} />
          <Check label={t.hideDock} checked={draft.hideDock} onChange={(on) => edit({ hideDock: on })} />
          <Hinted
            label="Global focus shortcut"
            hint={savedShortcutNote ? `${savedShortcutNote} ${shortcutHint}` : shortcutHint}
          >
            {(field) => (
              <input
                {...field}
                spellCheck={false}
                placeholder="CommandOrControl+Shift+F"
                value={draft.globalShortcut}
                onChange={(e) => edit({ globalShortcut: e.currentTarget.value })}
              />
            )}
          </Hinted>
          {error && (
            <p role="alert" className={styles.error}>
              {error}
            </p>
          )}
          <div className={styles.buttons}>
            <button type="submit" className="primary" disabled={needsConsent && !consent}>
              {`Save ${t.device} preferences ↗`}
            </button>
          </div>
          <p className="caption">{t.caption}</p>
        </fieldset>
      </form>
    </CollapsibleSection>
  );
}
