import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BrowserUpdaterClient, type UpdateInfo, type UpdateProgress, type UpdaterClient } from '../client/UpdaterClient';
import { deferred, type Deferred } from '../test/fakes';
import { UpdatePanel } from './UpdatePanel';

beforeEach(() => {
  localStorage.setItem('tolvik.section-open.Updates', '1');
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(cleanup);

class FakeUpdater implements UpdaterClient {
  readonly supported = true;
  check = vi.fn<() => Promise<UpdateInfo | null>>();
  install: { done: Deferred<void>; report: (p: UpdateProgress) => void } | null = null;
  restart = vi.fn(async () => {});
  constructor(readonly version: () => Promise<string> = async () => '0.4.0') {}

  downloadAndInstall(report: (p: UpdateProgress) => void): Promise<void> {
    this.install = { done: deferred(), report };
    return this.install.done.promise;
  }
}

const info: UpdateInfo = { version: '0.5.0', notes: '  <b>Faster</b> start.\n  ', date: '2026-03-01T10:00:00Z' };
const mount = (updater: UpdaterClient, props: Partial<Parameters<typeof UpdatePanel>[0]> = {}) =>
  render(<UpdatePanel updater={updater} busy={false} hasUnsavedChanges={() => false} confirm={async () => true} {...props} />);
const panel = () => screen.getByRole('heading', { name: 'Updates' }).closest('section')!;
const status = () => screen.getByRole('status').textContent;
const button = () => screen.getAllByRole('button').at(-1) as HTMLButtonElement;

describe('the update panel', () => {
  it('in a plain browser shows only the version and the desktop-only caption', async () => {
    mount(new BrowserUpdaterClient());
    await act(async () => {});
    expect(panel().textContent).toBe(
      'UpdatesONLY WHEN YOU ASK↙Version 0.4.0Updates are available in the desktop app. This browser demo never checks for them.',
    );
  });

  it('checks, downloads with progress, survives being closed and reopened, and offers the restart', async () => {
    const updater = new FakeUpdater();
    const found = deferred<UpdateInfo | null>();
    updater.check.mockReturnValue(found.promise);
    const first = mount(updater);
    await act(async () => {});
    expect(screen.getByText('Version 0.4.0')).toBeTruthy();
    expect(status()).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    expect(status()).toBe('Checking for updates…');
    expect(button().disabled).toBe(true);
    await act(async () => found.resolve(info));
    expect(status()).toBe('Downloading Tolvik 0.5.0…');
    expect(screen.getByText(/^Tolvik 0\.5\.0 · /).textContent).toBe(
      `Tolvik 0.5.0 · ${new Intl.DateTimeFormat(undefined, { dateStyle: 'medium' }).format(new Date(info.date!))}`,
    );
    const notes = screen.getByLabelText('Release notes');
    expect([notes.tagName, notes.tabIndex, notes.textContent]).toEqual(['PRE', 0, '<b>Faster</b> start.']);
    expect(screen.getByText('Starting download…')).toBeTruthy();
    await act(async () => updater.install!.report({ downloaded: 0, total: null }));
    expect(screen.getByText('0.0 MB downloaded…')).toBeTruthy();
    await act(async () => updater.install!.report({ downloaded: 1572864, total: null }));
    expect(screen.getByText('1.5 MB downloaded…')).toBeTruthy();

    first.unmount();
    await act(async () => updater.install!.report({ downloaded: 1048576, total: 4194304 }));
    mount(updater);
    expect(status()).toBe('Downloading Tolvik 0.5.0…');
    const bar = screen.getByRole('progressbar', { name: 'Download progress' });
    expect(bar.getAttribute('aria-valuenow')).toBe('25');
    expect(screen.getByText('25%')).toBeTruthy();
    expect(button().textContent).toBe('Check for updates');
    expect(button().disabled).toBe(true);

    await act(async () => updater.install!.done.resolve());
    expect(status()).toBe('Tolvik 0.5.0 is ready. Restart to finish updating.');
    expect(screen.getByText('Your data is saved on disk, and a running focus timer keeps its time through the restart.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Restart now' }));
    await act(async () => {});
    expect(status()).toBe('Restarting…');
    expect(button().textContent).toBe('Restart now');
    expect(button().disabled).toBe(true);
    expect(updater.restart).toHaveBeenCalledTimes(1);
  });

  it('reads Version unknown when the version fails, and says up to date without one', async () => {
    const updater = new FakeUpdater(() => Promise.reject(new Error('not allowed')));
    updater.check.mockResolvedValue(null);
    mount(updater);
    await act(async () => {});
    expect(screen.getByText('Version unknown')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check for updates' })));
    expect(status()).toBe('You’re up to date.');
  });

  it('says which version is current once it is known', async () => {
    const updater = new FakeUpdater();
    updater.check.mockResolvedValue(null);
    mount(updater);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check for updates' })));
    expect(status()).toBe('You’re up to date (v0.4.0).');
  });

  it('shows a failure in an alert and offers Try again, without the release', async () => {
    const updater = new FakeUpdater();
    updater.check.mockResolvedValueOnce(info);
    mount(updater);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check for updates' })));
    await act(async () => updater.install!.done.reject('bad signature'));
    expect(screen.getByRole('alert').textContent).toBe(
      'Update did not finish.Could not download or install Tolvik 0.5.0. Nothing was changed; try again in a moment.',
    );
    expect(status()).toBe('');
    expect(screen.queryByLabelText('Release notes')).toBeNull();
    expect(button().textContent).toBe('Try again');
    expect(button().disabled).toBe(false);
  });

  it('says that updates are not configured, as the host puts it, and offers no retry', async () => {
    const text = 'Updates are not configured in this build: it has no release endpoint or public key.';
    const updater = new FakeUpdater();
    updater.check.mockRejectedValue(text);
    mount(updater);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check for updates' })));
    expect(status()).toBe(text);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByRole('button', { name: /Try again|Check for updates/ })).toBeNull();
    expect(updater.check).toHaveBeenCalledTimes(1);
  });

  it('asks before a restart that would drop unsaved settings, and holds Restart now while busy', async () => {
    const updater = new FakeUpdater();
    updater.check.mockResolvedValue(info);
    const confirm = vi.fn(async () => false);
    const view = mount(updater, { hasUnsavedChanges: () => true, confirm });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check for updates' })));
    await act(async () => updater.install!.done.resolve());
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Restart now' })));
    expect(confirm).toHaveBeenCalledWith('You have unsaved changes in Settings. Restarting will discard them. Restart now?');
    expect(updater.restart).not.toHaveBeenCalled();
    expect(status()).toBe('Tolvik 0.5.0 is ready. Restart to finish updating.');
    view.rerender(<UpdatePanel updater={updater} busy hasUnsavedChanges={() => true} confirm={confirm} />);
    expect(button().disabled).toBe(true);
  });
});
