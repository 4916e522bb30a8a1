// Connecting a Google account with the user's own OAuth client. The secret is typed once and never shown back.
import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { openConfirmDialog } from '../../components/ConfirmDialog';
import { bridge, isLinuxHost, platform } from '../../lib/platform';
import type { RadarClient } from './client';
import { CLIENT_ID_SUFFIX, CLOUD_CONSOLE_URL, isClientId, radarErrorText, type GoogleStatus } from './radar';
import styles from './radar.module.css';

/** The shell's way of asking: its own dialog inside the desktop window, the browser's box elsewhere. */
export async function askConfirm(message: string): Promise<boolean> {
  if (!bridge()) return window.confirm(message);
  return openConfirmDialog(message).catch(() => false);
}

function texts() {
  return platform() === 'mac'
    ? {
        hint: 'Read Google Calendar and Google Tasks directly, alongside iCloud. Tolvik asks for read-only access, keeps the sign-in in your Keychain and talks only to Google.',
        connected:
          'Its calendars and task lists are in the lists below, next to iCloud and the rest of macOS Calendar and Reminders.',
      }
    : {
        hint: `Read Google Calendar events and Google Tasks with a due date. Tolvik asks for read-only access, keeps the sign-in in ${
          isLinuxHost() ? 'your desktop\u2019s keyring (the Secret Service)' : 'Windows Credential Manager'
        } and talks only to Google.`,
        connected: 'Its calendars and task lists are in the lists below.',
      };
}

export interface GoogleConnectPanelProps {
  client: RadarClient;
  disabled?: boolean;
  confirm?: (message: string) => Promise<boolean>;
}

export function GoogleConnectPanel({ client, disabled = false, confirm = askConfirm }: GoogleConnectPanelProps) {
  const [status, setStatus] = useState<GoogleStatus | null>(null);
  const [clientId, setClientId] = useState('');
  const [secret, setSecret] = useState('');
  const [running, setRunning] = useState<'connect' | 'disconnect' | null>(null);
  const [problem, setProblem] = useState('');
  const alive = useRef(true);
  const hintId = useId();

  useEffect(() => {
    alive.current = true;
    client.googleStatus().then(
      (s) => alive.current && setStatus(s),
      () => undefined,
    );
    return () => {
      alive.current = false;
    };
  }, [client]);

  if (!status || !status.supported) return null;

  const act = async (kind: 'connect' | 'disconnect', work: () => Promise<GoogleStatus>) => {
    setProblem('');
    setRunning(kind);
    try {
      const next = await work();
      if (!alive.current) return;
      setStatus(next);
      if (kind === 'connect') setSecret('');
    } catch (e) {
      if (alive.current) setProblem(radarErrorText(e));
    } finally {
      if (alive.current) setRunning(null);
    }
  };
  const off = disabled || running !== null;
  const id = clientId.trim();
  const badId = id !== '' && !isClientId(id);
  const ready = id !== '' && secret.trim() !== '' && !badId;
  const t = texts();

  const connect = (e: FormEvent) => {
    e.preventDefault();
    if (off || !ready) return;
    void act('connect', () => client.googleConnect(id, secret.trim()));
  };
  const disconnect = async () => {
    if (!(await confirm('Disconnect Google? Its events and tasks leave the radar.'))) return;
    await act('disconnect', () => client.googleDisconnect());
  };

  return (
    <fieldset className={styles.google}>
      <legend>Google Calendar and Tasks</legend>
      {status.connected ? (
        <>
          <p>
            Connected as <b>{status.account}</b>. {t.connected}
            {!status.tasks && ' Google Tasks are not included yet: disconnect and connect again to add them.'}
          </p>
          <button type="button" disabled={off} onClick={() => void disconnect()}>
            {running === 'disconnect' ? 'Disconnecting…' : 'Disconnect'}
          </button>
        </>
      ) : (
        <form className={styles.connect} onSubmit={connect} noValidate>
          <p className="muted">{t.hint}</p>
          <details>
            <summary>Where do I get a client ID?</summary>
            <ol>
              <li>In {CLOUD_CONSOLE_URL}, create a project and enable the Google Calendar API and the Google Tasks API.</li>
              <li>Under Google Auth Platform, set up the consent screen (External) and add yourself as a test user.</li>
              <li>Under Clients, create an OAuth client of type Desktop app.</li>
              <li>Copy its client ID and client secret here.</li>
            </ol>
          </details>
          <label>
            Client ID
            <input
              type="text"
              value={clientId}
              disabled={off}
              spellCheck={false}
              autoComplete="off"
              placeholder={`1234-abc${CLIENT_ID_SUFFIX}`}
              aria-invalid={badId || undefined}
              aria-describedby={badId ? hintId : undefined}
              onChange={(e) => setClientId(e.target.value)}
            />
          </label>
          <label>
            Client secret
            <input
              type="password"
              value={secret}
              disabled={off}
              autoComplete="off"
              onChange={(e) => setSecret(e.target.value)}
            />
          </label>
          {badId && (
            <p id={hintId} className={styles.hint}>
              A client ID ends in {CLIENT_ID_SUFFIX}.
            </p>
          )}
          <button type="submit" className="primary" disabled={off || !ready}>
            {running === 'connect' ? 'Waiting for Google in your browser…' : 'Connect Google'}
          </button>
        </form>
      )}
      {problem && (
        <p role="alert" className={styles.problem}>
          {problem}
        </p>
      )}
    </fieldset>
  );
}
