import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../client/DemoDataClient';
import { TaskChecklist } from './TaskChecklist';

afterEach(cleanup);

// Names that objects inherit are task names like any other: no subtasks of their own, and a tick sends them.
it.each(['constructor', '__proto__', 'toString'])('a task named “%s” has no subtasks and can be ticked', (task) => {
  const run = vi.fn(async () => true);
  render(<TaskChecklist snapshot={sampleSnapshot(new Date(2026, 2, 29))} busy={false} run={run} date="2026-03-29" tasks={[task]} log={{}} />);
  expect(screen.getByRole('button', { name: `Add subtasks to ${task}` }).getAttribute('aria-expanded')).toBe('false');
  fireEvent.click(screen.getByRole('checkbox', { name: new RegExp(task) }));
  expect(run).toHaveBeenCalledWith({ kind: 'set_task', date: '2026-03-29', task, done: true });
});
