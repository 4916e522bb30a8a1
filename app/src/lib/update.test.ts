import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateInfo, UpdateProgress, UpdaterClient } from '../client/UpdaterClient';
import { deferred, type Deferred } from '../test/fakes';
import { checkErrorMessage, restartQuestion, UpdateController, updateController, type UpdateState } from './update';

const offline = 'Could not check for updates. Make sure you are online, then try again.';
const later = 'Could not check for updates. Try again in a moment.';
const noTarget = (device: string) => `There’s no update published for this ${device}.`;

describe('a failed check, as the user reads it', () => {
  it.each([
    { name: 'no valid release JSON', error: 'Could not fetch a valid release JSON from the remote', windows: 'No published update was found.' },
    { name: 'ReleaseNotFound in any letter case', error: new Error('ReleaseNotFound'), windows: 'No published update was found.' },
    { name: 'release not found', error: 'release not found', windows: 'No published update was found.' },
    {
      name: 'no fallback platform',
      error: 'None of the fallback platforms `["linux-x86_64"]` were found',
      windows: noTarget('PC'),
      mac: noTarget('Mac'),
    },
    { name: 'TargetNotFound', error: new Error('TargetNotFound(linux)'), windows: noTarget('PC'), mac: noTarget('Mac') },
    { name: 'TargetsNotFound', error: 'targetsnotfound', windows: noTarget('PC'), mac: noTarget('Mac') },
    {
      name: 'target missing from the platforms',
      error: 'the platform `x` was not found in the response `platforms` object',
      windows: noTarget('PC'),
      mac: noTarget('Mac'),
    },
    { name: 'Failed to fetch', error: new TypeError('Failed to fetch'), windows: offline, mac: offline },
    { name: 'a request that could not be sent', error: 'error sending request for url (https://x)', windows: offline },
    { name: 'a DNS failure', error: 'DNS lookup failed', windows: offline },
    { name: 'a refused connection', error: 'Connection refused', windows: offline },
    { name: 'a time-out', error: 'operation timed out', windows: offline },
    { name: 'offline', error: 'The device is OFFLINE', windows: offline },
    { name: 'the first rule wins', error: 'release not found: network down', windows: 'No published update was found.' },
    { name: 'a signature the key does not accept', error: 'The signature does not verify', windows: later },
    { name: 'not a text or an error', error: { code: 3 }, windows: later },
    { name: 'null', error: null, windows: later },
  ])('$name', ({ error, windows, mac }) => {
    expect(checkErrorMessage(error, 'windows')).toBe(windows);
    expect(checkErrorMessage(error, 'mac')).toBe(mac ?? windows);
  });
});

const info: UpdateInfo = { version: '0.5.0', notes: 'Faster.', date: '2026-03-01' };

/** An updater whose every step waits for the test. */
class FakeUpdater implements UpdaterClient {
  readonly supported = true;
  checks: Deferred<UpdateInfo | null>[] = [];
  installs: { done: Deferred<void>; progress: (p: UpdateProgress) => void }[] = [];
  restarts: Deferred<void>[] = [];
  version = vi.fn(async () => '0.4.0');

  check(): Promise<UpdateInfo | null> {
    this.checks.push(deferred());
    return this.checks.at(-1)!.promise;
  }

  downloadAndInstall(progress: (p: UpdateProgress) => void): Promise<void> {
    this.installs.push({ done: deferred(), progress });
    return this.installs.at(-1)!.done.promise;
  }

  restart(): Promise<void> {
    this.restarts.push(deferred());
    return this.restarts.at(-1)!.promise;
  }
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('the update controller', () => {
  let updater: FakeUpdater;
  let c: UpdateController;
  let seen: UpdateState[];
  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    updater = new FakeUpdater();
    c = new UpdateController(updater);
    seen = [c.state];
    // Only state changes: the version's arrival keeps the state as it is.
    c.subscribe(() => {
      if (seen.at(-1) !== c.state) seen.push(c.state);
    });
  });
  afterEach(() => vi.restoreAllMocks());

  async function toReady() {
    const checked = c.check();
    updater.checks[0]!.resolve(info);
    await settle();
    updater.installs[0]!.done.resolve();
    await checked;
  }

