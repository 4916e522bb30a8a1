import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SubtaskEditor } from './SubtaskEditor';

afterEach(cleanup);

const thirty = Array.from({ length: 30 }, (_, i) => `s${i}`);

describe('adding a subtask', () => {
  it.each([
    ['a name already in the list', 'Read', ['Notes'], 'Notes', 'That subtask already exists.'],
    ['17 characters after a 100-character task fit', 'T'.repeat(100), [], 'x'.repeat(17), null],
    [
      '18 characters after a 100-character task do not',
      'T'.repeat(100),
      [],
      'x'.repeat(18),
      'Too long: the task and subtask together must fit 120 characters.',
    ],
    ['a thirty-first subtask', 'Read', thirty, 'new', 'A task can have at most 30 subtasks.'],
    ['a duplicate wins over a full list', 'Read', thirty, 's3', 'That subtask already exists.'],
  ])('%s', async (_name, task, list, typed, problem) => {
    const onChange = vi.fn(async () => true);
    render(<SubtaskEditor task={task} subtasks={list} done={[]} busy={false} onTick={() => {}} onChange={onChange} />);
    const field = screen.getByLabelText(`New subtask for ${task}`);
    fireEvent.change(field, { target: { value: `  ${typed} ` } });
    await fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    await Promise.resolve();
    if (problem) {
      expect(screen.getByRole('alert').textContent).toBe(problem);
      expect(onChange).not.toHaveBeenCalled();
      expect((field as HTMLInputElement).value).toBe(`  ${typed} `);
    } else {
      expect(screen.queryByRole('alert')).toBeNull();
      expect(onChange).toHaveBeenCalledWith([...list, typed]);
    }
  });

  it('keeps the text when the change fails, and removes send the list without the row', async () => {
    const onChange = vi.fn(async () => false);
    render(<SubtaskEditor task="Read" subtasks={['a', 'b']} done={['a']} busy={false} onTick={() => {}} onChange={onChange} />);
    fireEvent.change(screen.getByLabelText('New subtask for Read'), { target: { value: 'c' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    await Promise.resolve();
    expect((screen.getByLabelText('New subtask for Read') as HTMLInputElement).value).toBe('c');
    fireEvent.click(screen.getByRole('button', { name: 'Remove subtask a' }));
    expect(onChange).toHaveBeenLastCalledWith(['b']);
  });

  it('disables every control while busy', () => {
    render(<SubtaskEditor task="Read" subtasks={['a']} done={[]} busy onTick={() => {}} onChange={async () => true} />);
    for (const el of screen.getAllByRole('checkbox').concat(screen.getAllByRole('button'))) {
      expect((el as HTMLButtonElement).disabled).toBe(true);
    }
  });
});
