// "Still focusing?": shown on the Focus view once the back end finds the user away mid-session.
import { useEffect, useState } from 'react';
import { isFeatureActive, isFeatureOn } from '../../lib/features';
import { bridge, readAwayStatus, type AwayStatus } from '../../lib/platform';
import type { ViewProps } from '../registry';

const awayEvent = 'tolvik://away';

/** Takes the status once and then from each away event, until the returned function ends it. */
function watchAway(take: (status: AwayStatus) => void): () => void {
  let ended = false;
  const accept = (s: unknown) => {
    if (!ended && s && typeof s === 'object') take(s as AwayStatus);
  };
  readAwayStatus().then(accept, () => undefined);
  const host = bridge();
  if (!host) return () => void (ended = true);
  const fnId = host.register((m) => accept((m as { payload?: unknown } | null)?.payload));
  const listening = Promise.resolve()
    .then(() => host.invoke('plugin:event|listen', { event: awayEvent, fnId }))
    .catch(() => null);
  return () => {
    ended = true;
    void listening.then((listenerId) =>
      (listenerId === null ? Promise.resolve() : host.invoke('plugin:event|unlisten', { event: awayEvent, listenerId }))
        .catch(() => undefined)
        .finally(() => host.unregister(fnId)),
    );
  };
}

export function AwayBanner({ snapshot, busy, run }: Pick<ViewProps, 'snapshot' | 'busy' | 'run'>) {
  const features = snapshot.preferences.features;
  const timer = snapshot.focus.state;
  const session =
    isFeatureActive(features, 'awayDetection') && isFeatureOn(features, 'focus') && timer?.type === 'focus'
      ? timer.start
      : null;
  const [status, setStatus] = useState<AwayStatus | null>(null);
  useEffect(() => {
    setStatus(null);
    return session === null ? undefined : watchAway(setStatus);
  }, [session]);

  if (session === null || !status?.away || status.session !== session) return null;
  const keepGoing = async () => {
    const host = bridge();
    try {
      if (!host) throw new Error('no host');
      setStatus((await host.invoke('away_dismiss', { session })) as AwayStatus);
    } catch {
      setStatus({ ...status, away: false });
    }
  };
  return (
    <div className="notice notice-warning" role="status">
      <p>
        <b>Still focusing?</b> You've been away {status.awayMinutes} min.
      </p>
      <div className="notice-buttons">
        <button type="button" disabled={busy} onClick={() => void keepGoing()}>
          Keep going
        </button>
        <button type="button" disabled={busy} onClick={() => void run({ kind: 'stop_timer' })}>
          Stop timer
        </button>
      </div>
    </div>
  );
}
