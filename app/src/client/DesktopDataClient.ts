// The data client inside the desktop window: each operation is one host command.
import type { MutationResult, Operation, Preferences, Snapshot } from '../lib/types';
import type { TolvikHost } from '../lib/platform';
import type { DataClient, Unsubscribe } from './DataClient';

const changedEvent = 'tolvik://changed';

// A subscriber, and the events it has not been told of while a change request was in flight.
interface Subscriber {
  callback: () => void;
  held: number;
}

export class DesktopDataClient implements DataClient {
  private readonly subscribers = new Set<Subscriber>();
  private changing = 0;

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

  // The host announces a change it made before it answers, and the answer holds the new
  // snapshot: that one announcement is not passed on. Any other heard meanwhile is, once the
  // last change request has its answer.
  private async change<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
    this.changing++;
    try {
      const answer = await this.call<T>(cmd, args);
      for (const s of this.subscribers) s.held = Math.max(0, s.held - 1);
      return answer;
    } finally {
      if (--this.changing === 0) {
        for (const s of this.subscribers) {
          if (s.held === 0) continue;
          s.held = 0;
          s.callback();
        }
      }
    }
  }

  mutate(operation: Operation): Promise<MutationResult> {
    return this.change('mutate', { operation });
  }

  setPreferences(preferences: Preferences): Promise<Snapshot> {
    return this.change('set_preferences', { preferences });
  }

  resolveConflict(file: string, action: 'merge' | 'discard'): Promise<Snapshot> {
    return this.change('resolve_conflict', { file, action });
  }

  async subscribe(callback: () => void): Promise<Unsubscribe> {
    const subscriber: Subscriber = { callback, held: 0 };
    const fnId = this.host.register(() => {
      if (this.changing > 0) subscriber.held++;
      else callback();
    });
    this.subscribers.add(subscriber);
    let listenerId: unknown;
    try {
      listenerId = await this.call('plugin:event|listen', { event: changedEvent, fnId });
    } catch (e) {
      this.subscribers.delete(subscriber);
      this.host.unregister(fnId);
      throw e;
    }
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.subscribers.delete(subscriber);
      this.call('plugin:event|unlisten', { event: changedEvent, listenerId })
        .catch(() => undefined)
        .finally(() => this.host.unregister(fnId));
    };
  }
}
