import { describe, expect, it, vi } from 'vitest';
import { deferred, fakeHost } from '../test/fakes';
import { BrowserUpdaterClient, DesktopUpdaterClient, type UpdateProgress } from './UpdaterClient';

const release = { handle: 7, version: '0.5.0', body: 'Fixes.', date: '2026-03-01T10:00:00Z' };

describe('the desktop updater client', () => {
  it('keeps the found update, closes it before the next check and ignores a failing close', async () => {
    const answers = [release, { ...release, handle: 8, body: null, date: undefined }, null];
    const host = fakeHost((cmd) => {
      if (cmd === 'plugin:updater|check') return answers.shift();
      if (cmd === 'plugin:resources|close') return Promise.reject('resource gone');
      return null;
    });
    const client = new DesktopUpdaterClient(host);
    expect(await client.check()).toEqual({ version: '0.5.0', notes: 'Fixes.', date: '2026-03-01T10:00:00Z' });
    expect(await client.check()).toEqual({ version: '0.5.0', notes: '', date: null });
    expect(await client.check()).toBeNull();
    expect(vi.mocked(host.invoke).mock.calls).toEqual([
      ['plugin:updater|check', {}],
      ['plugin:resources|close', { handle: 7 }],
      ['plugin:updater|check', {}],
      ['plugin:resources|close', { handle: 8 }],
      ['plugin:updater|check', {}],
    ]);
    await expect(client.downloadAndInstall(() => {})).rejects.toThrow('No update has been checked yet.');
  });

  it.each([
    {
      name: 'with a size',
      events: [{ event: 'Started', data: { contentLength: 3000 } }, { event: 'Progress', data: { chunkLength: 1000 } }, { event: 'Progress', data: { chunkLength: 2000 } }, { event: 'Finished' }],
      reports: [
        { downloaded: 0, total: 3000 },
        { downloaded: 1000, total: 3000 },
        { downloaded: 3000, total: 3000 },
      ],
    },
    {
      name: 'without a size',
      events: [{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 512 } }, { event: 'Finished' }],
      reports: [
        { downloaded: 0, total: null },
        { downloaded: 512, total: null },
      ],
    },
  ])('reports download progress $name through a registered function, then forgets it', async ({ events, reports }) => {
    const done = deferred<unknown>();
    const host = fakeHost((cmd) => (cmd === 'plugin:updater|check' ? release : done.promise));
    const client = new DesktopUpdaterClient(host);
    await client.check();
    const seen: UpdateProgress[] = [];
    const install = client.downloadAndInstall((p) => seen.push(p));
    const [cmd, args] = vi.mocked(host.invoke).mock.calls.at(-1)!;
    expect(cmd).toBe('plugin:updater|download_and_install');
    expect(args).toEqual({ handle: 7, progressFnId: 1 });
    for (const e of events) host.fns.get(1)!(e);
    done.resolve(null);
    await install;
    expect(seen).toEqual(reports);
    expect(host.unregister).toHaveBeenCalledWith(1);
    expect(host.fns.size).toBe(0);
  });

  it('runs one check or download at a time across the page; restart is not held back', async () => {
    const slow = deferred<unknown>();
    const host = fakeHost((cmd) => (cmd === 'plugin:updater|check' ? slow.promise : cmd === 'plugin:app|version' ? '0.4.0' : null));
    const first = new DesktopUpdaterClient(host);
    const second = new DesktopUpdaterClient(host);
    const running = first.check();
    await expect(second.check()).rejects.toThrow('An update is already in progress.');
    await expect(first.downloadAndInstall(() => {})).rejects.toThrow('An update is already in progress.');
    await expect(second.restart()).resolves.toBeUndefined();
    expect(await second.version()).toBe('0.4.0');
    slow.reject('error sending request');
    await expect(running).rejects.toBe('error sending request');
    slow.promise.catch(() => undefined);
    await expect(second.check()).rejects.toBe('error sending request');
  });
});

describe('the browser updater client', () => {
  it('answers its version and refuses every update step', async () => {
    const client = new BrowserUpdaterClient();
    expect(client.supported).toBe(false);
    expect(await client.version()).toBe('0.4.0');
    for (const step of [() => client.check(), () => client.downloadAndInstall(), () => client.restart()]) {
      await expect(step()).rejects.toThrow('Updates are only available in the desktop app.');
    }
  });
});
