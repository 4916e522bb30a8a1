import { describe, expect, it } from 'vitest';
import { fakeHost } from '../test/fakes';
import { DesktopDataClient } from './DesktopDataClient';

describe('DesktopDataClient', () => {
  it.each([
    ['snapshot', (c: DesktopDataClient) => c.snapshot(), 'get_snapshot', undefined],
    ['mutate', (c: DesktopDataClient) => c.mutate({ kind: 'stop_plan' }), 'mutate', { operation: { kind: 'stop_plan' } }],
    ['resolveConflict', (c: DesktopDataClient) => c.resolveConflict('a.json', 'merge'), 'resolve_conflict', { file: 'a.json', action: 'merge' }],
  ])('%s invokes its command with named arguments', async (_name, call, cmd, args) => {
    const host = fakeHost();
    await call(new DesktopDataClient(host));
    expect(host.invoke).toHaveBeenCalledWith(cmd, args);
  });

  it('turns the host error text into the error message', async () => {
    const host = fakeHost();
    host.invoke = async () => Promise.reject('Unknown active task');
    await expect(new DesktopDataClient(host).mutate({ kind: 'stop_plan' })).rejects.toThrow('Unknown active task');
  });

  it('listens for changes and unlistens when the subscription ends', async () => {
    const host = fakeHost((cmd) => (cmd === 'plugin:event|listen' ? 7 : null));
    let calls = 0;
    const stop = await new DesktopDataClient(host).subscribe(() => calls++);
    expect(host.invoke).toHaveBeenCalledWith('plugin:event|listen', { event: 'tolvik://changed', fnId: 1 });
    host.fns.get(1)!({ event: 'tolvik://changed', listenerId: 7, payload: null });
    expect(calls).toBe(1);
    stop();
    await new Promise((r) => setTimeout(r, 0));
    expect(host.invoke).toHaveBeenCalledWith('plugin:event|unlisten', { event: 'tolvik://changed', listenerId: 7 });
    expect(host.unregister).toHaveBeenCalledWith(1);
  });

  it('forgets its function when listening fails', async () => {
    const host = fakeHost();
    host.invoke = async () => Promise.reject('plugin:event|listen is not allowed');
    await expect(new DesktopDataClient(host).subscribe(() => {})).rejects.toThrow('is not allowed');
    expect(host.unregister).toHaveBeenCalledWith(1);
  });
});
