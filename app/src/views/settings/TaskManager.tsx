// "Tasks, with their history": rename, archive and add main-list tasks, always on the stored settings.
import { useState } from 'react';
import { CollapsibleSection } from '../../components/Section';
import type { Operation, Settings } from '../../lib/types';
import styles from './settings.module.css';

export interface TaskManagerProps {
  settings: Settings;
  disabled: boolean;
  run: (operation: Operation) => Promise<boolean>;
  confirm: (message: string) => Promise<boolean>;
  /** Shows a refusal on the editor's error line; empty clears it. */
  problem: (text: string) => void;
  shownProblem: string;
}

export const uniqueNameProblem = 'Choose a new, unique task name.';

export function TaskManager({ settings, disabled, run, confirm, problem, shownProblem }: TaskManagerProps) {
  const { tasks, archivedTasks } = settings.habits;
  const [names, setNames] = useState<ReadonlyMap<string, string>>(new Map());
  const [newTask, setNewTask] = useState('');
  const pending = (task: string) => names.get(task) ?? task;

  const rename = async (task: string) => {
    const to = pending(task).trim();
    if (!(await confirm(`Rename “${task}” to “${to}” across ALL history and focus tags?`))) return;
    await run({ kind: 'rename_task', from: task, to });
  };
  const archive = async (task: string) => {
    const question = `Archive “${task}”? History is kept, but this task will no longer count toward daily completion.`;
    if (await confirm(question)) await run({ kind: 'archive_task', task });
  };
  const add = async () => {
    const name = newTask.trim();
    if (name === '' || tasks.includes(name) || archivedTasks.includes(name)) {
      problem(uniqueNameProblem);
      return;
    }
    problem('');
    const next = structuredClone(settings);
    next.habits.tasks.push(name);
    if (await run({ kind: 'save_settings', settings: next })) setNewTask('');
  };

  return (
    <CollapsibleSection title="Tasks, with their history" aside={<span className="tag">ARCHIVE, NEVER ERASE</span>}>
      <p className="caption">
        Save or reset the settings draft before managing tasks. Renames carry past checks, timer tags, and thresholds.
        Archived tasks stay in the log but no longer count toward completion.
      </p>
      <ul className={styles.tasks}>
        {tasks.map((task) => {
          const to = pending(task).trim();
          return (
            <li key={task} className={styles.taskRow}>
              <span className={styles.taskName}>{task}</span>
              <input
                aria-label={`New name for ${task}`}
                maxLength={120}
                disabled={disabled}
                value={pending(task)}
                onChange={(e) => {
                  const text = e.currentTarget.value;
                  setNames((n) => new Map(n).set(task, text));
                }}
              />
              <button type="button" disabled={disabled || to === '' || to === task} onClick={() => void rename(task)}>
                Rename…
              </button>
              <button
                type="button"
                className="danger"
                disabled={disabled || tasks.length < 2}
                onClick={() => void archive(task)}
              >
                Archive…
              </button>
            </li>
          );
        })}
      </ul>
      <form
        className={styles.addTask}
        onSubmit={(e) => {
          e.preventDefault();
          void add();
        }}
      >
        <label className={styles.field}>
          New task
          <input required maxLength={120} disabled={disabled} value={newTask} onChange={(e) => setNewTask(e.currentTarget.value)} />
        </label>
        <button type="submit" disabled={disabled}>
          Add task +
        </button>
      </form>
      {shownProblem && <p className={styles.error}>{shownProblem}</p>}
      {archivedTasks.length > 0 && <p className="caption">{`Archived: ${archivedTasks.join(' · ')}`}</p>}
    </CollapsibleSection>
  );
}
