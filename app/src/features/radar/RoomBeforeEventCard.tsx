// The Today card that counts the focus blocks that fit before the next timed event of the day.
import { useMemo } from 'react';
import { Section } from '../../components/Section';
import { addDays, blocksIn } from '../../lib/compute';
import type { ViewProps } from '../registry';
import { radarClient, type RadarClient } from './client';
import type { RadarItem } from './radar';
import { radarTime } from './RadarItemList';
import { READING } from './notices';
import styles from './radar.module.css';
import { useListedItems, useRadarItemsLoader } from './useRadarItems';

export function nextTimedEvent(listed: readonly RadarItem[], now: Date): RadarItem | undefined {
  const midnight = addDays(now, 1).getTime();
  return listed.find((i) => i.kind === 'event' && !i.allDay && i.date > now.getTime() && i.date < midnight);
}

export function RoomBeforeEventCard({ snapshot, now, client: given }: ViewProps & { client?: RadarClient }) {
  const client = useMemo(() => given ?? radarClient(), [given]);
  const config = snapshot.preferences.features.radar;
  const { data } = useRadarItemsLoader(config, client);
  const listed = useListedItems(data, config, now);
  if (data && data.status.events !== 'fullAccess') return null;
  const blockMinutes = snapshot.settings.focus.blockMinutes;
  const next = data ? nextTimedEvent(listed, now) : undefined;
  let body;
  if (!data) body = <p className="muted">{READING}</p>;
  else if (!next) body = <p>No more timed events today. The rest of the day is yours.</p>;
  else {
    const minutes = Math.floor((next.date - now.getTime()) / 60000);
    const blocks = blocksIn(minutes, blockMinutes);
    body = (
      <>
        <p className={styles.room}>
          Room for ~<b>{blocks}</b> focus {blocks === 1 ? 'block' : 'blocks'} before {next.title} at {radarTime(next.date)}
        </p>
        <p className="muted">
          {minutes} min until it starts · {blockMinutes} min / block
        </p>
      </>
    );
  }
  return (
    <Section title="Room before your next event" aside={<span className="tag">FOCUS BLOCKS</span>}>
      {body}
    </Section>
  );
}
