// The page's way to the program's updater: the host's update commands inside the desktop window,
// a stand-in that refuses every update in a plain browser.
import type { TolvikHost } from '../lib/platform';

export interface UpdateInfo {
  version: string;
  notes: string;
  date: string | null;
}

export interface UpdateProgress {
  downloaded: number;
  total: number | null;
}

export interface UpdaterClient {
  readonly supported: boolean;
  version(): Promise<string>;
  /** The newer release, or null when there is none. */
  check(): Promise<UpdateInfo | null>;
  /** Downloads and installs the release found by the last check. */
  downloadAndInstall(onProgress: (progress: UpdateProgress) => void): Promise<void>;
  restart(): Promise<void>;
}

export const browserOnlyText = 'Updates are only available in the desktop app.';

export class BrowserUpdaterClient implements UpdaterClient {
  readonly supported = false;

  async version(): Promise<string> {
    return '0.4.0';
  }

  check(): Promise<UpdateInfo | null> {
    return Promise.reject(new Error(browserOnlyText));
  }

  downloadAndInstall(): Promise<void> {
    return Promise.reject(new Error(browserOnlyText));
  }

  restart(): Promise<void> {
    return Promise.reject(new Error(browserOnlyText));
  }
}

// A check and a download must not overlap anywhere in the page, whichever client starts them.
let updateRunning = false;

async function oneAtATime<T>(work: () => Promise<T>): Promise<T> {
  if (updateRunning) throw new Error('An update is already in progress.');
  updateRunning = true;
  try {
    return await work();
  } finally {
    updateRunning = false;
  }
}

interface UpdateResource {
  handle: number;
  version: string;
  body?: string | null;
  date?: string | null;
}

interface DownloadEvent {
  event: 'Started' | 'Progress' | 'Finished';
  data?: { contentLength?: number | null; chunkLength?: number };
}

export class DesktopUpdaterClient implements UpdaterClient {
  readonly supported = true;
  private kept: UpdateResource | null = null;

  constructor(private readonly host: TolvikHost) {}

  async version(): Promise<string> {
    return String(await this.host.invoke('plugin:app|version'));
  }

  check(): Promise<UpdateInfo | null> {
    return oneAtATime(async () => {
      const earlier = this.kept;
      this.kept = null;
      if (earlier) await this.host.invoke('plugin:resources|close', { handle: earlier.handle }).catch(() => undefined);
      const answer = (await this.host.invoke('plugin:updater|check', {})) as UpdateResource | null;
      if (answer === null || answer === undefined) return null;
      this.kept = answer;
      return { version: answer.version, notes: answer.body ?? '', date: answer.date ?? null };
    });
  }

  downloadAndInstall(onProgress: (progress: UpdateProgress) => void): Promise<void> {
    return oneAtATime(async () => {
      const update = this.kept;
      if (!update) throw new Error('No update has been checked yet.');
      let downloaded = 0;
      let total: number | null = null;
      const progressFnId = this.host.register((message) => {
        const { event, data } = message as DownloadEvent;
        if (event === 'Started') {
          downloaded = 0;
          total = data?.contentLength ?? null;
          onProgress({ downloaded, total });
        } else if (event === 'Progress') {
          downloaded += data?.chunkLength ?? 0;
          onProgress({ downloaded, total });
        }
      });
      try {
        await this.host.invoke('plugin:updater|download_and_install', { handle: update.handle, progressFnId });
      } finally {
        this.host.unregister(progressFnId);
      }
    });
  }

  async restart(): Promise<void> {
    await this.host.invoke('plugin:process|restart');
  }
}

/** The desktop updater when the host's bridge is there, else the browser's stand-in. */
export function chooseUpdater(host: TolvikHost | undefined): UpdaterClient {
  return host ? new DesktopUpdaterClient(host) : new BrowserUpdaterClient();
}
