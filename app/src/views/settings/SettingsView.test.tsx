import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DemoDataClient, sampleSnapshot } from '../../client/DemoDataClient';
import { errorText } from '../../lib/status';
import type { Operation, Preferences, Snapshot, Space } from '../../lib/types';
import '..'; // the feature modules register their pages there
import type { UpdaterClient } from '../../client/UpdaterClient';
import { restartQuestion } from '../../lib/update';
import { fakeHost } from '../../test/fakes';
import { SettingsView } from './SettingsView';

afterEach(() => {
  cleanup();
  delete window.tolvikHost;
});

const now = new Date(2026, 2, 10, 10);

interface Options {
  patch?: (s: Snapshot) => void;
  confirm?: (message: string) => Promise<boolean>;
}

/** The page over the demo's own client, so each request changes the snapshot it shows next. */
function mount({ patch = () => {}, confirm = async () => true }: Options = {}) {
  const client = new DemoDataClient(() => now);
  const sent: Operation[] = [];
  const saved: Preferences[] = [];
  const failures: string[] = [];
  // An updater with a release ready at once, so "Restart now" shows whether Settings holds unsaved work.
  const updater: UpdaterClient = {
    supported: true,
    version: async () => '0.4.0',
    check: async () => ({ version: '0.5.0', notes: '', date: null }),
    downloadAndInstall: async () => {},
    restart: vi.fn(async () => {}),
  };
  const openSetup = vi.fn();
  const confirmSpy = vi.fn(confirm);
  let setShown: (s: Snapshot) => void = () => {};
  const first = sampleSnapshot(now);
  patch(first);
  function Harness() {
    const [snapshot, setSnapshot] = useState(first);
    setShown = setSnapshot;
    const request = async (send: () => Promise<Snapshot>) => {
      try {
        setSnapshot(await send());
        return true;
      } catch (e) {
        failures.push(errorText(e));
        return false;
      }
    };
    return (
      <SettingsView
        snapshot={snapshot}
        now={now}
        busy={false}
        run={(op) => {
          sent.push(op);
          return request(async () => (await client.mutate(op)).snapshot);
        }}
        confirm={confirmSpy}
        savePreferences={(p) => {
          saved.push(p);
          return request(() => client.setPreferences(p));
        }}
        navigate={() => {}}
        openSetup={openSetup}
        updater={updater}
      />
    );
  }
  render(<Harness />);
  return {
    sent,
    saved,
    failures,
    openSetup,
    confirm: confirmSpy,
    /** Installs the release and restarts; answers whether Settings asked about unsaved changes first. */
    unsaved: async () => {
      await click('Check for updates');
      await click('Restart now');
      expect(updater.restart).toHaveBeenCalled();
      return confirmSpy.mock.calls.some(([m]) => m === restartQuestion);
    },
    show: (s: Snapshot) => act(() => setShown(s)),
  };
}

const click = (name: string | RegExp, scope: HTMLElement = document.body) =>
  act(async () => void fireEvent.click(within(scope).getByRole('button', { name })));
const type = (label: string | RegExp, value: string) =>
  act(async () => void fireEvent.change(screen.getByLabelText(label), { target: { value } }));
const section = (title: string | RegExp) => screen.getByRole('heading', { name: title }).closest('section') as HTMLElement;
const alertIn = (title: string) => within(section(title)).queryByRole('alert')?.textContent ?? '';
const editorForm = () => section('Make it your day').querySelector('fieldset') as HTMLFieldSetElement;

