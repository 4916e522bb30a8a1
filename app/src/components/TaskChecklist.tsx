// The day's task list with its tick boxes and each task's subtask list.
import { useState } from 'react';
import { doneTasks } from '../lib/compute';
import { own, setOwn } from '../lib/own';
import { doneSubtasks, MAIN } from '../lib/spaces';
import type { DailyLog, Operation, Snapshot } from '../lib/types';
import styles from './lists.module.css';
import { SubtaskEditor } from './SubtaskEditor';

export interface TaskChecklistProps {
  snapshot: Snapshot;
  busy: boolean;
  run: (op: Operation) => Promise<boolean>;
  date: string;
  tasks: readonly string[];
  log: DailyLog;
  space?: string;
}

export function TaskChecklist({ snapshot, busy, run, date, tasks, log, space }: TaskChecklistProps) {
  const [open, setOpen] = useState<Record<string, boolean>>({});
  const extra = space !== undefined && space !== MAIN ? snapshot.spaces.spaces.find((s) => s.id === space) : undefined;
  const subtaskMap = space !== undefined && space !== MAIN ? (extra?.subtasks ?? {}) : snapshot.spaces.main.subtasks;
  const done = new Set(doneTasks(log, date, tasks));
  const where = space !== undefined ? { space } : {};

  const saveList = (task: string, list: string[]): Promise<boolean> => {
    const spaces = structuredClone(snapshot.spaces);
    let map: Record<string, string[]>;
    if (space !== undefined && space !== MAIN) {
      const target = spaces.spaces.find((s) => s.id === space);
      if (!target) return Promise.resolve(false);
      map = target.subtasks;
    } else map = spaces.main.subtasks;
    if (list.length) setOwn(map, task, list);
    else delete map[task];
    return run({ kind: 'save_spaces', spaces });
  };

  return (
    <ol className={styles.checklist}>
      {tasks.map((task, i) => {
        const list = own(subtaskMap, task) ?? [];
        const ticked = doneSubtasks(log, date, task, list);
        const isOpen = own(open, task) ?? false;
        const toggle = () => setOpen((o) => ({ ...o, [task]: !isOpen }));
        return (
          <li key={task} className={styles.task}>
            <div className={styles.taskRow}>
              <label className={styles.check}>
                <input
                  type="checkbox"
                  checked={done.has(task)}
                  disabled={busy}
                  onChange={(e) => void run({ kind: 'set_task', date, task, done: e.target.checked, ...where })}
                />
                <span className={styles.name}>{task}</span>
                <span className={styles.number}>{String(i + 1).padStart(2, '0')}</span>
              </label>
              {list.length > 0 ? (
                <button
                  type="button"
                  className={styles.toggle}
                  title="Subtasks"
                  aria-expanded={isOpen}
                  aria-label={`${isOpen ? 'Hide' : 'Show'} subtasks of ${task}, ${ticked.length} of ${list.length} done`}
                  onClick={toggle}
                >
                  <span className={isOpen ? styles.turned : undefined} aria-hidden="true">
                    ▸
                  </span>{' '}
                  {`${ticked.length}/${list.length}`}
                </button>
              ) : (
                <button
                  type="button"
                  className={styles.toggle}
                  title="Add subtasks"
                  aria-expanded={isOpen}
                  aria-label={`Add subtasks to ${task}`}
                  onClick={toggle}
                >
                  +
                </button>
              )}
            </div>
            {isOpen && (
              <SubtaskEditor
                task={task}
                subtasks={list}
                done={ticked}
                busy={busy}
                onTick={(subtask, d) => void run({ kind: 'set_subtask', date, task, subtask, done: d, ...where })}
                onChange={(l) => saveList(task, l)}
              />
            )}
          </li>
        );
      })}
    </ol>
  );
}
