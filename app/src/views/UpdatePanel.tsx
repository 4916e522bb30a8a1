// The Settings section "Updates": checks only when asked, installs what it finds and offers to
// restart. The flow lives in the updater's controller, so it outlives the panel.
import { useMemo, useSyncExternalStore } from 'react';
import type { UpdateInfo, UpdaterClient } from '../client/UpdaterClient';
import { ProgressBar } from '../components/ProgressBar';
import { CollapsibleSection } from '../components/Section';
import { canRestart, updateController, type UpdateState } from '../lib/update';
import styles from './update.module.css';

export interface UpdatePanelProps {
  updater: UpdaterClient;
  busy: boolean;
  hasUnsavedChanges: () => boolean;
  confirm: (message: string) => Promise<boolean>;
}

const MIB = 1048576;

function statusLine(state: UpdateState, version: string | null): string {
  switch (state.kind) {
    case 'checking':
      return 'Checking for updates…';
    case 'current':
      return `You’re up to date${version ? ` (v${version})` : ''}.`;
    case 'downloading':
      return `Downloading Tolvik ${state.info.version}…`;
    case 'ready':
      return `Tolvik ${state.info.version} is ready. Restart to finish updating.`;
    case 'restarting':
      return 'Restarting…';
    case 'unconfigured':
      return state.message;
    default:
      return '';
  }
}

function releaseDate(text: string | null): string | null {
  if (!text) return null;
  const d = new Date(text);
  return Number.isNaN(d.getTime()) ? null : new Intl.DateTimeFormat(undefined, { dateStyle: 'medium' }).format(d);
}

function Release({ info }: { info: UpdateInfo }) {
  const date = releaseDate(info.date);
  const notes = info.notes.trim();
  return (
    <>
      <p className={styles.release}>{`Tolvik ${info.version}${date ? ` · ${date}` : ''}`}</p>
      {notes && (
        <pre className={styles.notes} tabIndex={0} aria-label="Release notes">
          {notes}
        </pre>
      )}
    </>
  );
}

function Progress({ state }: { state: Extract<UpdateState, { kind: 'downloading' }> }) {
  const p = state.progress;
  if (p && p.total !== null && p.total > 0) {
    const share = Math.min(1, p.downloaded / p.total);
    return (
      <div className={styles.progress}>
        <ProgressBar value={share} color="var(--green)" label="Download progress" />
        <span>{`${Math.round(share * 100)}%`}</span>
      </div>
    );
  }
  return <p className="muted">{p ? `${(p.downloaded / MIB).toFixed(1)} MB downloaded…` : 'Starting download…'}</p>;
}

export function UpdatePanel({ updater, busy, hasUnsavedChanges, confirm }: UpdatePanelProps) {
  const controller = useMemo(() => updateController(updater), [updater]);
  const { state, version } = useSyncExternalStore(controller.subscribe, () => controller.view);
  const info = 'info' in state ? state.info : undefined;
  const restartable = canRestart(state);
  return (
    <CollapsibleSection title="Updates" aside={<span className="tag">ONLY WHEN YOU ASK</span>}>
      <div className={styles.panel}>
        <p className={styles.version}>{version ? `Version ${version}` : 'Version unknown'}</p>
        {!updater.supported ? (
          <p className="caption">Updates are available in the desktop app. This browser demo never checks for them.</p>
        ) : (
          <>
            <p role="status" aria-live="polite" className={styles.status}>
              {statusLine(state, version)}
            </p>
            {state.kind === 'error' && (
              <div role="alert" className="notice notice-error">
                <p>
                  <strong>Update did not finish.</strong>
                </p>
                <p>{state.message}</p>
              </div>
            )}
            {info && state.kind !== 'error' && <Release info={info} />}
            {state.kind === 'downloading' && <Progress state={state} />}
            {(state.kind === 'ready' || state.kind === 'restarting') && (
              <p className="muted">Your data is saved on disk, and a running focus timer keeps its time through the restart.</p>
            )}
            <div>
              {restartable || state.kind === 'restarting' ? (
                <button
                  type="button"
                  className="primary"
                  disabled={busy || state.kind === 'restarting'}
                  onClick={() => void controller.restart({ busy, hasUnsavedChanges, confirm })}
                >
                  Restart now
                </button>
              ) : state.kind === 'unconfigured' ? null : (
                <button
                  type="button"
                  disabled={state.kind === 'checking' || state.kind === 'downloading'}
                  onClick={() => void controller.check()}
                >
                  {state.kind === 'error' ? 'Try again' : 'Check for updates'}
                </button>
              )}
            </div>
          </>
        )}
      </div>
    </CollapsibleSection>
  );
}
