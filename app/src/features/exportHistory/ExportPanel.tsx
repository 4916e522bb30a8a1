// The export's option form: the history as CSV or JSON, written by the desktop into Downloads or,
// in a plain browser, built here and offered as downloads.
import { useEffect, useRef, useState } from 'react';
import { firstClick } from '../../components/firstClick';
import { bridge } from '../../lib/platform';
import type { ConfigProps } from '../registry';
import { buildExportFiles, offerDownload, type ExportFormat } from './files';
import styles from './export.module.css';

type ExportResult = { saved: string; path?: string } | { error: string } | null;

const csvNames = ['focus-sessions.csv', 'focus-days.csv', 'habits.csv', 'sleep.csv'];

function failureText(e: unknown): string {
  if (typeof e === 'string' && e) return e;
  if (e instanceof Error && e.message) return e.message;
  return 'The export failed. Nothing was changed.';
}

export function ExportPanel({ snapshot, busy }: Pick<ConfigProps, 'snapshot' | 'busy'>) {
  const [running, setRunning] = useState<ExportFormat | null>(null);
  const [result, setResult] = useState<ExportResult>(null);
  // A second press before the buttons redraw disabled must not start a second export.
  const inFlight = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = async (format: ExportFormat) => {
    if (inFlight.current) return;
    inFlight.current = true;
    setRunning(format);
    setResult(null);
    let next: ExportResult;
    try {
      const host = bridge();
      if (host) {
        const path = await host.invoke('export_history', { format });
        next = { saved: 'Exported to', path: String(path) };
      } else {
        const files = buildExportFiles(snapshot, format, new Date());
        for (const f of files) offerDownload(f);
        next = { saved: `Browser demo: downloaded ${files.map((f) => f.name).join(', ')}.` };
      }
    } catch (e) {
      next = { error: failureText(e) };
    }
    inFlight.current = false;
    if (!mounted.current) return;
    setResult(next);
    setRunning(null);
  };

  const button = (format: ExportFormat, label: string) => (
    <button type="button" disabled={busy || running !== null} onClick={firstClick(() => void run(format))}>
      {running === format ? 'Exporting…' : label}
    </button>
  );

  return (
    <div className={styles.panel}>
      <p className={styles.help}>
        Saves a copy of your history to a new folder in Downloads called <code>Tolvik export</code> and the date.{' '}
        <strong>CSV</strong> writes{' '}
        {csvNames.map((name, i) => (
          <span key={name}>
            <code>{name}</code>
            {i < csvNames.length - 2 ? ', ' : i === csvNames.length - 2 ? ' and ' : ''}
          </span>
        ))}
        ; <strong>JSON</strong> writes <code>tolvik-export.json</code> with your settings, habits, focus and sleep. Your
        data files are only read, never changed.
      </p>
      <div className={styles.buttons}>
        {button('csv', 'Export CSV')}
        {button('json', 'Export JSON')}
      </div>
      <div role="status" className={styles.status}>
        {result && 'saved' in result && (
          <p>
            <strong>Done.</strong> {result.saved}
            {result.path !== undefined && <code className={styles.path}>{result.path}</code>}
          </p>
        )}
      </div>
      {result && 'error' in result && (
        <p role="alert" className={styles.problem}>
          {result.error}
        </p>
      )}
    </div>
  );
}
