import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DesktopDataClient } from '../client/DesktopDataClient';
import { sampleSnapshot } from '../client/DemoDataClient';
import { deferred, fakeHost, FakeClient } from '../test/fakes';
import type { MutationResult, Snapshot } from '../lib/types';
import { views, type ShellViewProps } from '../views';
import { AppShell } from './AppShell';

const flush = () => act(async () => {});

// A page that hands the test the properties the shell gives every view.
let props: ShellViewProps;
function Probe(p: ShellViewProps) {
  props = p;
  return <p>probe</p>;
}

async function mount(client: FakeClient) {
  const view = render(<AppShell client={client} />);
  await flush();
  return view;
}

beforeEach(() => {
  window.localStorage.clear();
  views.pages.Today = Probe;
});

afterEach(() => {
  cleanup();
  document.body.replaceChildren();
  vi.useRealTimers();
  delete views.pages.Today;
  delete window.tolvikHost;
  vi.unstubAllGlobals();
});

describe('one change at a time', () => {
  it('refuses a second request while one is in flight and sends nothing', async () => {
    const client = new FakeClient();
    const answer = deferred<MutationResult>();
    client.onMutate = () => answer.promise;
    await mount(client);
    let first!: Promise<boolean>;
    let second!: boolean;
    await act(async () => {
      first = props.run({ kind: 'set_task', date: '2026-01-01', task: 'Take a walk', done: true });
      second = await props.run({ kind: 'set_task', date: '2026-01-01', task: 'Sketch a scene', done: true });
    });
    expect(second).toBe(false);
    expect(client.mutateCalls).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Saving…')).toBeTruthy();
    await act(async () => answer.resolve({ snapshot: client.state }));
    expect(await first).toBe(true);
    expect(screen.getByRole('status').textContent).toContain('Saved.');
  });

  it('folds events during a request into one refresh after it', async () => {
    const client = new FakeClient();
    const answer = deferred<MutationResult>();
    client.onMutate = () => answer.promise;
    await mount(client);
    const before = client.snapshotCalls.mock.calls.length;
    await act(async () => {
      void props.run({ kind: 'stop_plan' });
    });
    await act(async () => {
      client.emit();
      client.emit();
      client.emit();
    });
    expect(client.snapshotCalls.mock.calls.length).toBe(before);
    await act(async () => answer.resolve({ snapshot: client.state }));
    await flush();
    expect(client.snapshotCalls.mock.calls.length).toBe(before + 1);
  });

  it('shows a failure in the error notice and keeps the snapshot', async () => {
    const client = new FakeClient();
    client.onMutate = () => Promise.reject(new Error('Unknown active task'));
    await mount(client);
    const shown = props.snapshot;
    await act(async () => void (await props.run({ kind: 'stop_plan' })));
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain('Could not complete that.');
    expect(alert.textContent).toContain('Unknown active task');
    expect(props.snapshot).toBe(shown);
  });

  it.each([
    ['a focus timer stopped after 25 minutes', 'focus', 25, 'Counted 25 whole minutes of focus.'],
    ['a focus timer stopped at once', 'focus', 0, 'Less than a minute, so nothing was counted.'],
    ['a break', 'break', 0, 'Counted 0 min of focus.'],
  ] as const)('status after %s', async (_name, type, minutes, text) => {
    const client = new FakeClient();
    const start = Date.now();
    client.state.focus.state = { type, minutes: 30, start, end: start + 30 * 60000 };
    client.onMutate = async () => ({ snapshot: client.state, creditedMinutes: minutes, message: 'Counted 0 min of focus.' });
    await mount(client);
    await act(async () => void (await props.run({ kind: 'stop_timer' })));
    expect(screen.getByRole('status').textContent).toContain(text);
  });
});