describe('the shared settings editor', () => {
  it.each([
    ['a blank list piece', 'Focus Options', '25, , 50', 'Focus Options: enter comma-separated whole minutes.'],
    ['a fraction in a list', 'Focus Options', '25, 50.5', 'focus.focusOptions.1: Expected a whole number'],
    ['a completion minimum above the task count', 'Day Complete Min', '9', 'Settings: Completion minimum exceeds task count'],
    ['an emptied number field', 'Min Done Opacity', '', 'appearance.minDoneOpacity: Enter a number'],
  ])('refuses %s on its error line and sends nothing', async (_name, label, value, message) => {
    const page = mount();
    await type(label, value);
    await click('Save shared settings ↗');
    expect(alertIn('Make it your day')).toBe(message);
    expect(page.sent).toEqual([]);
    expect(await page.unsaved()).toBe(true);
  });

  it('saves the checked draft, then takes it as its new base', async () => {
    const page = mount();
    await type('Focus Options', '20, 40');
    await type('Take a walk · minutes / day', '30');
    await click('Save shared settings ↗');
    expect(page.sent).toHaveLength(1);
    const op = page.sent[0] as Extract<Operation, { kind: 'save_settings' }>;
    expect(op.settings.focus.focusOptions).toEqual([20, 40]);
    expect(op.settings.habits.focusThresholds).toEqual({ 'Take a walk': 30 });
    expect((screen.getByLabelText('Focus Options') as HTMLInputElement).value).toBe('20, 40');
    expect(screen.queryByText(/Settings changed outside this editor/)).toBeNull();
    expect(await page.unsaved()).toBe(false);
  });

  it('goes stale when the task manager adds a task, and stays disabled until reloaded', async () => {
    const page = mount();
    const countdownTitle = () => screen.getAllByLabelText('Title')[0] as HTMLInputElement;
    await act(async () => void fireEvent.change(countdownTitle(), { target: { value: 'Draft title' } }));
    await type('New task', '  Stretch ');
    await click('Add task +');
    expect(page.sent.at(-1)).toMatchObject({ kind: 'save_settings' });
    const sentTasks = (page.sent.at(-1) as Extract<Operation, { kind: 'save_settings' }>).settings.habits.tasks;
    expect(sentTasks.at(-1)).toBe('Stretch');
    expect((screen.getByLabelText('New task') as HTMLInputElement).value).toBe('');
    screen.getByText(/Settings changed outside this editor\. Reload before editing or saving/);
    expect(editorForm().disabled).toBe(true);
    await click('Reload settings');
    expect(screen.queryByText(/Settings changed outside this editor/)).toBeNull();
    expect(editorForm().disabled).toBe(false);
    expect(countdownTitle().value).not.toBe('Draft title');
    screen.getByLabelText('Stretch · minutes / day');
  });
});

describe('the task manager', () => {
  it.each([
    ['one task', ['Only'], true],
    ['two tasks', ['One', 'Two'], false],
  ])('with %s, Archive… is disabled: %s', (_name, tasks, disabled) => {
    mount({ patch: (s) => ((s.settings.habits.tasks = tasks), (s.settings.habits.focusThresholds = {})) });
    const buttons = screen.getAllByRole('button', { name: 'Archive…' }) as HTMLButtonElement[];
    expect(buttons.every((b) => b.disabled === disabled)).toBe(true);
  });

  it('keeps Rename… off for the same name with blanks, and sends the trimmed name once confirmed', async () => {
    const page = mount();
    const rename = () => within(screen.getByLabelText('New name for Take a walk').closest('li')!).getByRole('button', { name: 'Rename…' }) as HTMLButtonElement;
    await type('New name for Take a walk', '  Take a walk  ');
    expect(rename().disabled).toBe(true);
    await type('New name for Take a walk', '   ');
    expect(rename().disabled).toBe(true);
    await type('New name for Take a walk', ' Go outside ');
    await act(async () => void fireEvent.click(rename()));
    expect(page.confirm).toHaveBeenCalledWith('Rename “Take a walk” to “Go outside” across ALL history and focus tags?');
    expect(page.sent).toEqual([{ kind: 'rename_task', from: 'Take a walk', to: 'Go outside' }]);
    screen.getByLabelText('New name for Go outside');
  });

  it('archives only after the question is answered yes', async () => {
    let answer = false;
    const page = mount({ confirm: async () => answer });
    const archive = () => within(screen.getByLabelText('New name for Read a chapter').closest('li')!).getByRole('button', { name: 'Archive…' });
    await act(async () => void fireEvent.click(archive()));
    expect(page.sent).toEqual([]);
    answer = true;
    await act(async () => void fireEvent.click(archive()));
    expect(page.sent).toEqual([{ kind: 'archive_task', task: 'Read a chapter' }]);
    screen.getByText('Archived: Read a chapter');
  });

  it.each([
    ['an active task', 'Take a walk'],
    ['an archived task', 'Old habit'],
    ['blanks only', '   '],
  ])('refuses to add %s on the editor’s line and sends nothing', async (_name, value) => {
    const page = mount({ patch: (s) => (s.settings.habits.archivedTasks = ['Old habit']) });
    await type('New task', value);
    await act(async () => void fireEvent.submit(screen.getByLabelText('New task').closest('form')!));
    expect(alertIn('Make it your day')).toBe('Choose a new, unique task name.');
    expect(page.sent).toEqual([]);
  });
});

