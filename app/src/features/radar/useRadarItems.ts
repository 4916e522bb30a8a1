// The data loader the radar page and both radar cards share: the last reply, its error, and reloads.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { RadarConfig } from '../../lib/types';
import type { RadarClient } from './client';
import { filterRadarItems, radarErrorText, type RadarItem, type RadarItemsReply } from './radar';

export interface RadarItemsLoader {
  data: RadarItemsReply | null;
  error: string;
  loading: boolean;
  refresh: (force: boolean) => void;
  requestAccess: () => void;
}

/** Only the settings that change what the host reads; keywords and alerts are applied here. */
export function radarSettingsKey(c: RadarConfig): string {
  return JSON.stringify([c.calendars, c.reminderLists, c.includeReminders, c.daysAhead, c.overdueDaysBack]);
}

export function useRadarItemsLoader(config: RadarConfig, client: RadarClient): RadarItemsLoader {
  const [data, setData] = useState<RadarItemsReply | null>(null);
  const [error, setError] = useState('');
  const [loading, setLoading] = useState(false);
  const calls = useRef(0);
  const alive = useRef(true);

  const load = useCallback(
    async (force: boolean) => {
      const n = ++calls.current;
      setLoading(true);
      let reply: RadarItemsReply | null = null;
      let failure = '';
      try {
        reply = await client.items(force);
      } catch (e) {
        failure = radarErrorText(e);
      }
      if (!alive.current || n !== calls.current) return;
      if (reply) {
        setData(reply);
        setError(reply.error ?? '');
      } else {
        setError(failure);
      }
      setLoading(false);
    },
    [client],
  );

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const key = radarSettingsKey(config);
  useEffect(() => {
    void load(false);
  }, [key, load]);

  useEffect(() => client.subscribe(() => void load(false)), [client, load]);

  const refresh = useCallback((force: boolean) => void load(force), [load]);
  const requestAccess = useCallback(() => {
    void (async () => {
      try {
        await client.requestAccess();
      } catch (e) {
        if (alive.current) setError(radarErrorText(e));
      }
      if (alive.current) await load(true);
    })();
  }, [client, load]);

  return { data, error, loading, refresh, requestAccess };
}

const minuteOf = (now: Date) => Math.floor(now.getTime() / 60000);

/** The reply's items as the page lists them, recomputed when the reply, settings or minute change. */
export function useListedItems(data: RadarItemsReply | null, config: RadarConfig, now: Date): RadarItem[] {
  const minute = minuteOf(now);
  // The clock ticks every second; the list only needs the minute's first tick.
  return useMemo(() => (data ? filterRadarItems(data.items, config, now) : []), [data, config, minute]);
}