// The desktop host sends "tolvik://changed" after a change's job and before its answer, which
// already holds the new snapshot.
describe('a tick through the desktop host', () => {
  const tick = { kind: 'set_task', date: '2026-01-01', task: 'Take a walk', done: true } as const;

  it.each([
    { name: 'the change alone', fetches: 0 },
    { name: "another writer's change announced while it runs", foreignDuring: true, fetches: 1 },
    { name: 'another change announced after its answer', foreignAfter: true, fetches: 1 },
    { name: 'a refused change', refused: true, fetches: 1 },
  ])('$name: the page fetches the snapshot $fetches more time(s)', async (c) => {
    const snapshot = sampleSnapshot(new Date());
    let listener: ((message: unknown) => void) | undefined;
    const announce = () => listener?.({ event: 'tolvik://changed', listenerId: 7, payload: null });
    const host = fakeHost((cmd, args) => {
      if (cmd === 'plugin:event|listen') {
        listener = host.fns.get(args!.fnId as number);
        return 7;
      }
      if (cmd === 'get_snapshot') return structuredClone(snapshot);
      if (cmd !== 'mutate') return null;
      if (c.foreignDuring) announce();
      announce();
      if (c.refused) throw 'Unknown task';
      return { snapshot: structuredClone(snapshot) };
    });
    render(<AppShell client={new DesktopDataClient(host)} />);
    await flush();
    const fetched = () => vi.mocked(host.invoke).mock.calls.filter(([cmd]) => cmd === 'get_snapshot').length;
    const before = fetched();
    expect(before).toBe(1);
    await act(async () => void (await props.run(tick)));
    if (c.foreignAfter) await act(async () => announce());
    await flush();
    expect(fetched() - before).toBe(c.fetches);
  });
});

describe('refreshing', () => {
  it('drops an answer that arrives after a newer one', async () => {
    const client = new FakeClient();
    await mount(client);
    const slow = deferred<Snapshot>();
    const old = structuredClone(client.state);
    old.settings.habits.title = 'Old';
    client.nextSnapshot = () => slow.promise;
    await act(async () => client.emit());
    client.state.settings.habits.title = 'New';
    await act(async () => client.emit());
    await act(async () => slow.resolve(old));
    expect(props.snapshot.settings.habits.title).toBe('New');
  });

  it('reports a failed first load and offers a refresh', async () => {
    const client = new FakeClient();
    client.nextSnapshot = () => Promise.reject(new Error('Choose a data folder'));
    await mount(client);
    expect(screen.getByText('Data unavailable. Choose refresh to retry.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Refresh data' }));
    await flush();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('probe')).toBeTruthy();
  });
});

describe('settling an expired timer', () => {
  it('settles each timer once, and again only after "Refresh data"', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    const client = new FakeClient();
    const start = Date.now();
    client.state.focus.state = { type: 'focus', minutes: 1, start, end: start + 60000 };
    client.onMutate = () => Promise.reject(new Error('Fix data errors before writing; original files have been preserved'));
    await mount(client);
    expect(client.mutateCalls).not.toHaveBeenCalled();
    for (let i = 0; i < 5; i++) await act(async () => void vi.advanceTimersByTime(30000));
    expect(client.mutateCalls.mock.calls.map(([op]) => op.kind)).toEqual(['settle_timer']);
    fireEvent.click(screen.getByRole('button', { name: 'Refresh data' }));
    await flush();
    await act(async () => void vi.advanceTimersByTime(1000));
    expect(client.mutateCalls).toHaveBeenCalledTimes(2);
  });

  // Only a problem with the files stops writing; the runtime's own failures never do.
  it.each([
    ['a damaged file pauses writes', { file: 'focus-timer.json', message: 'Invalid JSON' }, true],
    ['a conflict copy that cannot be read pauses writes', { file: 'focus-timer (1).json', message: 'Invalid JSON' }, true],
    ['a runtime issue does not', { file: 'runtime:notifications', message: 'No notification service' }, false],
  ])('%s', async (_name, issue, paused) => {
    const client = new FakeClient();
    const start = Date.now() - 120000;
    client.state.focus.state = { type: 'focus', minutes: 1, start, end: start + 60000 };
    client.state.issues = [issue];
    await mount(client);
    expect(props.busy).toBe(paused);
    expect(client.mutateCalls).toHaveBeenCalledTimes(paused ? 0 : 1);
    expect(screen.getByText(issue.file)).toBeTruthy();
    expect(screen.getByText(issue.message, { exact: false })).toBeTruthy();
    expect(screen.queryAllByText(/Writes are paused/)).toHaveLength(paused ? 1 : 0);
  });
});

