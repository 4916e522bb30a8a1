// The shell's one-second clock. Pages get a time that moves once a minute; only what shows
// seconds reads this clock, so a tick redraws the timer and nothing else.
import { createContext, useContext, useSyncExternalStore } from 'react';

export interface Clock {
  get(): Date | null;
  set(at: Date): void;
  subscribe(listener: () => void): () => void;
}

export function createClock(): Clock {
  let current: Date | null = null;
  const listeners = new Set<() => void>();
  return {
    get: () => current,
    set(at) {
      current = at;
      for (const listener of listeners) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

export const ClockContext = createContext<Clock | null>(null);

const stopped: Clock = createClock();

/** The time to the second: the shell's clock where there is one, but never behind `now`. */
export function useSeconds(now: Date): Date {
  const clock = useContext(ClockContext) ?? stopped;
  const at = useSyncExternalStore(clock.subscribe, clock.get);
  return at && at > now ? at : now;
}
