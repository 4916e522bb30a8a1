// A task's subtask list: tick, remove and add, with the checks that stop a bad list before it is sent.
import { useState } from 'react';
import styles from './lists.module.css';

export interface SubtaskEditorProps {
  task: string;
  subtasks: readonly string[];
  done: readonly string[];
  busy: boolean;
  onTick: (subtask: string, done: boolean) => void;
  onChange: (list: string[]) => Promise<boolean>;
}

export const MAX_SUBTASKS = 30;

/** Why a new subtask cannot be added, or null when it can. */
export function subtaskProblem(task: string, list: readonly string[], name: string): string | null {
  if (list.includes(name)) return 'That subtask already exists.';
  if (`${task} › ${name}`.length > 120) return 'Too long: the task and subtask together must fit 120 characters.';
  if (list.length >= MAX_SUBTASKS) return `A task can have at most ${MAX_SUBTASKS} subtasks.`;
  return null;
}

export function SubtaskEditor({ task, subtasks, done, busy, onTick, onChange }: SubtaskEditorProps) {
  const [text, setText] = useState('');
  const [problem, setProblem] = useState('');
  const add = async () => {
    const name = text.trim();
    if (!name) return;
    const p = subtaskProblem(task, subtasks, name);
    if (p) {
      setProblem(p);
      return;
    }
    setProblem('');
    if (await onChange([...subtasks, name])) setText('');
  };
  return (
    <div className={styles.subtasks} role="group" aria-label={`Subtasks of ${task}`}>
      {subtasks.map((s) => (
        <div key={s} className={styles.subtaskRow}>
          <label className={styles.check}>
            <input type="checkbox" checked={done.includes(s)} disabled={busy} onChange={(e) => onTick(s, e.target.checked)} />
            <span className={styles.name}>{s}</span>
          </label>
          <button
            type="button"
            className={styles.remove}
            aria-label={`Remove subtask ${s}`}
            title="Remove (ticks already logged stay in history)"
            disabled={busy}
            onClick={() => void onChange(subtasks.filter((x) => x !== s))}
          >
            ×
          </button>
        </div>
      ))}
      <form
        className={styles.addRow}
        onSubmit={(e) => {
          e.preventDefault();
          void add();
        }}
      >
        <label className="visually-hidden" htmlFor={`new-subtask-${task}`}>
          {`New subtask for ${task}`}
        </label>
        <input
          id={`new-subtask-${task}`}
          value={text}
          maxLength={117}
          placeholder="Add a subtask…"
          onChange={(e) => setText(e.target.value)}
        />
        <button type="submit" disabled={busy || text.trim() === ''}>
          Add
        </button>
      </form>
      {problem && (
        <p className={styles.problem} role="alert">
          {problem}
        </p>
      )}
    </div>
  );
}
