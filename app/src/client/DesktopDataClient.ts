// The data client inside the desktop window: each operation is one host command.
import type { MutationResult, Operation, Preferences, Snapshot } from '../lib/types';
import type { TolvikHost } from '../lib/platform';
import type { DataClient, Unsubscribe } from './DataClient';

const changedEvent = 'tolvik://changed';

export class DesktopDataClient implements DataClient {
  constructor(private readonly host: TolvikHost) {}

  private async call<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    try {
      return (await this.host.invoke(cmd, args)) as T;
    } catch (e) {
      // The host rejects with its error text; the shell shows an error's message.
      throw e instanceof Error ? e : new Error(String(e));
    }
  }

  snapshot(): Promise<Snapshot> {
    return this.call('get_snapshot');
  }

  mutate(operation: Operation): Promise<MutationResult> {
    return this.call('mutate', { operation });
  }

  setPreferences(preferences: Preferences): Promise<Snapshot> {
    return this.call('set_preferences', { preferences });
  }

  resolveConflict(file: string, action: 'merge' | 'discard'): Promise<Snapshot> {
    return this.call('resolve_conflict', { file, action });
  }

  async subscribe(callback: () => void): Promise<Unsubscribe> {
    const fnId = this.host.register(() => callback());
    let listenerId: unknown;
    try {
      listenerId = await this.call('plugin:event|listen', { event: changedEvent, fnId });
    } catch (e) {
      this.host.unregister(fnId);
      throw e;
    }
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.call('plugin:event|unlisten', { event: changedEvent, listenerId })
        .catch(() => undefined)
        .finally(() => this.host.unregister(fnId));
    };
  }
}