describe('the preferences panel', () => {
  const select = (label: string) => screen.getByLabelText(label) as HTMLSelectElement;

  it('shows a stored next-deadline label as a locked entry while the radar is off, until another is picked', async () => {
    mount({
      patch: (s) => {
        s.preferences.features.radar.enabled = false;
        s.preferences.trayDisplay = 'nextDeadline';
      },
    });
    const locked = within(select('Menu-bar label')).getByRole('option', { name: 'Next deadline (Radar is off)' }) as HTMLOptionElement;
    expect([select('Menu-bar label').value, locked.disabled]).toEqual(['nextDeadline', true]);
    await act(async () => void fireEvent.change(select('Menu-bar label'), { target: { value: 'bedtime' } }));
    expect(within(select('Menu-bar label')).queryByRole('option', { name: /Next deadline/ })).toBeNull();
  });

  it('offers the tray labels with their texts as written', () => {
    mount({ patch: (s) => void (s.preferences.features.radar.enabled = true) });
    expect(Array.from(select('Menu-bar label').options, (o) => o.text)).toEqual([
      'Auto · timer, then bedtime',
      "Today's focus minutes",
      "Today's focus hours",
      "Today's focus blocks",
      'Active timer',
      'Time until bed',
      'Next task',
      'Countdown days left',
      'Next deadline',
    ]);
  });

  it('keeps a folder being edited, with its consent, when the theme changes elsewhere', async () => {
    const page = mount();
    await type('Data folder path', '/shared/Tolvik');
    fireEvent.click(screen.getByLabelText('This is my real shared data (explicit opt-in)'));
    fireEvent.click(screen.getByLabelText('I understand this connects real data, shared with my phone.'));
    const stored = sampleSnapshot(now);
    stored.preferences.themeMode = 'day';
    stored.preferences.launchAtLogin = true;
    await page.show(stored);
    expect((screen.getByLabelText('Data folder path') as HTMLInputElement).value).toBe('/shared/Tolvik');
    expect((screen.getByLabelText(/I understand/) as HTMLInputElement).checked).toBe(true);
    expect(select('Appearance').value).toBe('day');
    expect((screen.getByLabelText('Launch at login') as HTMLInputElement).checked).toBe(true);
    expect(await page.unsaved()).toBe(true);
  });

  it('refuses a blank folder itself, and a save the back end refuses keeps the draft', async () => {
    const page = mount();
    await type('Data folder path', '   ');
    await click('Save Mac preferences ↗');
    expect(alertIn('On this Mac')).toBe('Enter a data folder and valid desktop preferences.');
    expect(page.saved).toEqual([]);
    await type('Data folder path', '/elsewhere');
    await click('Save Mac preferences ↗');
    expect(page.saved).toHaveLength(1);
    expect(page.failures).toEqual(['OS preferences and real folders require the desktop app. Browser demo has no filesystem access.']);
    expect(alertIn('On this Mac')).toBe('');
    expect((screen.getByLabelText('Data folder path') as HTMLInputElement).value).toBe('/elsewhere');
    expect(await page.unsaved()).toBe(true);
  });
});

