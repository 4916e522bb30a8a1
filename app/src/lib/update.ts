// The update flow: check, download and install at once, restart on request. One controller per
// updater for the life of the page, so a download goes on while its panel is closed.
import type { UpdateInfo, UpdateProgress, UpdaterClient } from '../client/UpdaterClient';
import { platform, platformWords, type Platform } from './platform';

export type UpdateState =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'current' }
  /** The build has no release host to ask; no later check can answer otherwise. */
  | { kind: 'unconfigured'; message: string }
  | { kind: 'downloading'; info: UpdateInfo; progress: UpdateProgress | null }
  | { kind: 'ready'; info: UpdateInfo }
  | { kind: 'restarting'; info: UpdateInfo }
  | { kind: 'error'; message: string; retry: 'check' | 'restart'; info?: UpdateInfo };

export interface UpdateView {
  state: UpdateState;
  /** The application's version once it has answered. */
  version: string | null;
}

const checkRules: { words: string[]; message: (device: string) => string }[] = [
  { words: ['valid release json', 'releasenotfound', 'release not found'], message: () => 'No published update was found.' },
  {
    words: ['none of the fallback platforms', 'targetsnotfound', 'targetnotfound', 'was not found in the response `platforms`'],
    message: (device) => `There’s no update published for this ${device}.`,
  },
  {
    words: ['error sending request', 'failed to fetch', 'network', 'offline', 'dns', 'connect', 'timed out', 'timeout'],
    message: () => 'Could not check for updates. Make sure you are online, then try again.',
  },
];

const errorText = (error: unknown): string =>
  typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);

/** The host's own answer when the build has no release endpoint or key, shown as it stands. */
export const notConfiguredText = (error: unknown): string | null => {
  const text = errorText(error).trim();
  return text.startsWith('Updates are not configured') ? text : null;
};

/** What a failed check tells the user; the raw error only goes to the log. */
export function checkErrorMessage(error: unknown, p: Platform = platform()): string {
  const text = errorText(error).toLowerCase();
  const rule = checkRules.find((r) => r.words.some((w) => text.includes(w)));
  return rule ? rule.message(platformWords(p).device) : 'Could not check for updates. Try again in a moment.';
}

export const restartQuestion = 'You have unsaved changes in Settings. Restarting will discard them. Restart now?';

export interface RestartContext {
  busy: boolean;
  hasUnsavedChanges: () => boolean;
  confirm: (message: string) => Promise<boolean>;
}

export const canRestart = (s: UpdateState): boolean => s.kind === 'ready' || (s.kind === 'error' && s.retry === 'restart');

export class UpdateController {
  private current: UpdateView = { state: { kind: 'idle' }, version: null };
  private readonly listeners = new Set<() => void>();
  private versionAsked = false;

  constructor(private readonly updater: UpdaterClient) {}

  get view(): UpdateView {
    return this.current;
  }

  get state(): UpdateState {
    return this.current.state;
  }

  /** Calls back on every change; the first subscriber also asks for the version. */
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    if (!this.versionAsked) {
      this.versionAsked = true;
      this.updater.version().then(
        (version) => this.change({ ...this.current, version }),
        () => undefined, // the panel then reads "Version unknown"
      );
    }
    return () => this.listeners.delete(listener);
  };

  private change(view: UpdateView): void {
    this.current = view;
    for (const l of [...this.listeners]) l();
  }

  private enter(state: UpdateState): void {
    this.change({ ...this.current, state });
  }

  async check(): Promise<void> {
    const { kind } = this.state;
    if (kind === 'checking' || kind === 'downloading' || kind === 'restarting' || kind === 'unconfigured') return;
    this.enter({ kind: 'checking' });
    let info: UpdateInfo | null;
    try {
      info = await this.updater.check();
    } catch (e) {
      const unconfigured = notConfiguredText(e);
      if (unconfigured) {
        this.enter({ kind: 'unconfigured', message: unconfigured });
        return;
      }
      console.error('Update check failed', e);
      this.enter({ kind: 'error', retry: 'check', message: checkErrorMessage(e) });
      return;
    }
    if (!info) {
      this.enter({ kind: 'current' });
      return;
    }
    const found = info;
    this.enter({ kind: 'downloading', info: found, progress: null });
    try {
      await this.updater.downloadAndInstall((progress) => {
        if (this.state.kind === 'downloading') this.enter({ kind: 'downloading', info: found, progress });
      });
    } catch (e) {
      console.error('Update download or install failed', e);
      this.enter({
        kind: 'error',
        info: found,
        retry: 'check',
        message: `Could not download or install Tolvik ${found.version}. Nothing was changed; try again in a moment.`,
      });
      return;
    }
    this.enter({ kind: 'ready', info: found });
  }

  async restart({ busy, hasUnsavedChanges, confirm }: RestartContext): Promise<void> {
    const before = this.state;
    if (busy || !canRestart(before) || !('info' in before) || !before.info) return;
    const { info } = before;
    if (hasUnsavedChanges() && !(await confirm(restartQuestion))) return;
    // The question may have stood open while another press restarted.
    if (this.state !== before) return;
    this.enter({ kind: 'restarting', info });
    try {
      await this.updater.restart();
    } catch (e) {
      console.error('Restart failed', e);
      this.enter({
        kind: 'error',
        info,
        retry: 'restart',
        message: `Tolvik ${info.version} is installed, but it could not restart itself. Try Restart now again, or quit and reopen Tolvik to finish updating.`,
      });
    }
  }
}

const controllers = new WeakMap<UpdaterClient, UpdateController>();

/** The one controller of an updater, made on first use. */
export function updateController(updater: UpdaterClient): UpdateController {
  let c = controllers.get(updater);
  if (!c) {
    c = new UpdateController(updater);
    controllers.set(updater, c);
  }
  return c;
}