describe('keyboard', () => {
  const key = (init: KeyboardEventInit, target: Window | Element = window) =>
    act(async () => void fireEvent.keyDown(target, init));
  const current = () => document.querySelector('[aria-current="page"]')?.textContent;

  it.each([
    ['3 opens the third view', { key: '3' }, 'Habits'],
    ['Ctrl+3 too', { key: '3', ctrlKey: true }, 'Habits'],
    ['Shift+3 does not', { key: '3', shiftKey: true }, 'Today'],
    ['Alt+3 does not', { key: '3', altKey: true }, 'Today'],
    ['0 does nothing', { key: '0' }, 'Today'],
    ['a repeat does nothing', { key: '3', repeat: true }, 'Today'],
    ['9 beyond the list does nothing', { key: '9' }, 'Today', (c: FakeClient) => (c.state.preferences.features.sleep = false)],
  ])('%s', async (_name, init, view, patch?: (c: FakeClient) => void) => {
    const client = new FakeClient();
    patch?.(client);
    await mount(client);
    await key(init);
    expect(current()).toContain(view);
  });

  // Only a control that takes typed text keeps a digit; a tick box or switch does not.
  it.each([
    ['a text field', '<input type="text">', 'Today'],
    ['a number field', '<input type="number">', 'Today'],
    ['a text area', '<textarea></textarea>', 'Today'],
    ['an editable element', '<div contenteditable="true"></div>', 'Today'],
    ['a tick box', '<input type="checkbox">', 'Habits'],
    ['a switch', '<input type="checkbox" role="switch">', 'Habits'],
    ['a radio button', '<input type="radio">', 'Habits'],
    ['a button', '<button type="button">go</button>', 'Habits'],
  ])('3 pressed on %s', async (_name, html, view) => {
    await mount(new FakeClient());
    const host = document.createElement('div');
    host.innerHTML = html;
    document.body.append(host);
    await key({ key: '3' }, host.firstElementChild!);
    expect(current()).toContain(view);
  });

  // The palette's dialog stays in the page while closed; only a shown dialog holds the keys.
  it.each([
    ['an open dialog element', '<dialog open>x</dialog>', 'Today'],
    ['a shown element with the dialog role', '<div role="dialog">x</div>', 'Today'],
    ['a closed dialog element with the dialog role', '<dialog role="dialog">x</dialog>', 'Habits'],
    ['a hidden element with the dialog role', '<div role="dialog" hidden>x</div>', 'Habits'],
    ['a dialog role inside a hidden part', '<div hidden><div role="alertdialog">x</div></div>', 'Habits'],
  ])('3 pressed beside %s', async (_name, html, view) => {
    await mount(new FakeClient());
    const host = document.createElement('div');
    host.innerHTML = html;
    document.body.append(host);
    await key({ key: '3' });
    expect(current()).toContain(view);
  });

  it('Ctrl+Shift+Enter starts the first focus length, and lets the key through with focus off', async () => {
    // The no-phone question depends on the hour: keep the clock in the morning of the sample day.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 29, 10));
    const client = new FakeClient(new Date(2026, 2, 29, 10));
    await mount(client);
    const init = { key: 'Enter', ctrlKey: true, shiftKey: true };
    await key(init);
    expect(client.mutateCalls).toHaveBeenLastCalledWith({ kind: 'start_timer', timerType: 'focus', minutes: 25 });

    client.state.preferences.features.focus = false;
    await act(async () => client.emit());
    const event = new KeyboardEvent('keydown', { ...init, cancelable: true });
    await act(async () => void window.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(false);
    expect(client.mutateCalls).toHaveBeenCalledTimes(1);
  });
  it.each([
    ['answers beside a runtime issue', 'runtime:tray', 1],
    ['stays out while a file is damaged', 'sleep-data.json', 0],
  ])('Ctrl+Shift+Enter %s', async (_name, file, sent) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 29, 10));
    const client = new FakeClient(new Date(2026, 2, 29, 10));
    client.state.issues = [{ file, message: 'broken' }];
    await mount(client);
    await key({ key: 'Enter', ctrlKey: true, shiftKey: true });
    expect(client.mutateCalls).toHaveBeenCalledTimes(sent);
  });
});

