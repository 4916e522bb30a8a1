// The editor of one space: a draft of its fields and countdowns, its tasks, and removing it.
import { useEffect, useMemo, useState } from 'react';
import { Section } from '../components/Section';
import { checkRecord, rules } from '../lib/records';
import { MAX_COUNTDOWNS, MAX_SPACE_TASKS, newCountdown } from '../lib/spaces';
import type { Space, SpacesFile } from '../lib/types';
import type { ShellViewProps } from '.';
import styles from './spaces.module.css';

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

function withSpace(file: SpacesFile, space: Space): SpacesFile {
  return { ...file, spaces: file.spaces.map((s) => (s.id === space.id ? space : s)) };
}

export function SpaceEditor({ snapshot, now, busy, run, confirm, navigate, space }: Omit<ShellViewProps, 'space'> & { space: Space }) {
  const [draft, setDraft] = useState<Space>(() => structuredClone(space));
  const [submitError, setSubmitError] = useState('');
  const [renames, setRenames] = useState<ReadonlyMap<string, string>>(new Map());
  const [newTask, setNewTask] = useState('');
  const [taskProblem, setTaskProblem] = useState('');
  const stored = JSON.stringify(space);
  useEffect(() => {
    setDraft(JSON.parse(stored) as Space);
    setSubmitError('');
  }, [stored]);

  const dirty = !same(draft, space);
  // The spaces file holds every focus session's space: checked when it or the draft changes only.
  const check = useMemo(() => checkRecord(rules.spacesFile, withSpace(snapshot.spaces, draft)), [snapshot.spaces, draft]);
  const checkMessage = check.ok ? '' : check.failures[0]?.message || 'Check the fields.';
  const errorLine = submitError || (dirty && checkMessage ? checkMessage : '');
  const h = draft.habits;
  const edit = (patch: (d: Space) => void) =>
    setDraft((d) => {
      const next = structuredClone(d);
      patch(next);
      return next;
    });
  const tasksOff = busy || dirty;
  const name = space.name;

  const save = async () => {
    if (!check.ok) return;
    const ok = await run({ kind: 'save_spaces', spaces: check.value });
    setSubmitError(ok ? '' : 'Could not save. Check the message at the top of the window and try again.');
  };

  const addTask = async () => {
    const t = newTask.trim();
    const current = space.habits;
    if (!t || current.tasks.includes(t) || current.archivedTasks.includes(t)) {
      setTaskProblem('Choose a new, unique task name.');
      return;
    }
    if (current.tasks.length >= MAX_SPACE_TASKS) {
      setTaskProblem(`A space can have at most ${MAX_SPACE_TASKS} tasks.`);
      return;
    }
    setTaskProblem('');
    const next = { ...space, habits: { ...current, tasks: [...current.tasks, t] } };
    if (await run({ kind: 'save_spaces', spaces: withSpace(snapshot.spaces, next) })) setNewTask('');
  };

  return (
    <Section collapsible title={`Edit ${name}`} aside={<span className="tag">ARCHIVE, NEVER ERASE</span>}>
      <form
        className={styles.editor}
        onSubmit={(e) => {
          e.preventDefault();
          if (!busy && dirty && check.ok) void save();
        }}
      >
        <fieldset className={styles.grid} disabled={busy}>
          <label className={styles.field}>
            <span>Name</span>
            <input required maxLength={60} value={draft.name} onChange={(e) => edit((d) => void (d.name = e.target.value))} />
          </label>
          <label className={styles.field}>
            <span>Colour</span>
            <input type="color" value={draft.color} onChange={(e) => edit((d) => void (d.color = e.target.value))} />
          </label>
          <label className={styles.field}>
            <span>List title</span>
            <input
              required
              maxLength={120}
              value={h.title}
              onChange={(e) => edit((d) => void (d.habits.title = e.target.value))}
            />
          </label>
          <label className={styles.field}>
            <span>Tasks that complete a day</span>
            <input
              type="number"
              min={1}
              max={h.tasks.length}
              step={1}
              value={h.dayCompleteMin}
              onChange={(e) => edit((d) => void (d.habits.dayCompleteMin = Math.max(1, Math.floor(Number(e.target.value)) || 1)))}
            />
          </label>
          <label className={styles.field}>
            <span>Started</span>
            <input
              type="date"
              required
              value={h.startDate}
              onChange={(e) => edit((d) => void (d.habits.startDate = e.target.value))}
            />
          </label>
          <label className={styles.field}>
            <span>Ends (optional)</span>
            <input
              type="date"
              min={h.startDate}
              value={h.endDate}
              onChange={(e) => edit((d) => void (d.habits.endDate = e.target.value))}
            />
          </label>
        </fieldset>
        <h3 className={styles.subhead}>Countdowns</h3>
        <fieldset className={styles.countdowns} disabled={busy}>
          {draft.countdowns.map((c, i) => (
            <div key={c.id} className={styles.countdownRow}>
              <input
                aria-label={`Title of countdown ${i + 1}`}
                maxLength={120}
                value={c.title}
                onChange={(e) => edit((d) => void (d.countdowns[i]!.title = e.target.value))}
              />
              <input
                type="date"
                aria-label={`Start of countdown ${i + 1}`}
                value={c.startDate}
                onChange={(e) => edit((d) => void (d.countdowns[i]!.startDate = e.target.value))}
              />
              <input
                type="date"
                aria-label={`End of countdown ${i + 1}`}
                min={c.startDate}
                value={c.endDate}
                onChange={(e) => edit((d) => void (d.countdowns[i]!.endDate = e.target.value))}
              />
              <button
                type="button"
                aria-label={`Remove ${c.title || `countdown ${i + 1}`}`}
                onClick={() => edit((d) => void d.countdowns.splice(i, 1))}
              >
                ×
              </button>
            </div>
          ))}
          <button
            type="button"
            disabled={draft.countdowns.length >= MAX_COUNTDOWNS}
            onClick={() => edit((d) => void d.countdowns.push(newCountdown(d.countdowns, now)))}
          >
            Add countdown
          </button>
        </fieldset>
        {errorLine && (
          <p className={styles.problem} role="alert">
            {errorLine}
          </p>
        )}
        <div className={styles.form}>
          <button type="submit" className="primary" disabled={busy || !dirty || !check.ok}>
            {`Save ${name} ↗`}
          </button>
          <button type="button" disabled={busy || !dirty} onClick={() => setDraft(structuredClone(space))}>
            Reset draft
          </button>
        </div>
      </form>

      <h3 className={styles.subhead}>Tasks, with their history</h3>
      <p className="caption">Renames carry past checks and subtasks. Archived tasks stay in the log but no longer count.</p>
      {dirty && <p className="caption">Save or reset the draft above before managing tasks.</p>}
      <ul className={styles.taskList}>
        {space.habits.tasks.map((t) => {
          const pending = renames.get(t) ?? t;
          const to = pending.trim();
          return (
            <li key={t} className={styles.form}>
              <input
                aria-label={`New name for ${t}`}
                maxLength={120}
                disabled={tasksOff}
                value={pending}
                onChange={(e) => {
                  const text = e.target.value;
                  setRenames((r) => new Map(r).set(t, text));
                }}
              />
              <button
                type="button"
                disabled={tasksOff || to === '' || to === t}
                onClick={async () => {
                  if (!(await confirm(`Rename “${t}” to “${to}” across all of ${name}'s history?`))) return;
                  if (await run({ kind: 'rename_task', from: t, to, space: space.id })) {
                    setRenames((r) => {
                      const rest = new Map(r);
                      rest.delete(t);
                      return rest;
                    });
                  }
                }}
              >
                Rename…
              </button>
              <button
                type="button"
                disabled={tasksOff || space.habits.tasks.length < 2}
                onClick={async () => {
                  const q = `Archive “${t}”? History is kept, but it will no longer count toward ${name}'s days.`;
                  if (await confirm(q)) await run({ kind: 'archive_task', task: t, space: space.id });
                }}
              >
                Archive…
              </button>
            </li>
          );
        })}
      </ul>
      <form
        className={styles.form}
        onSubmit={(e) => {
          e.preventDefault();
          if (!tasksOff) void addTask();
        }}
      >
        <label className={styles.field}>
          <span>New task</span>
          <input required maxLength={120} disabled={tasksOff} value={newTask} onChange={(e) => setNewTask(e.target.value)} />
        </label>
        <button type="submit" disabled={tasksOff}>
          Add task +
        </button>
      </form>
      {taskProblem && (
        <p className={styles.problem} role="alert">
          {taskProblem}
        </p>
      )}
      {space.habits.archivedTasks.length > 0 && (
        <p className="caption">{`Archived, history preserved: ${space.habits.archivedTasks.join(', ')}`}</p>
      )}
      <div className={styles.removeRow}>
        <button
          type="button"
          className="danger"
          disabled={busy}
          onClick={async () => {
            const q = `Remove the ${name} space? Its history file (daily-log-${space.habits.logId}.json) stays in your folder, and creating a space with the same name brings it back.`;
            if (!(await confirm(q))) return;
            const spaces = { ...snapshot.spaces, spaces: snapshot.spaces.spaces.filter((s) => s.id !== space.id) };
            if (await run({ kind: 'save_spaces', spaces })) navigate('Overview');
          }}
        >
          Remove space…
        </button>
      </div>
    </Section>
  );
}

