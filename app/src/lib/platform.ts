// The bridge to the desktop host, and the platform words the texts use.

export interface TolvikHost {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  register(fn: (message: unknown) => void): number;
  unregister(fnId: number): void;
}

declare global {
  interface Window {
    tolvikHost?: TolvikHost;
  }
}

export function bridge(): TolvikHost | undefined {
  return typeof window === 'undefined' ? undefined : window.tolvikHost;
}

export const hasBridge = (): boolean => bridge() !== undefined;

export type Platform = 'windows' | 'mac';

export function platform(): Platform {
  if (hasBridge()) return 'windows';
  if (typeof navigator === 'undefined') return 'mac';
  const text = navigator.userAgent || navigator.platform || '';
  return /windows/i.test(text) ? 'windows' : 'mac';
}

/**
 * Inside the desktop window on Linux, as its web view's user agent tells. The platform value stays
 * "windows" for the page's behaviour; only texts that would name a Windows facility name the one
 * Linux uses instead.
 */
export function isLinuxHost(): boolean {
  return hasBridge() && typeof navigator !== 'undefined' && /\bLinux\b/.test(navigator.userAgent ?? '');
}

export interface PlatformWords {
  device: string;
  system: string;
  tray: string;
}

export function platformWords(p: Platform = platform()): PlatformWords {
  return p === 'windows'
    ? { device: 'PC', system: 'Windows', tray: 'tray' }
    : { device: 'Mac', system: 'macOS', tray: 'menu bar' };
}

export interface AwayStatus {
  session: number | null;
  away: boolean;
  awayMinutes: number;
  /** False where the desktop gives no idle time (absent where it does). */
  idleTime?: boolean;
}

/** The away status inside the desktop window; null in a plain browser. */
export async function readAwayStatus(): Promise<AwayStatus | null> {
  const host = bridge();
  return host ? ((await host.invoke('away_status')) as AwayStatus) : null;
}

export interface ShortcutStatus {
  /** False where the desktop offers no global shortcuts at all. */
  globalShortcuts: boolean;
  /** What became of the saved shortcut: none saved, bound, asked and not answered yet, or not bound. */
  shortcut?: 'none' | 'bound' | 'waiting' | 'unbound';
  /** Why it is not bound, in the words of the start-up issue. */
  problem?: string;
}

/** Whether the desktop offers global shortcuts, inside the desktop window; null in a plain browser. */
export async function readShortcutStatus(): Promise<ShortcutStatus | null> {
  const host = bridge();
  return host ? ((await host.invoke('shortcut_status')) as ShortcutStatus) : null;
}
