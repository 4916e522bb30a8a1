// The six-step first-run dialog. Each step saves its own part when the user continues.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useModal } from '../../components/useModal';
import { dialogShown } from '../../lib/dialogs';
import { checkRecord, rules } from '../../lib/records';
import { platform, platformWords } from '../../lib/platform';
import type { CountdownSettings, Operation, Settings } from '../../lib/types';
import type { SetupWizardProps } from '..';
import {
  isPlaceholderTaskList,
  planSpaces,
  planTasks,
  QUICK_LENGTHS,
  quickRange,
  SUGGESTED_SPACES,
  taskRows,
  type TaskRow,
} from './plan';
import styles from './wizard.module.css';

const STEPS = [
  ['Welcome', 'Welcome to Tolvik.'],
  ['Tasks', 'Your daily tasks'],
  ['Countdown', 'A countdown'],
  ['Spaces', 'Spaces for each part of life'],
  ['Modules', 'What to show'],
  ['Done', 'You are set.'],
] as const;

const TASK_PLACEHOLDERS = ['Read 20 pages', 'Move for 30 minutes', 'Plan tomorrow'];
const MAX_ROWS = 12;

const MODULES = [
  ['habits', 'Tasks', 'The daily checklist and its history.'],
  ['countdown', 'Countdown', 'Days left until your date, one square each.'],
  ['focus', 'Focus', 'A timer that counts whole minutes of focus.'],
  ['sleep', 'Sleep', 'Wake and bed times, and how much day is left.'],
] as const;
type ModuleKey = (typeof MODULES)[number][0];

interface Fields {
  rows: TaskRow[];
  listName: string;
  minimum: string;
  countdown: CountdownSettings;
  mainName: string;
  chosen: string[];
  others: string;
  modules: Record<ModuleKey, boolean>;
  wake: string;
  hours: string;
}

function fieldsFrom(snapshot: SetupWizardProps['snapshot']): Fields {
  const { settings, spaces, preferences } = snapshot;
  const f = preferences.features;
  return {
    rows: taskRows(settings),
    listName: settings.habits.title,
    minimum: String(settings.habits.dayCompleteMin),
    countdown: { ...settings.countdown },
    mainName: spaces.main.name,
    chosen: [],
    others: '',
    modules: { habits: f.habits, countdown: f.countdown, focus: f.focus, sleep: f.sleep },
    wake: settings.sleep.targetWake,
    hours: String(settings.sleep.sleepHours),
  };
}

const checked = (settings: Settings) => checkRecord(rules.settings, settings);

