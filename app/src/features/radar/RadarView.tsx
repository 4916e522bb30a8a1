// The "Deadline Radar" page: everything upcoming and overdue, with a forced refresh.
import { useMemo } from 'react';
import { Section } from '../../components/Section';
import type { FeatureViewProps } from '../registry';
import { radarClient, type RadarClient } from './client';
import { GoogleConnectPanel } from './GoogleConnectPanel';
import { needsGoogle, radarHasAccess, type RadarItemsReply } from './radar';
import { RadarItemList } from './RadarItemList';
import { GoogleNotice, NOTHING_DUE, READING } from './notices';
import { useListedItems, useRadarItemsLoader } from './useRadarItems';
import styles from './radar.module.css';

function radarTag(data: RadarItemsReply | null): string {
  const s = data?.status;
  if (s && !s.supported && s.googleSupported) return 'GOOGLE CALENDAR + TASKS';
  if (s?.google) return 'CALENDAR + REMINDERS + GOOGLE';
  return 'CALENDAR + REMINDERS · THIS MAC';
}

export function RadarView({ snapshot, now, confirm, client: given }: FeatureViewProps & { client?: RadarClient }) {
  const client = useMemo(() => given ?? radarClient(), [given]);
  const config = snapshot.preferences.features.radar;
  const { data, error, loading, refresh } = useRadarItemsLoader(config, client);
  const listed = useListedItems(data, config, now);
  const status = data?.status;
  return (
    <Section title="Deadline Radar" aside={<span className="tag">{radarTag(data)}</span>}>
      <div className={styles.toolbar}>
        <p aria-live="polite" className="muted">
          {loading && !data ? READING : `${listed.length} upcoming`}
        </p>
        <button type="button" disabled={loading} onClick={() => refresh(true)}>
          Refresh
        </button>
      </div>
      {needsGoogle(status) && (
        <>
          <GoogleNotice />
          <GoogleConnectPanel client={client} disabled={loading} confirm={confirm} />
        </>
      )}
      {error !== '' && (
        <div className="notice notice-error" role="alert">
          <p>
            <strong>Could not read your calendar.</strong>
          </p>
          <p>{error}</p>
        </div>
      )}
      {data && radarHasAccess(data.status, config) && listed.length === 0 && error === '' && <p>{NOTHING_DUE}</p>}
      {listed.length > 0 && <RadarItemList items={listed} now={now} appearance={snapshot.settings.appearance} />}
    </Section>
  );
}
