import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../client/DemoDataClient';
import { createSpace } from '../lib/spaces';
import type { Operation, Snapshot } from '../lib/types';
import { OverviewView } from './OverviewView';
import { SpaceView } from './SpaceView';

afterEach(cleanup);

const now = new Date(2026, 4, 12, 12);

function withSpaces(...names: string[]): Snapshot {
  const s = sampleSnapshot(now);
  for (const n of names) s.spaces.spaces.push(createSpace(s.spaces, n, '2026-05-01'));
  return s;
}

function props(snapshot: Snapshot) {
  return {
    snapshot,
    now,
    busy: false,
    run: vi.fn(async (_op: Operation) => true),
    confirm: vi.fn(async () => true),
    navigate: vi.fn(),
    savePreferences: vi.fn(async () => true),
    openSetup: () => {},
  };
}

describe('the new space form', () => {
  it('refuses a name already used, whatever its case, and sends nothing', async () => {
    const p = props(withSpaces('WORK'));
    render(<OverviewView {...p} />);
    fireEvent.change(screen.getByPlaceholderText('Work'), { target: { value: ' work ' } });
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Create space +' })));
    expect(screen.getByRole('alert').textContent).toBe('A space with that name already exists.');
    expect(p.run).not.toHaveBeenCalled();
  });

  it('the main space name is not compared; a new space is appended and opened', async () => {
    const p = props(withSpaces());
    render(<OverviewView {...p} />);
    fireEvent.change(screen.getByPlaceholderText('Work'), { target: { value: 'Personal' } });
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Create space +' })));
    const op = p.run.mock.calls[0]![0] as Extract<Operation, { kind: 'save_spaces' }>;
    expect(op.spaces.spaces.map((s) => s.id)).toEqual(['personal']);
    expect(p.navigate).toHaveBeenCalledWith('space:personal');
  });

  it('with twelve extra spaces the counter reads 13 / 13 and the form is off', () => {
    render(<OverviewView {...props(withSpaces(...'abcdefghijkl'.split('')))} />);
    expect(screen.getByText('13 / 13')).toBeTruthy();
    expect((screen.getByPlaceholderText('Work') as HTMLInputElement).disabled).toBe(true);
  });
});

describe('the space editor', () => {
  const mount = (patch: (s: Snapshot) => void = () => {}) => {
    const s = withSpaces('Work');
    patch(s);
    const p = props(s);
    render(<SpaceView {...p} space="work" />);
    return p;
  };
  const addTask = async (name: string) => {
    fireEvent.change(screen.getByLabelText('New task'), { target: { value: name } });
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Add task +' })));
  };

  it.each([
    ['an active name', 'First task', 'Choose a new, unique task name.', () => {}],
    ['an archived name', 'Old', 'Choose a new, unique task name.', (s: Snapshot) => void s.spaces.spaces[0]!.habits.archivedTasks.push('Old')],
    [
      'a fifty-first task',
      'New',
      'A space can have at most 50 tasks.',
      (s: Snapshot) => void (s.spaces.spaces[0]!.habits.tasks = Array.from({ length: 50 }, (_, i) => `t${i}`)),
    ],
  ])('refuses %s', async (_name, task, text, patch) => {
    const p = mount(patch);
    await addTask(task);
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(p.run).not.toHaveBeenCalled();
  });

  it('a new task is appended to the stored space', async () => {
    const p = mount();
    await addTask('Write');
    const op = p.run.mock.calls[0]![0] as Extract<Operation, { kind: 'save_spaces' }>;
    expect(op.spaces.spaces[0]!.habits.tasks).toEqual(['First task', 'Write']);
  });

  it('a dirty draft with a bad field shows the rule text and locks the task manager', () => {
    mount();
    fireEvent.change(screen.getByLabelText('List title'), { target: { value: '   ' } });
    expect(screen.getByRole('alert').textContent).not.toBe('');
    expect((screen.getByRole('button', { name: 'Save Work ↗' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Save or reset the draft above before managing tasks.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Add task +' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('an unknown space shows only its notice', () => {
    render(<SpaceView {...props(withSpaces())} space="gone" />);
    expect(document.body.textContent).toBe('This space no longer exists.');
  });
});
