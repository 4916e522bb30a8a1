// The notices above every page: the demo banner, failures, the status line, data issues and
// conflict copies. Every text from outside is rendered as text.
import { isRuntimeIssue } from '../lib/issues';
import type { ConflictCopy, DataIssue } from '../lib/types';

export function DemoBanner({ busy, onRemove }: { busy: boolean; onRemove?: () => void }) {
  return (
    <div className="notice demo-banner">
      <p>
        <strong>◎ BROWSER DEMO</strong> Sample data lives in memory and resets on reload. Your files are untouched.
      </p>
      {onRemove && (
        <button type="button" disabled={busy} onClick={onRemove}>
          Remove demo data
        </button>
      )}
    </div>
  );
}

export function ErrorNotice(props: { text: string; busy: boolean; onRefresh: () => void; onDismiss: () => void }) {
  return (
    <div className="notice notice-error" role="alert">
      <p>
        <strong>Could not complete that.</strong>
      </p>
      <p>{props.text}</p>
      <div className="notice-buttons">
        <button type="button" disabled={props.busy} onClick={props.onRefresh}>
          Refresh data
        </button>
        <button type="button" onClick={props.onDismiss}>
          Dismiss
        </button>
      </div>
    </div>
  );
}

/** The live region stays in the page while empty, so a text that arrives in it is announced. */
export function StatusLine({ text, onDismiss }: { text: string; onDismiss: () => void }) {
  return (
    <div className="status-region" role="status">
      {text && (
        <div className="status-line">
          <span>{text}</span>
          <button type="button" aria-label="Dismiss status" onClick={onDismiss}>
            ×
          </button>
        </div>
      )}
    </div>
  );
}

export function IssueNotice({ issue }: { issue: DataIssue }) {
  return (
    <div className="notice notice-error">
      <p>
        <strong>{issue.file}</strong> {issue.message}
      </p>
      {!isRuntimeIssue(issue) && (
        <p className="caption">Writes are paused. Repair the source file or select another folder in Settings, then refresh.</p>
      )}
    </div>
  );
}

export interface ConflictNoticeProps {
  conflict: ConflictCopy;
  word: string;
  busy: boolean;
  onResolve: (action: 'merge' | 'discard') => void;
}

export function ConflictNotice({ conflict, word, busy, onResolve }: ConflictNoticeProps) {
  return (
    <div className="notice notice-warning">
      <p>
        <strong>{`${word} · ${conflict.file}`}</strong>
      </p>
      <p>{`Canonical: ${conflict.canonical}. Review the files before choosing. Nothing is silently discarded.`}</p>
      <div className="notice-buttons">
        <button type="button" disabled={busy} onClick={() => onResolve('merge')}>
          Merge…
        </button>
        <button type="button" className="danger" disabled={busy} onClick={() => onResolve('discard')}>
          Discard copy…
        </button>
      </div>
    </div>
  );
}

export function SetupNudge({ onOpen }: { onOpen: () => void }) {
  return (
    <div className="notice setup-nudge">
      <p>
        <strong>Your task list still has the placeholder “First habit”.</strong>
      </p>
      <p>A one-minute setup sets your tasks, a countdown and your spaces.</p>
      <button type="button" className="primary" onClick={onOpen}>
        Set up Tolvik →
      </button>
    </div>
  );
}
