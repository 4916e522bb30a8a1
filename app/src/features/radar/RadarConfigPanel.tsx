// The radar's options: sources, window, keywords and due alerts, each saved the moment it changes.
import { useEffect, useId, useMemo, useState } from 'react';
import { platform } from '../../lib/platform';
import type { RadarConfig } from '../../lib/types';
import type { ConfigProps } from '../registry';
import { radarClient, type RadarClient } from './client';
import { wholeIn } from '../kit/oneNumber';
import { GoogleConnectPanel } from './GoogleConnectPanel';
import { needsGoogle, type RadarCalendars, type RadarStatus } from './radar';
import { RadarListPicker } from './RadarListPicker';
import { GoogleNotice } from './notices';
import styles from './radar.module.css';

const MAX_KEYWORDS = 100;
const noCalendars: RadarCalendars = { events: [], reminders: [] };

/** The keywords a typed text stands for: split at commas, trimmed, no empty ones, no exact repeats. */
export function parseKeywords(text: string): string[] {
  const out: string[] = [];
  for (const part of text.split(',')) {
    const k = part.trim();
    if (k !== '' && !out.includes(k)) out.push(k);
  }
  return out.slice(0, MAX_KEYWORDS);
}

const clockPattern = /^([01]\d|2[0-3]):[0-5]\d$/;

/** A field that keeps what is typed until it is left, then saves it or shows the stored value again. */
function useDraft(stored: string) {
  const [draft, setDraft] = useState<string | null>(null);
  return {
    value: draft ?? stored,
    edit: (text: string) => setDraft(text),
    done: () => setDraft(null),
  };
}

function useRadarStatus(client: RadarClient) {
  const [status, setStatus] = useState<RadarStatus | null>(null);
  const [calendars, setCalendars] = useState<RadarCalendars>(noCalendars);
  useEffect(() => {
    let alive = true;
    const ask = () =>
      client.status().then(
        (s) => {
          if (alive && s) setStatus(s);
        },
        () => undefined,
      );
    void ask();
    const stop = client.subscribe(() => void ask());
    return () => {
      alive = false;
      stop();
    };
  }, [client]);
  const readable = status !== null && (status.events === 'fullAccess' || status.reminders === 'fullAccess' || status.google);
  useEffect(() => {
    if (!readable) {
      setCalendars(noCalendars);
      return;
    }
    let alive = true;
    client.calendars().then(
      (c) => {
        if (alive && c) setCalendars(c);
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [client, readable, status]);
  return { status, calendars };
}

function accessHint(status: RadarStatus, value: RadarConfig): string | null {
  if (platform() !== 'mac' || !status.supported || status.events !== 'fullAccess') return null;
  const tail = !value.includeReminders
    ? '.'
    : status.reminders === 'fullAccess'
      ? ', and so is Reminders.'
      : '. Reminders is not allowed yet.';
  return `Calendar access is on${tail}`;
}

interface DaysFieldProps {
  label: string;
  stored: number;
  min: number;
  max: number;
  busy: boolean;
  save: (n: number) => Promise<boolean>;
}

function DaysField({ label, stored, min, max, busy, save }: DaysFieldProps) {
  const draft = useDraft(String(stored));
  const leave = async () => {
    const n = wholeIn(draft.value, min, max);
    if (n !== null && n !== stored) await save(n);
    draft.done();
  };
  return (
    <label className={styles.field}>
      {label}
      <input
        type="number"
        min={min}
        max={max}
        step={1}
        value={draft.value}
        disabled={busy}
        onChange={(e) => draft.edit(e.target.value)}
        onBlur={() => void leave()}
      />
    </label>
  );
}

export interface RadarConfigPanelProps extends Pick<ConfigProps, 'busy'> {
  value: RadarConfig;
  save: (value: RadarConfig) => Promise<boolean>;
  client?: RadarClient;
}

export function RadarConfigPanel({ value, save, busy, client: given }: RadarConfigPanelProps) {
  const client = useMemo(() => given ?? radarClient(), [given]);
  const { status, calendars } = useRadarStatus(client);
  const hintId = useId();
  const set = <K extends keyof RadarConfig>(key: K, v: RadarConfig[K]) => save({ ...value, [key]: v });

  const google = status !== null && !status.supported;
  const storedKeywords = value.keywords.join(', ');
  const keywords = useDraft(storedKeywords);
  const alert = useDraft(value.alertTime);

  const leaveKeywords = async () => {
    const list = parseKeywords(keywords.value);
    if (JSON.stringify(list) !== JSON.stringify(value.keywords)) await set('keywords', list);
    keywords.done();
  };
  const leaveAlert = async () => {
    if (clockPattern.test(alert.value) && alert.value !== value.alertTime) await set('alertTime', alert.value);
    alert.done();
  };
  const hint = status && accessHint(status, value);

  return (
    <div className={styles.panel}>
      {needsGoogle(status ?? undefined) && <GoogleNotice />}
      {hint && <p className="muted">{hint}</p>}
      <GoogleConnectPanel client={client} disabled={busy} />
      <RadarListPicker
        legend="Calendars"
        all={calendars.events}
        selected={value.calendars}
        disabled={busy}
        onChange={(v) => void set('calendars', v)}
      />
      <label className={styles.check}>
        <input
          type="checkbox"
          checked={value.includeReminders}
          disabled={busy}
          onChange={(e) => void set('includeReminders', e.target.checked)}
        />
        {google ? 'Include Google Tasks with a due date' : 'Include reminders and tasks with a due date'}
      </label>
      {value.includeReminders && (
        <RadarListPicker
          legend={google ? 'Task lists' : 'Reminder lists'}
          all={calendars.reminders}
          selected={value.reminderLists}
          disabled={busy}
          onChange={(v) => void set('reminderLists', v)}
        />
      )}
      <DaysField label="Look ahead (days)" stored={value.daysAhead} min={1} max={365} busy={busy} save={(n) => set('daysAhead', n)} />
      <DaysField
        label="Show overdue reminders back (days)"
        stored={value.overdueDaysBack}
        min={0}
        max={90}
        busy={busy}
        save={(n) => set('overdueDaysBack', n)}
      />
      <label className={styles.field}>
        Only events whose title contains
        <input
          type="text"
          value={keywords.value}
          placeholder="exam, deadline, due"
          disabled={busy}
          aria-describedby={hintId}
          onChange={(e) => keywords.edit(e.target.value)}
          onBlur={() => void leaveKeywords()}
        />
      </label>
      <p id={hintId} className="caption">
        Separate words with commas, any case. Leave empty to include every event.
      </p>
      <div className={styles.alerts}>
        <label className={styles.check}>
          <input
            type="checkbox"
            checked={value.dueAlerts}
            disabled={busy}
            onChange={(e) => void set('dueAlerts', e.target.checked)}
          />
          Notify me about what is due tomorrow, at
        </label>
        <input
          type="time"
          aria-label="Due alert time"
          value={alert.value}
          disabled={busy || !value.dueAlerts}
          onChange={(e) => alert.edit(e.target.value)}
          onBlur={() => void leaveAlert()}
        />
      </div>
    </div>
  );
}
