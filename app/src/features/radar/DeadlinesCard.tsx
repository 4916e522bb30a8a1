// The Today card of the radar: the next three entries.
import { useMemo } from 'react';
import { Section } from '../../components/Section';
import type { ViewProps } from '../registry';
import { radarClient, type RadarClient } from './client';
import { needsGoogle } from './radar';
import { RadarItemList } from './RadarItemList';
import { NOTHING_DUE, READING } from './notices';
import { useListedItems, useRadarItemsLoader } from './useRadarItems';

export function DeadlinesCard({ snapshot, now, client: given }: ViewProps & { client?: RadarClient }) {
  const client = useMemo(() => given ?? radarClient(), [given]);
  const config = snapshot.preferences.features.radar;
  const { data } = useRadarItemsLoader(config, client);
  const listed = useListedItems(data, config, now);
  return (
    <Section title="Deadlines" aside={<span className="tag">NEXT 3</span>}>
      {!data ? (
        <p className="muted">{READING}</p>
      ) : needsGoogle(data.status) ? (
        <p className="muted">
          Deadline Radar reads Google Calendar and Google Tasks. Open Deadline Radar in the sidebar to sign in.
        </p>
      ) : listed.length === 0 ? (
        <p>{NOTHING_DUE}</p>
      ) : (
        <RadarItemList items={listed.slice(0, 3)} now={now} appearance={snapshot.settings.appearance} compact />
      )}
    </Section>
  );
}