describe('the Drive button inside the desktop window', () => {
  const host = (answer: () => Promise<unknown>) => {
    window.tolvikHost = { invoke: vi.fn(answer), register: vi.fn(), unregister: vi.fn() };
    return window.tolvikHost;
  };

  it('fills the folder and real data, saves nothing, and gates the save on consent and a confirmation', async () => {
    const h = host(async () => '/home/u/Google Drive/My Drive/Tolvik');
    let answer = false;
    const page = mount({ confirm: async () => answer });
    await click('Use a Google Drive folder');
    expect(h.invoke).toHaveBeenCalledWith('google_drive_folder');
    expect((screen.getByLabelText('Data folder path') as HTMLInputElement).value).toBe('/home/u/Google Drive/My Drive/Tolvik');
    expect((screen.getByLabelText('This is my real shared data (explicit opt-in)') as HTMLInputElement).checked).toBe(true);
    expect(page.saved).toEqual([]);
    const save = screen.getByRole('button', { name: 'Save PC preferences ↗' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.click(screen.getByLabelText('I understand this connects real data, shared with my other computers.'));
    expect(save.disabled).toBe(false);
    await act(async () => void fireEvent.click(save));
    expect(page.confirm).toHaveBeenCalledWith(
      'Connect this real data folder? Tolvik will read its JSON files and back up managed files before its first write. Every computer that uses this folder will share changes.',
    );
    expect(page.saved).toEqual([]);
    answer = true;
    await act(async () => void fireEvent.click(save));
    expect(page.saved).toHaveLength(1);
    expect(page.saved[0]).toMatchObject({ dataFolder: '/home/u/Google Drive/My Drive/Tolvik', realData: true });
  });

  it.each([
    ['the command’s text', () => Promise.reject('No Google Drive folder found. Install Google Drive for desktop from https://example.test'), 'No Google Drive folder found. Install Google Drive for desktop from https://example.test'],
    ['no text', () => Promise.reject(''), 'Could not find Google Drive.'],
  ])('shows %s when the search fails', async (_name, answer, text) => {
    host(answer);
    mount();
    await click('Use a Google Drive folder');
    expect(alertIn('On this PC')).toBe(text);
  });

  it('is not offered once real data is connected', () => {
    host(async () => '');
    mount({ patch: (s) => (s.preferences.realData = true) });
    expect(screen.queryByRole('button', { name: 'Use a Google Drive folder' })).toBeNull();
  });
});

describe('the shortcut field inside the desktop window', () => {
  const noShortcuts = 'This desktop offers no global shortcuts, so the shortcut does nothing here.';
  const shortcutHint = 'Write modifiers and one key joined by “+”, such as CommandOrControl+Shift+F or Alt+F9. Empty disables it.';
  const hint = () => {
    const field = screen.getByLabelText('Global focus shortcut');
    return document.getElementById(field.getAttribute('aria-describedby') ?? '')?.textContent ?? '';
  };

  const taken = 'The shortcut CommandOrControl+Shift+F is taken by another program';
  it.each([
    ['a desktop with global shortcuts, the shortcut bound', { globalShortcuts: true, shortcut: 'bound' }, ''],
    ['no shortcut saved', { globalShortcuts: true, shortcut: 'none' }, ''],
    ['a desktop without them', { globalShortcuts: false, shortcut: 'unbound' }, noShortcuts],
    ['a shortcut another program holds', { globalShortcuts: true, shortcut: 'unbound', problem: taken }, `Not bound. ${taken}.`],
    ['a shortcut not bound for a reason unknown', { globalShortcuts: true, shortcut: 'unbound' }, 'Not bound.'],
    [
      'a desktop that has not answered yet',
      { globalShortcuts: true, shortcut: 'waiting' },
      'The desktop has not answered yet, so the saved shortcut is not bound.',
    ],
    ['a plain browser', undefined, ''],
  ])('%s', async (_name, status, note) => {
    if (status) window.tolvikHost = fakeHost((cmd) => (cmd === 'shortcut_status' ? status : null));
    mount();
    await act(async () => {});
    expect(hint()).toBe(`${note ? `${note} ` : ''}${shortcutHint}`);
  });

  it('asks again with the next snapshot, as the desktop answers or a portal comes later', async () => {
    let status: object = { globalShortcuts: false, shortcut: 'unbound' };
    window.tolvikHost = fakeHost((cmd) => (cmd === 'shortcut_status' ? status : null));
    const page = mount();
    await act(async () => {});
    expect(hint()).toContain(noShortcuts);
    status = { globalShortcuts: true, shortcut: 'waiting' };
    await page.show(sampleSnapshot(now));
    await act(async () => {});
    expect(hint()).toContain('The desktop has not answered yet');
    status = { globalShortcuts: true, shortcut: 'bound' };
    await page.show(sampleSnapshot(now));
    await act(async () => {});
    expect(hint()).toBe(shortcutHint);
  });
});

describe('start fresh and the keyboard list', () => {
  it('removes the sample data after the question, then opens setup', async () => {
    const page = mount();
    await click('Remove sample data…');
    expect(page.sent).toEqual([{ kind: 'reset_starter' }]);
    expect(page.openSetup).toHaveBeenCalledTimes(1);
    await click('Run setup again');
    expect(page.openSetup).toHaveBeenCalledTimes(2);
  });

  it('lists every view but numbers only nine with twelve spaces and every page on', () => {
    const space = (i: number): Space => ({
      id: `s${i}`,
      name: `Space ${i}`,
      color: '#58a6ff',
      habits: { title: 'T', logId: `L${i}`, startDate: '2026-01-01', endDate: '', tasks: ['x'], archivedTasks: [], dayCompleteMin: 1 },
      subtasks: {},
      countdowns: [],
    });
    mount({
      patch: (s) => {
        s.spaces.spaces = Array.from({ length: 12 }, (_, i) => space(i + 1));
        s.preferences.features.insights.enabled = true;
        s.preferences.features.radar.enabled = true;
      },
    });
    const list = section('Keyboard, not mouse');
    const terms = [...list.querySelectorAll('dt')].map((d) => d.textContent);
    expect(terms[0]).toBe('1–9');
    const labels = list.querySelector('dd')!.textContent!.split(' / ');
    const spaces = Array.from({ length: 12 }, (_, i) => `Space ${i + 1}`);
    expect(labels.slice(0, 18)).toEqual(['Today', 'Countdown', 'Habits', 'Focus', 'Sleep', 'Overview', ...spaces]);
    expect(labels.slice(18)).toContain('Insights');
    expect(labels.at(-1)).toBe('Settings');
  });
});

describe('while the folder has a data issue', () => {
  it('locks the editor, the task manager and sample removal, but preferences and feature switches still save', async () => {
    const page = mount({ patch: (s) => (s.issues = [{ file: 'settings.json', message: 'Expected an object' }]) });
    expect(editorForm().disabled).toBe(true);
    expect((screen.getByLabelText('New task') as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Remove sample data…' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Run setup again' }) as HTMLButtonElement).disabled).toBe(false);
    await act(async () => void fireEvent.change(screen.getByLabelText('Appearance'), { target: { value: 'day' } }));
    await click('Save Mac preferences ↗');
    expect(page.saved.at(-1)!.themeMode).toBe('day');
    const chime = document.querySelector('[data-feature="hourlyChime"]') as HTMLElement;
    await act(async () => void fireEvent.click(within(chime).getByRole('switch')));
    expect(page.saved.at(-1)!.features.hourlyChime.enabled).toBe(true);
    expect(page.failures).toEqual([]);
  });

  it('a runtime issue alone locks nothing', () => {
    mount({ patch: (s) => (s.issues = [{ file: 'runtime:watcher', message: 'Watching failed' }]) });
    expect(editorForm().disabled).toBe(false);
  });
});