export function SetupWizard({ snapshot, now, busy, run, confirm, savePreferences, close }: SetupWizardProps) {
  const [step, setStep] = useState(0);
  const [problem, setProblem] = useState('');
  const [fields, setFields] = useState<Fields>(() => fieldsFrom(snapshot));
  const [sending, setSending] = useState(false);
  const heading = useRef<HTMLHeadingElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const latest = useRef(snapshot);
  latest.current = snapshot;

  // Entering a step fills its fields again from the data as it is now.
  useEffect(() => {
    setFields(fieldsFrom(latest.current));
    setProblem('');
    heading.current?.focus();
  }, [step]);

  useModal(dialog);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // A confirmation opened from the wizard takes its own Escape.
      if (e.key === 'Escape' && !dialogShown(dialog.current)) {
        e.preventDefault();
        close();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [close]);

  const off = busy || sending;
  const set = (patch: Partial<Fields>) => setFields((f) => ({ ...f, ...patch }));
  const { settings, preferences } = snapshot;
  const today = now;

  const sequence = async (ops: Operation[]): Promise<boolean> => {
    for (const op of ops) if (!(await run(op))) return false;
    return true;
  };
  const act = async (work: () => Promise<boolean>) => {
    setSending(true);
    try {
      if (await work()) setStep((s) => Math.min(s + 1, STEPS.length - 1));
    } finally {
      setSending(false);
    }
  };
  const finish = async () => {
    setSending(true);
    try {
      if (await savePreferences({ ...latest.current.preferences, setupDone: true })) close();
    } finally {
      setSending(false);
    }
  };

  const saves: Record<string, () => Promise<boolean>> = {
    Welcome: async () => true,
    Tasks: async () => {
      const plan = planTasks(settings, fields.rows, fields.listName, Number(fields.minimum));
      if (!plan.ok) return fail(plan.problem);
      const { renames, archives, settings: next } = plan.value;
      return sequence([
        ...renames.map((r): Operation => ({ kind: 'rename_task', from: r.from, to: r.to })),
        ...archives.map((task): Operation => ({ kind: 'archive_task', task })),
        { kind: 'save_settings', settings: next },
      ]);
    },
    Countdown: async () => {
      const next = checked({ ...settings, countdown: { ...fields.countdown, title: fields.countdown.title.trim() } });
      if (!next.ok) return fail('Give the countdown a title and an end date after its start.');
      return run({ kind: 'save_settings', settings: next.value });
    },
    Spaces: async () => {
      const next = planSpaces(snapshot.spaces, fields.mainName, fields.chosen, fields.others, today);
      return next === null ? true : run({ kind: 'save_spaces', spaces: next });
    },
    Modules: async () => {
      const m = fields.modules;
      if (!(await savePreferences({ ...preferences, features: { ...preferences.features, ...m } }))) return false;
      const hours = Number(fields.hours) || 8;
      const s = latest.current.settings;
      if (!m.sleep || (fields.wake === s.sleep.targetWake && hours === s.sleep.sleepHours)) return true;
      const next = checked({ ...s, sleep: { ...s.sleep, targetWake: fields.wake, sleepHours: hours } });
      if (!next.ok) return fail('Check the wake time and hours of sleep.');
      return run({ kind: 'save_settings', settings: next.value });
    },
  };
  function fail(text: string): false {
    setProblem(text);
    return false;
  }

  const name = STEPS[step]![0];
  let body: ReactNode;
  switch (name) {
    case 'Welcome': {
      const demo = preferences.dataFolder.startsWith('Browser memory');
      const blank =
        isPlaceholderTaskList(settings) && Object.keys(snapshot.dailyLog).length === 0 && snapshot.spaces.spaces.length === 0;
      const removeSample = async () => {
        const question = demo
          ? 'Clear the demo data and start from a blank day? It is only in this tab.'
          : 'Clear the sample data and start from a blank day? The old files are moved to a sample-data folder, not deleted.';
        if (!(await confirm(question))) return;
        setSending(true);
        try {
          await run({ kind: 'reset_starter' });
        } finally {
          setSending(false);
        }
      };
      body = (
        <>
          <p>
            Tolvik shows your day in small squares: a short task list, a countdown to something that matters, focus
            time and a sleep rhythm. Setup takes about a minute, and you can change everything later in Settings.
          </p>
          {!preferences.realData && !blank && (
            <div className={styles.callout}>
              <p>
                {demo
                  ? 'This demo is filled with sample tasks and history.'
                  : `This ${platformWords().device} has tasks and history in it already, perhaps sample data from an earlier version.`}{' '}
                Start blank?
              </p>
              <button type="button" disabled={off} onClick={() => void removeSample()}>
                Remove sample data…
              </button>
            </div>
          )}
        </>
      );
      break;
    }
    case 'Tasks': {
      const rows = fields.rows;
      const filled = rows.filter((r) => r.text.trim() !== '').length;
      const setRow = (i: number, text: string) => set({ rows: rows.map((r, j) => (j === i ? { ...r, text } : r)) });
      body = (
        <>
          <p>What do you want to do most days? Keep it short: three to five small things work well.</p>
          <label className={styles.field}>
            List name
            <input maxLength={120} value={fields.listName} onChange={(e) => set({ listName: e.target.value })} />
          </label>
          {rows.map((r, i) => (
            <div key={i} className={styles.row}>
              <input
                aria-label={`Task ${i + 1}`}
                maxLength={100}
                placeholder={TASK_PLACEHOLDERS[i] ?? 'Another task'}
                value={r.text}
                onChange={(e) => setRow(i, e.target.value)}
              />
              <button
                type="button"
                aria-label={`Remove task ${i + 1}`}
                disabled={rows.length <= 1}
                onClick={() => set({ rows: rows.filter((_, j) => j !== i) })}
              >
                ×
              </button>
            </div>
          ))}
          <div>
            <button
              type="button"
              disabled={rows.length >= MAX_ROWS}
              onClick={() => set({ rows: [...rows, { text: '', origin: null }] })}
            >
              Add a task +
            </button>
          </div>
          <label className={styles.inline}>
            A day counts as done after
            <input
              type="number"
              min={1}
              max={Math.max(1, filled)}
              value={fields.minimum}
              onChange={(e) => set({ minimum: e.target.value })}
            />
            task(s)
          </label>
          <p className={styles.hint}>Tasks can have subtasks too: use the small + next to a task on Today.</p>
        </>
      );
      break;
    }
    case 'Countdown': {
      const c = fields.countdown;
      const setC = (patch: Partial<CountdownSettings>) => set({ countdown: { ...c, ...patch } });
      body = (
        <>
          <p>Count down to something: a launch, a trip, the end of term. Each square is one day.</p>
          <label className={styles.field}>
            What are you counting down to?
            <input maxLength={120} value={c.title} onChange={(e) => setC({ title: e.target.value })} />
          </label>
          <div className={styles.inline}>
            <label className={styles.inline}>
              From
              <input type="date" value={c.startDate} onChange={(e) => setC({ startDate: e.target.value })} />
            </label>
            <label className={styles.inline}>
              Until
              <input type="date" min={c.startDate} value={c.endDate} onChange={(e) => setC({ endDate: e.target.value })} />
            </label>
          </div>
          <div className={styles.inline} role="group" aria-label="Quick lengths">
            {QUICK_LENGTHS.map(([label, days]) => (
              <button key={label} type="button" onClick={() => setC(quickRange(today, days))}>
                {label}
              </button>
            ))}
          </div>
        </>
      );
      break;
    }
    case 'Spaces': {
      const existing = snapshot.spaces.spaces;
      const taken = new Set(existing.map((s) => s.name));
      body = (
        <>
          <p>
            Keep work and personal life apart: each space has its own tasks, countdowns and focus time, and the
            Overview page shows them side by side. You can add spaces later too.
          </p>
          <label className={styles.field}>
            Your first space is called
            <input maxLength={60} value={fields.mainName} onChange={(e) => set({ mainName: e.target.value })} />
          </label>
          <div className={styles.chips} role="group" aria-label="Add spaces">
            {SUGGESTED_SPACES.filter((s) => !taken.has(s)).map((s) => {
              const on = fields.chosen.includes(s);
              return (
                <button
                  key={s}
                  type="button"
                  className={styles.chip}
                  aria-pressed={on}
                  onClick={() => set({ chosen: on ? fields.chosen.filter((c) => c !== s) : [...fields.chosen, s] })}
                >
                  {on ? '✓ ' : '+ '}
                  {s}
                </button>
              );
            })}
          </div>
          <label className={styles.field}>
            Other spaces (comma separated)
            <input
              maxLength={200}
              placeholder="Freelance, Band"
              value={fields.others}
              onChange={(e) => set({ others: e.target.value })}
            />
          </label>
          {existing.length > 0 && (
            <p className={styles.hint}>Already set up: {existing.map((s) => s.name).join(', ')}.</p>
          )}
        </>
      );
      break;
    }
    case 'Modules':
      body = (
        <>
          <p>Pick what you want to see. Switched-off modules keep their data and can come back any time.</p>
          {MODULES.map(([key, label, description]) => (
            <label key={key} className={styles.switch}>
              <input
                type="checkbox"
                role="switch"
                checked={fields.modules[key]}
                onChange={(e) => set({ modules: { ...fields.modules, [key]: e.target.checked } })}
              />
              <span>
                <b>{label}</b> {description}
              </span>
            </label>
          ))}
          {fields.modules.sleep && (
            <div className={styles.inline}>
              <label className={styles.inline}>
                I want to wake at
                <input type="time" value={fields.wake} onChange={(e) => set({ wake: e.target.value })} />
              </label>
              <label className={styles.inline}>
                Hours of sleep
                <input
                  type="number"
                  min={4}
                  max={12}
                  step={0.5}
                  value={fields.hours}
                  onChange={(e) => set({ hours: e.target.value })}
                />
              </label>
            </div>
          )}
        </>
      );
      break;
    default: {
      const tips: [string, string][] =
        platform() === 'windows'
          ? [
              [
                'Google Drive.',
                ' Settings → On this PC → “Use a Google Drive folder” keeps your data in Google Drive, so your other computers can share it.',
              ],
              [
                'Google Calendar and Tasks.',
                ' Settings → Features → Deadline Radar shows upcoming events and tasks with a due date once you sign in with Google.',
              ],
            ]
          : [
              [
                'Your iPhone.',
                ' Settings → On this Mac → “Use my iPhone’s Scriptable folder” shares tasks with the phone widgets.',
              ],
              [
                'Calendars.',
                ' Settings → Features → Deadline Radar shows upcoming events from the calendars on this Mac (iCloud and any account added there) and, if you sign in, Google Calendar and Google Tasks.',
              ],
            ];
      tips.push(['Spaces.', ' The Overview page shows every space and lets you add more.']);
      body = (
        <>
          <p>That is it. A few things you can turn on later:</p>
          <ul>
            {tips.map(([lead, text]) => (
              <li key={lead}>
                <b>{lead}</b>
                {text}
              </li>
            ))}
          </ul>
        </>
      );
    }
  }

  const last = name === 'Done';
  return (
    <div className={styles.backdrop}>
      <div ref={dialog} className={styles.panel} role="dialog" aria-modal="true" aria-labelledby="setup-heading">
        <ol className={styles.steps} aria-label="Setup steps">
          {STEPS.map(([s], i) => (
            <li
              key={s}
              className={i === step ? styles.current : i < step ? styles.done : undefined}
              aria-current={i === step ? 'step' : undefined}
            >
              {i < step ? `${s} (done)` : s}
            </li>
          ))}
        </ol>
        <h2 id="setup-heading" ref={heading} tabIndex={-1} className={styles.heading}>
          {STEPS[step]![1]}
        </h2>
        <div className={styles.body}>{body}</div>
        {problem && (
          <p role="alert" className={styles.problem}>
            {problem}
          </p>
        )}
        <div className={styles.footer}>
          {last ? (
            <>
              <span className={styles.spacer} />
              <button type="button" className="primary" disabled={off} onClick={() => void finish()}>
                Start my day ↗
              </button>
            </>
          ) : (
            <>
              <button type="button" disabled={off} onClick={() => void finish()}>
                Skip setup
              </button>
              <span className={styles.spacer} />
              {step > 0 && (
                <>
                  <button type="button" disabled={off} onClick={() => setStep(step - 1)}>
                    ← Back
                  </button>
                  <button type="button" disabled={off} onClick={() => setStep(step + 1)}>
                    Skip step
                  </button>
                </>
              )}
              <button
                type="button"
                className="primary"
                disabled={off}
                onClick={() => {
                  setProblem('');
                  void act(saves[name]!);
                }}
              >
                {step === 0 ? 'Get started →' : 'Save & continue →'}
              </button>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