describe('frame', () => {
  it('names each view button by its label and gives its digit as a key shortcut', async () => {
    await mount(new FakeClient());
    const habits = screen.getByRole('button', { name: 'Habits' });
    expect(habits.getAttribute('aria-keyshortcuts')).toBe('3');
  });

  it('keeps the status line in the page before its text arrives, so the text is announced', async () => {
    await mount(new FakeClient());
    const region = screen.getByRole('status');
    expect(region.textContent).toBe('');
    await act(async () => void (await props.run({ kind: 'stop_plan' })));
    expect(screen.getByRole('status')).toBe(region);
    expect(region.textContent).toContain('Saved.');
    fireEvent.click(within(region).getByRole('button', { name: 'Dismiss status' }));
    expect(screen.getByRole('status')).toBe(region);
    expect(region.textContent).toBe('');
  });

  it.each([
    ['the placeholder list, on Today', ['First habit'], '1', true],
    ['the placeholder list, on another page', ['First habit'], '3', false],
    ['a second task', ['First habit', 'Read'], '1', false],
  ])('the setup nudge with %s', async (_n, tasks, key, shown) => {
    const client = new FakeClient();
    client.state.settings.habits.tasks = tasks;
    client.state.settings.habits.focusThresholds = {};
    await mount(client);
    await act(async () => void fireEvent.keyDown(window, { key }));
    expect(screen.queryByText('Your task list still has the placeholder “First habit”.') !== null).toBe(shown);
    expect(screen.queryByRole('button', { name: 'Set up Tolvik →' }) !== null).toBe(shown);
  });

  it('falls back to Today when the current view disappears', async () => {
    const client = new FakeClient();
    await mount(client);
    await act(async () => void fireEvent.keyDown(window, { key: '5' }));
    expect(document.querySelector('[aria-current="page"]')?.textContent).toContain('Sleep');
    client.state.preferences.features.sleep = false;
    await act(async () => client.emit());
    expect(document.querySelector('[aria-current="page"]')?.textContent).toContain('Today');
  });

  it('shows conflict notices with the platform wording and asks before discarding', async () => {
    window.tolvikHost = { invoke: vi.fn(), register: vi.fn(), unregister: vi.fn() };
    const client = new FakeClient();
    client.state.conflicts = [{ file: 'tolvik-settings (1).json', canonical: 'tolvik-settings.json' }];
    const resolve = vi.spyOn(client, 'resolveConflict');
    await mount(client);
    expect(screen.getByText('Sync conflict · tolvik-settings (1).json')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Discard copy…' }));
    const dialog = await screen.findByRole('alertdialog');
    expect(dialog.textContent).toContain('Permanently discard conflict copy “tolvik-settings (1).json”?');
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Confirm' })));
    expect(resolve).toHaveBeenCalledWith('tolvik-settings (1).json', 'discard');
    expect(screen.getByRole('status').textContent).toContain('Conflict copy discarded.');
  });

  it('renders remote text as text, never as markup', async () => {
    const client = new FakeClient();
    client.state.issues = [{ file: '<img src=x onerror=alert(1)>', message: '<b>bold</b>' }];
    await mount(client);
    expect(document.querySelector('img')).toBeNull();
    expect(screen.getByText('<img src=x onerror=alert(1)>')).toBeTruthy();
  });

  it('saves the opposite theme from the header button', async () => {
    const client = new FakeClient();
    const saved = vi.fn(async (p) => ({ ...client.state, preferences: p }));
    client.onPreferences = saved;
    await mount(client);
    fireEvent.click(screen.getByRole('button', { name: 'Switch to day appearance' }));
    await flush();
    expect(saved.mock.calls[0]![0].themeMode).toBe('day');
    expect(document.documentElement.dataset.theme).toBe('day');
    expect(document.documentElement.style.getPropertyValue('--background')).toBe('');
    expect(document.documentElement.style.getPropertyValue('--gap')).toBe('2px');
    expect(props.snapshot.settings.appearance.background).toBe('#f4f3ed');
  });
});

describe('settings the shell runs in', () => {
  it('in a plain browser runs the demo and asks with the browser box', async () => {
    const ask = vi.fn(() => true);
    vi.stubGlobal('confirm', ask);
    render(<AppShell />);
    await flush();
    expect(screen.getByText('IN-MEMORY DEMO')).toBeTruthy();
    expect(screen.getByText('MEMORY ONLY / NO SYNC')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Remove demo data' }));
    await flush();
    expect(ask).toHaveBeenCalledWith('Clear the demo data and start from a blank day? It is only in this tab.');
    expect(props.snapshot.settings.habits.tasks).toEqual(['First habit']);
  });

  it('reports live updates that cannot start', async () => {
    const client = new FakeClient();
    client.subscribe = () => Promise.reject(new Error('plugin:event|listen is not allowed'));
    client.nextSnapshot = () => new Promise(() => {}); // the first load never answers
    await mount(client);
    expect(screen.getByRole('alert').textContent).toContain('Live updates unavailable: plugin:event|listen is not allowed');
  });

  it('answers no when the web view cannot show a dialog', async () => {
    window.tolvikHost = { invoke: vi.fn(), register: vi.fn(), unregister: vi.fn() };
    const showModal = HTMLDialogElement.prototype.showModal;
    // @ts-expect-error: a web view without modal dialogs
    HTMLDialogElement.prototype.showModal = undefined;
    try {
      await mount(new FakeClient());
      let answer: boolean | undefined;
      await act(async () => void (answer = await props.confirm('Sure?')));
      expect(answer).toBe(false);
      expect(screen.getByRole('alert').textContent).toContain(
        'Could not confirm this action: This web view cannot show confirmation dialogs; the action was not performed.',
      );
    } finally {
      HTMLDialogElement.prototype.showModal = showModal;
    }
  });

  it('gives key hints to the first nine views only', async () => {
    const client = new FakeClient();
    for (const id of ['a', 'b', 'c', 'd']) {
      client.state.spaces.spaces.push({
        id,
        name: id,
        color: '#112233',
        habits: { title: id, logId: id, startDate: '2026-01-01', endDate: '', tasks: ['t'], archivedTasks: [], dayCompleteMin: 1 },
        subtasks: {},
        countdowns: [],
      });
    }
    await mount(client);
    expect(screen.getAllByRole('button').filter((b) => b.classList.contains('nav-item'))).toHaveLength(13);
    expect(document.querySelectorAll('.nav kbd')).toHaveLength(9);
  });
});

describe('a page that fails', () => {
  it('keeps the frame, shows the failure and reloads the data on request', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let broken = true;
    views.pages.Today = (p: ShellViewProps) => {
      if (broken) throw new Error('Expected a finite number');
      return Probe(p);
    };
    const client = new FakeClient();
    await mount(client);
    expect(screen.getByRole('navigation', { name: 'Modules' })).toBeTruthy();
    expect(screen.getByText('SMALL SQUARES. BIG PICTURE.')).toBeTruthy();
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain('Expected a finite number');

    const loads = client.snapshotCalls.mock.calls.length;
    broken = false;
    fireEvent.click(within(alert).getByRole('button', { name: 'Refresh data' }));
    await flush();
    expect(client.snapshotCalls).toHaveBeenCalledTimes(loads + 1);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('probe')).toBeTruthy();
  });

  it('leaves the other pages working', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const countdown = views.pages.Countdown;
    views.pages.Today = () => {
      throw new Error('Invalid date');
    };
    views.pages.Countdown = Probe;
    try {
      await mount(new FakeClient());
      expect(screen.getByRole('alert').textContent).toContain('Invalid date');
      await act(async () => void fireEvent.keyDown(window, { key: '2' }));
      expect(screen.queryByRole('alert')).toBeNull();
      expect(screen.getByText('probe')).toBeTruthy();
    } finally {
      views.pages.Countdown = countdown;
    }
  });
});