  it('goes from checking straight to downloading, follows progress with and without a size, then is ready', async () => {
    const checked = c.check();
    expect(c.state).toEqual({ kind: 'checking' });
    updater.checks[0]!.resolve(info);
    await settle();
    expect(c.state).toEqual({ kind: 'downloading', info, progress: null });
    const report = updater.installs[0]!.progress;
    report({ downloaded: 0, total: null });
    report({ downloaded: 1048576, total: null });
    report({ downloaded: 1048576, total: 4194304 });
    updater.installs[0]!.done.resolve();
    await checked;
    expect(seen.map((s) => ('progress' in s ? s.progress : s.kind))).toEqual([
      'idle',
      'checking',
      null,
      { downloaded: 0, total: null },
      { downloaded: 1048576, total: null },
      { downloaded: 1048576, total: 4194304 },
      'ready',
    ]);
    expect(c.state).toEqual({ kind: 'ready', info });
    report({ downloaded: 9, total: 9 });
    expect(c.state.kind).toBe('ready');
  });

  it('enters current when there is no newer release, and keeps the version it was told', async () => {
    const checked = c.check();
    updater.checks[0]!.resolve(null);
    await checked;
    expect(c.view).toEqual({ state: { kind: 'current' }, version: '0.4.0' });
    expect(updater.version).toHaveBeenCalledTimes(1);
  });

  it('ignores a second press while checking or downloading', async () => {
    const checked = c.check();
    await c.check();
    expect(updater.checks).toHaveLength(1);
    updater.checks[0]!.resolve(info);
    await settle();
    await c.check();
    expect(updater.checks).toHaveLength(1);
    updater.installs[0]!.done.resolve();
    await checked;
  });

  it('turns a failed check into its message and a retry that checks and downloads again', async () => {
    const first = c.check();
    updater.checks[0]!.reject(new TypeError('Failed to fetch'));
    await first;
    expect(c.state).toEqual({ kind: 'error', retry: 'check', message: offline });
    expect(console.error).toHaveBeenCalledWith('Update check failed', expect.any(TypeError));

    const second = c.check();
    updater.checks[1]!.resolve(info);
    await settle();
    updater.installs[0]!.done.reject('signature mismatch');
    await second;
    expect(c.state).toEqual({
      kind: 'error',
      info,
      retry: 'check',
      message: 'Could not download or install Tolvik 0.5.0. Nothing was changed; try again in a moment.',
    });
    expect(console.error).toHaveBeenCalledWith('Update download or install failed', 'signature mismatch');

    const third = c.check();
    updater.checks[2]!.resolve(info);
    await settle();
    updater.installs[1]!.done.resolve();
    await third;
    expect(c.state).toEqual({ kind: 'ready', info });
  });

  it.each([
    { name: 'no unsaved changes: no question', unsaved: false, answer: true, asked: false, restarted: true },
    { name: 'unsaved changes, confirmed', unsaved: true, answer: true, asked: true, restarted: true },
    { name: 'unsaved changes, refused: stays ready', unsaved: true, answer: false, asked: true, restarted: false },
  ])('restart with $name', async ({ unsaved, answer, asked, restarted }) => {
    await toReady();
    const confirm = vi.fn(async () => answer);
    void c.restart({ busy: false, hasUnsavedChanges: () => unsaved, confirm });
    await settle();
    expect(confirm.mock.calls).toEqual(asked ? [[restartQuestion]] : []);
    expect(updater.restarts).toHaveLength(restarted ? 1 : 0);
    expect(c.state).toEqual(restarted ? { kind: 'restarting', info } : { kind: 'ready', info });
  });

  it('restarts only when ready and not busy', async () => {
    const context = { busy: false, hasUnsavedChanges: () => false, confirm: async () => true };
    await c.restart(context);
    expect(updater.restarts).toHaveLength(0);
    await toReady();
    await c.restart({ ...context, busy: true });
    expect(updater.restarts).toHaveLength(0);
  });

  it('keeps Restart now after a failed restart, and restarts from there', async () => {
    await toReady();
    const context = { busy: false, hasUnsavedChanges: () => false, confirm: async () => true };
    const restarting = c.restart(context);
    updater.restarts[0]!.reject(new Error('spawn failed'));
    await restarting;
    expect(c.state).toEqual({
      kind: 'error',
      info,
      retry: 'restart',
      message: 'Tolvik 0.5.0 is installed, but it could not restart itself. Try Restart now again, or quit and reopen Tolvik to finish updating.',
    });
    expect(console.error).toHaveBeenCalledWith('Restart failed', expect.any(Error));
    void c.restart(context);
    expect(c.state).toEqual({ kind: 'restarting', info });
    expect(updater.restarts).toHaveLength(2);
  });

  it('is one per updater for the life of the page', () => {
    const other = new FakeUpdater();
    expect(updateController(updater)).toBe(updateController(updater));
    expect(updateController(other)).not.toBe(updateController(updater));
  });
});
