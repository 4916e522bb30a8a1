// Test doubles: a data client the test drives by hand, and a fake desktop host.
import { vi } from 'vitest';
import type { DataClient } from '../client/DataClient';
import { sampleSnapshot } from '../client/DemoDataClient';
import type { TolvikHost } from '../lib/platform';
import type { ConfigProps } from '../features/registry';
import type { FeatureKey, Features, MutationResult, Operation, Preferences, Snapshot } from '../lib/types';

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(v: T): void;
  reject(e: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A client whose answers the test decides; by default it answers at once with its snapshot. */
export class FakeClient implements DataClient {
  state: Snapshot;
  readonly listeners = new Set<() => void>();
  readonly snapshotCalls = vi.fn();
  readonly mutateCalls = vi.fn<(op: Operation) => void>();
  nextSnapshot: (() => Promise<Snapshot>) | null = null;
  onMutate: (op: Operation) => Promise<MutationResult> = async () => ({ snapshot: structuredClone(this.state) });
  onPreferences: (p: Preferences) => Promise<Snapshot> = async (p) => ({ ...structuredClone(this.state), preferences: p });

  constructor(now = new Date()) {
    this.state = sampleSnapshot(now);
  }

  snapshot(): Promise<Snapshot> {
    this.snapshotCalls();
    const next = this.nextSnapshot;
    this.nextSnapshot = null;
    return next ? next() : Promise.resolve(structuredClone(this.state));
  }

  mutate(op: Operation): Promise<MutationResult> {
    this.mutateCalls(op);
    return this.onMutate(op);
  }

  setPreferences(p: Preferences): Promise<Snapshot> {
    return this.onPreferences(p);
  }

  resolveConflict(): Promise<Snapshot> {
    return Promise.resolve(structuredClone(this.state));
  }

  async subscribe(cb: () => void) {
    this.listeners.add(cb);
    return () => this.listeners.delete(cb);
  }

  emit(): void {
    for (const cb of this.listeners) cb();
  }
}

/** A stand-in for the desktop host with the bridge's shape. */
export function fakeHost(answer: (cmd: string, args?: Record<string, unknown>) => unknown = () => null) {
  const fns = new Map<number, (m: unknown) => void>();
  let next = 1;
  const host: TolvikHost & { fns: typeof fns } = {
    fns,
    invoke: vi.fn(async (cmd: string, args?: Record<string, unknown>) => answer(cmd, args)),
    register: vi.fn((fn: (m: unknown) => void) => {
      fns.set(next, fn);
      return next++;
    }),
    unregister: vi.fn((id: number) => void fns.delete(id)),
  };
  return host;
}

/** What the feature list hands an option form, for the given feature of a snapshot. */
export function configProps<K extends FeatureKey>(id: K, snapshot: Snapshot, busy = false) {
  const features = snapshot.preferences.features;
  const save = vi.fn(async (_value: Features[K]) => true);
  const props = { id, value: features[id], features, snapshot, busy, save } as unknown as ConfigProps;
  return { props, save };
}