describe('platform wording', () => {
  const windowsAgent = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Edg/120.0.0.0';
  const linuxAgent = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15';
  it.each([
    ['windows', windowsAgent, true, ['On this PC', 'Tray label', 'Hide taskbar button (keep Tolvik in the notification area)', /^Auto follows Windows appearance\. Choose light or dark under Settings → Personalization → Colors in Windows; Tolvik uses no location access/]],
    // The Linux window keeps the "windows" wording, but sends no one to a Windows setting.
    ['the Linux window', linuxAgent, true, ['On this PC', 'Tray label', 'Hide taskbar button (keep Tolvik in the notification area)', /^Auto follows your desktop’s appearance\. Choose light or dark in its own appearance settings, such as Settings → Appearance on GNOME or System Settings → Colors & Themes on KDE Plasma; Tolvik uses no location access/]],
    ['mac', linuxAgent, false, ['On this Mac', 'Menu-bar label', 'Hide Dock icon (keep Tolvik in the menu bar)', /^Auto follows macOS appearance\. Set macOS to Auto for its scheduled day\/night changes; /]],
  ] as const)('%s', (_name, agent, desktop, [title, trayLabel, dock, hint]) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
    if (desktop) window.tolvikHost = { invoke: vi.fn(), register: vi.fn(), unregister: vi.fn() };
    mount();
    screen.getByRole('heading', { name: title });
    screen.getByLabelText(trayLabel);
    screen.getByLabelText(dock);
    screen.getByText(hint);
  });
});
