// The page's access to the radar: the host's commands inside the desktop window, the demo elsewhere.
import { bridge, type TolvikHost } from '../../lib/platform';
import { DemoRadarClient } from './demoClient';
import type { GoogleStatus, RadarCalendars, RadarItemsReply, RadarStatus } from './radar';

export interface RadarClient {
  status(): Promise<RadarStatus>;
  requestAccess(): Promise<RadarStatus>;
  calendars(): Promise<RadarCalendars>;
  items(refresh?: boolean): Promise<RadarItemsReply>;
  /** Calls back on every radar event; the returned function stops listening. */
  subscribe(callback: () => void): () => void;
  googleStatus(): Promise<GoogleStatus>;
  googleConnect(clientId: string, clientSecret: string): Promise<GoogleStatus>;
  googleDisconnect(): Promise<GoogleStatus>;
}

const radarEvent = 'tolvik://radar';

export class DesktopRadarClient implements RadarClient {
  constructor(private readonly host: TolvikHost) {}

  private async call<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    return (await this.host.invoke(cmd, args)) as T;
  }

  status(): Promise<RadarStatus> {
    return this.call('radar_status');
  }

  requestAccess(): Promise<RadarStatus> {
    return this.call('radar_request_access');
  }

  calendars(): Promise<RadarCalendars> {
    return this.call('radar_calendars');
  }

  items(refresh = false): Promise<RadarItemsReply> {
    return this.call('radar_items', { refresh });
  }

  subscribe(callback: () => void): () => void {
    const host = this.host;
    let ended = false;
    const fnId = host.register(() => {
      if (!ended) callback();
    });
    const listening = this.call<unknown>('plugin:event|listen', { event: radarEvent, fnId }).catch(() => null);
    return () => {
      if (ended) return;
      ended = true;
      void listening
        .then((listenerId) =>
          listenerId === null ? undefined : host.invoke('plugin:event|unlisten', { event: radarEvent, listenerId }),
        )
        .catch(() => undefined)
        .finally(() => host.unregister(fnId));
    };
  }

  googleStatus(): Promise<GoogleStatus> {
    return this.call('radar_google_status');
  }

  googleConnect(clientId: string, clientSecret: string): Promise<GoogleStatus> {
    return this.call('radar_google_connect', { clientId, clientSecret });
  }

  googleDisconnect(): Promise<GoogleStatus> {
    return this.call('radar_google_disconnect');
  }
}

let demo: DemoRadarClient | null = null;
let desktop: { host: TolvikHost; client: DesktopRadarClient } | null = null;

/** One client per page, shared by the radar page, its cards and its settings. */
export function radarClient(): RadarClient {
  const host = bridge();
  if (host) {
    if (desktop?.host !== host) desktop = { host, client: new DesktopRadarClient(host) };
    return desktop.client;
  }
  return (demo ??= new DemoRadarClient());
}
