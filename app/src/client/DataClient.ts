// The one interface through which the shell reads and changes data.
import type { MutationResult, Operation, Preferences, Snapshot } from '../lib/types';

export type Unsubscribe = () => void;

export interface DataClient {
  snapshot(): Promise<Snapshot>;
  mutate(operation: Operation): Promise<MutationResult>;
  setPreferences(preferences: Preferences): Promise<Snapshot>;
  resolveConflict(file: string, action: 'merge' | 'discard'): Promise<Snapshot>;
  /** The callback runs whenever the data or state may have changed. */
  subscribe(callback: () => void): Promise<Unsubscribe>;
}
