// The page's root: owns the data client, the snapshot and the clock, sends one change at a time
// and draws the frame around the current view.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { DataClient, Unsubscribe } from '../client/DataClient';
import { DemoDataClient } from '../client/DemoDataClient';
import { DesktopDataClient } from '../client/DesktopDataClient';
import { chooseUpdater, type UpdaterClient } from '../client/UpdaterClient';
import { openConfirmDialog } from '../components/ConfirmDialog';
import { ClockContext, createClock } from '../components/clock';
import { confirmNoPhoneStart } from '../components/confirmNoPhoneStart';
import { buildNav, overlays } from '../features/registry';
import { sleepDayState } from '../lib/compute';
import { dialogShown } from '../lib/dialogs';
import { isFeatureOn } from '../lib/features';
import { writesPaused } from '../lib/issues';
import { bridge, platform, platformWords } from '../lib/platform';
import { defaultFeatures } from '../lib/records';
import { errorText, statusText } from '../lib/status';
import { applyTheme, dayAdjusted, effectiveLook, themeProperties } from '../lib/theme';
import type { MutationResult, Operation, Preferences, Snapshot } from '../lib/types';
import { views } from '../views';
import { Frame } from './Frame';
import { PageBoundary } from './PageBoundary';
import { ConflictNotice, DemoBanner, ErrorNotice, IssueNotice, SetupNudge, StatusLine } from './Notices';

export interface AppShellProps {
  client?: DataClient;
  updater?: UpdaterClient;
}

function chooseClient(given: DataClient | undefined): { client: DataClient; demo: boolean } {
  if (given) return { client: given, demo: false };
  const host = bridge();
  return host ? { client: new DesktopDataClient(host), demo: false } : { client: new DemoDataClient(), demo: true };
}

// Formatters are costly to build, and the stamp is drawn every minute.
let stampFormats: [Intl.DateTimeFormat, Intl.DateTimeFormat] | null = null;

function dateStamp(now: Date | null): string {
  if (!now) return '—';
  stampFormats ??= [
    new Intl.DateTimeFormat(undefined, { weekday: 'short' }),
    new Intl.DateTimeFormat(undefined, { month: 'short', year: 'numeric' }),
  ];
  const [weekday, monthYear] = stampFormats;
  return `${weekday.format(now)} ${now.getDate()} ${monthYear.format(now)}`.toUpperCase();
}

// Input types that take no typed text: a digit pressed on one of them is still the shell's.
const untypedInputs = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'image', 'range', 'color', 'file', 'hidden']);

function takesText(t: Element): boolean {
  const field = t.closest('input, textarea, select, [role="textbox"]');
  if (field instanceof HTMLInputElement) return !untypedInputs.has(field.type);
  return field !== null || (t instanceof HTMLElement && t.isContentEditable);
}

/** Keys typed into a field, a composition or an open dialog belong there, not to the shell. */
function keyBelongsElsewhere(e: KeyboardEvent): boolean {
  if (e.defaultPrevented || e.repeat || e.isComposing) return true;
  if (e.target instanceof Element && takesText(e.target)) return true;
  return dialogShown();
}

export function AppShell({ client: given, updater: givenUpdater }: AppShellProps) {
  const [{ client, demo }] = useState(() => chooseClient(given));
  const [updater] = useState(() => givenUpdater ?? chooseUpdater(bridge()));
  const [snapshot, setSnapshot] = useState<Snapshot | null>(null);
  // Pages see the time move once a minute; the clock itself ticks every second for the timer.
  const [now, setNow] = useState<Date | null>(null);
  const [clock] = useState(createClock);
  const [viewId, setViewId] = useState('Today');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [status, setStatus] = useState('');
  const [systemNight, setSystemNight] = useState(true);
  const [wizardRequested, setWizardRequested] = useState(false);
  const [wizardDismissed, setWizardDismissed] = useState(false);

  const latest = useRef<Snapshot | null>(null);
  const inFlight = useRef(false);
  const refreshPending = useRef(false);
  const mounted = useRef(false);
  const generation = useRef(0);
  const lastSettled = useRef<number | null>(null);
  const mainRef = useRef<HTMLElement>(null);

  // New data is drawn against the time it arrived at: a wake logged this second already counts.
  const show = useCallback((s: Snapshot) => {
    latest.current = s;
    setSnapshot(s);
    setNow(new Date());
  }, []);

  const refresh = useCallback(
    async (clearError: boolean) => {
      const gen = ++generation.current;
      try {
        const s = await client.snapshot();
        if (!mounted.current || gen !== generation.current) return;
        show(s);
        if (clearError) setError('');
      } catch (e) {
        if (mounted.current && gen === generation.current) setError(errorText(e));
      }
    },
    [client, show],
  );

  // The clock and the system's colour preference. The clock rests while the window is hidden
  // (it lives in the tray most of the day) and catches up the moment it shows again.
  useEffect(() => {
    let timer: number | undefined;
    let minute = NaN;
    const tick = (always: boolean) => {
      const at = new Date();
      clock.set(at);
      if (!always && Math.floor(at.getTime() / 60000) === minute) return;
      minute = Math.floor(at.getTime() / 60000);
      setNow(at);
    };
    const wake = () => {
      window.clearInterval(timer);
      timer = undefined;
      if (document.visibilityState === 'hidden') return;
      tick(true);
      timer = window.setInterval(() => tick(false), 1000);
    };
    wake();
    document.addEventListener('visibilitychange', wake);
    const dark = window.matchMedia?.('(prefers-color-scheme: dark)');
    const follow = () => setSystemNight(dark?.matches ?? true);
    if (dark) {
      follow();
      dark.addEventListener('change', follow);
    }
    return () => {
      window.clearInterval(timer);
      document.removeEventListener('visibilitychange', wake);
      dark?.removeEventListener('change', follow);
    };
  }, [clock]);

  // Live updates: one refresh per event, folded into one after a request in flight.
  useEffect(() => {
    mounted.current = true;
    let ended = false;
    let unsubscribe: Unsubscribe | null = null;
    client
      .subscribe(() => {
        if (ended) return;
        if (inFlight.current) refreshPending.current = true;
        else void refresh(false);
      })
      .then(
        (u) => {
          if (ended) u();
          else unsubscribe = u;
        },
        (e) => {
          if (!ended) setError(`Live updates unavailable: ${errorText(e)}`);
        },
      );
    void refresh(true);
    return () => {
      ended = true;
      mounted.current = false;
      generation.current++;
      unsubscribe?.();
    };
  }, [client, refresh]);

  const request = useCallback(
    async (send: () => Promise<MutationResult | Snapshot>, successText?: string): Promise<boolean> => {
      if (inFlight.current) return false;
      inFlight.current = true;
      generation.current++;
      setBusy(true);
      setError('');
      setStatus('');
      const timerWasFocus = latest.current?.focus.state?.type === 'focus';
      try {
        const answer = await send();
        if (!mounted.current) return false;
        generation.current++;
        show('snapshot' in answer ? answer.snapshot : answer);
        setStatus(statusText(answer, timerWasFocus, successText));
        return true;
      } catch (e) {
        if (mounted.current) setError(errorText(e));
        return false;
      } finally {
        inFlight.current = false;
        if (mounted.current) {
          setBusy(false);
          if (refreshPending.current) {
            refreshPending.current = false;
            void refresh(false);
          }
        }
      }
    },
    [refresh, show],
  );

  const device = platformWords().device;
  const run = useCallback((op: Operation) => request(() => client.mutate(op)), [client, request]);
  const savePreferences = useCallback(
    (p: Preferences) => request(() => client.setPreferences(p), `${device} preferences saved.`),
    [client, request, device],
  );
  const confirm = useCallback(async (message: string): Promise<boolean> => {
    try {
      if (!bridge()) return window.confirm(message);
      return await openConfirmDialog(message);
    } catch (e) {
      setError(`Could not confirm this action: ${errorText(e)}`);
      return false;
    }
  }, []);

  const features = snapshot?.preferences.features ?? defaultFeatures;
  const spaces = snapshot?.spaces;
  const nav = useMemo(() => buildNav(features, spaces), [features, spaces]);
  const entry = nav.find((e) => e.id === viewId) ?? nav[0]!;
  useEffect(() => {
    if (entry.id !== viewId) setViewId(entry.id);
  }, [entry.id, viewId]);

  const navigate = useCallback((id: string) => {
    setViewId(id);
    // A page starts at its top. Focusing the workspace alone would scroll it to the window's top
    // edge, which at the narrow size puts its header under the top bar.
    mainRef.current?.focus({ preventScroll: true });
    window.scrollTo(0, 0);
  }, []);

  // Theme: the chosen mode, the system's, and the user's appearance at night.
  const chosen = snapshot?.preferences.themeMode ?? 'night';
  const look = effectiveLook(chosen, systemNight);
  const appearance = snapshot?.settings.appearance;
  useEffect(() => {
    applyTheme(document.documentElement, chosen, systemNight, appearance ? themeProperties(appearance, look) : null);
  }, [chosen, systemNight, appearance, look]);
  const viewSnapshot = useMemo(
    () => (snapshot && look === 'day' ? { ...snapshot, settings: dayAdjusted(snapshot.settings) } : snapshot),
    [snapshot, look],
  );

  // An expired timer is settled once; "Refresh data" forgets which one, so a failure can be retried.
  useEffect(() => {
    const t = snapshot?.focus.state;
    if (!snapshot || !t || writesPaused(snapshot)) return;
    const settle = () => {
      const at = clock.get();
      if (!at || inFlight.current || at.getTime() < t.end || lastSettled.current === t.start) return;
      lastSettled.current = t.start;
      void run({ kind: 'settle_timer' });
    };
    settle();
    return clock.subscribe(settle);
  }, [snapshot, busy, run, clock]);

  const keyState = useRef({ nav, navigate, run, confirm });
  keyState.current = { nav, navigate, run, confirm };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (keyBelongsElsewhere(e)) return;
      const { nav: list, navigate: go, run: send, confirm: ask } = keyState.current;
      if (/^[1-9]$/.test(e.key) && !e.altKey && !e.shiftKey) {
        const d = Number(e.key);
        if (d > list.length) return;
        e.preventDefault();
        go(list[d - 1]!.id);
        return;
      }
      if (e.key === 'Enter' && e.shiftKey && (e.ctrlKey || e.metaKey) && !e.altKey) {
        const s = latest.current;
        if (!s || inFlight.current || writesPaused(s) || !isFeatureOn(s.preferences.features, 'focus')) return;
        e.preventDefault();
        if (s.focus.state) {
          void send({ kind: 'stop_timer' });
          return;
        }
        const sleepOn = isFeatureOn(s.preferences.features, 'sleep');
        const day = sleepDayState(s.sleep, new Date(), s.settings);
        void confirmNoPhoneStart(day, s.settings.sleep.noPhoneMinutes, ask, sleepOn).then((ok) => {
          const minutes = s.settings.focus.focusOptions[0];
          if (ok && minutes !== undefined) void send({ kind: 'start_timer', timerType: 'focus', minutes });
        });
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const paused = writesPaused(snapshot);
  const wizardShown =
    !!snapshot && !paused && (wizardRequested || (!snapshot.preferences.setupDone && !wizardDismissed));
  const conflictWord = platform() === 'windows' ? 'Sync conflict' : 'iCloud conflict';

  const resolve = async (file: string, canonical: string, action: 'merge' | 'discard') => {
    const question =
      action === 'merge'
        ? `Merge “${file}” into “${canonical}”? Conflicting values may require manual repair; only a successful merge resolves the copy.`
        : `Permanently discard conflict copy “${file}”? Keep “${canonical}” unchanged. This cannot be undone.`;
    if (!(await confirm(question))) return;
    await request(
      () => client.resolveConflict(file, action),
      action === 'merge' ? 'Conflict merged.' : 'Conflict copy discarded.',
    );
  };

  const removeDemoData = async () => {
    if (!(await confirm('Clear the demo data and start from a blank day? It is only in this tab.'))) return;
    if (await run({ kind: 'reset_starter' })) setWizardRequested(true);
  };

  // "Refresh data": forgets the timer last settled, so a failed settle can be tried again.
  const reloadData = () => {
    lastSettled.current = null;
    return refresh(true);
  };

  const footer = busy
    ? 'Saving…'
    : demo
      ? 'MEMORY ONLY / NO SYNC'
      : snapshot?.preferences.realData
        ? 'REAL SHARED FOLDER'
        : `THIS ${device.toUpperCase()} ONLY / NOT SYNCED`;

  let content;
  if (snapshot && viewSnapshot && now) {
    const isSettings = entry.id === 'Settings';
    const props = {
      snapshot: isSettings ? snapshot : viewSnapshot,
      now,
      busy: busy || (!isSettings && paused),
      run,
      confirm,
      navigate,
      savePreferences,
      updater,
      openSetup: () => setWizardRequested(true),
      ...(entry.space ? { space: entry.space } : {}),
    };
    const Page = entry.View ?? (entry.space ? views.spacePage : views.pages[entry.id]);
    const tasks = snapshot.settings.habits.tasks;
    const nudge = entry.id === 'Today' && !wizardShown && tasks.length === 1 && tasks[0] === 'First habit';
    content = Page ? (
      <>
      {nudge && <SetupNudge onOpen={() => setWizardRequested(true)} />}
      <div className={`view view-${entry.id === 'Focus' ? 'reading' : entry.id === 'Sleep' ? 'stacked' : 'plain'}`}>
        <PageBoundary key={entry.id} reload={reloadData}>
          <Page {...props} />
        </PageBoundary>
      </div>
      </>
    ) : (
      <p className="loading">This page is not part of this build yet.</p>
    );
  } else {
    content = <p className="loading">{error ? 'Data unavailable. Choose refresh to retry.' : 'Opening your day…'}</p>;
  }

  const Wizard = views.setupWizard;
  const after = snapshot && now && (
    <>
      {wizardShown && Wizard && (
        <PageBoundary reload={reloadData}>
          <Wizard
            snapshot={snapshot}
            now={now}
            busy={busy}
            run={run}
            confirm={confirm}
            savePreferences={savePreferences}
            close={() => {
              setWizardRequested(false);
              setWizardDismissed(true);
            }}
          />
        </PageBoundary>
      )}
      {overlays(features).map(({ id, Overlay }) =>
        Overlay ? (
          <PageBoundary key={id} reload={reloadData}>
            <Overlay
              snapshot={snapshot}
              now={now}
              busy={busy || paused}
              run={run}
              confirm={confirm}
              navigate={navigate}
              savePreferences={savePreferences}
            />
          </PageBoundary>
        ) : null,
      )}
    </>
  );

  return (
    <ClockContext value={clock}>
      <Frame
        nav={nav}
        current={entry.id}
        demo={demo}
        navigate={navigate}
        busy={busy}
        mainRef={mainRef}
        footer={footer}
        after={after}
        header={{
          entry,
          position: nav.indexOf(entry) + 1,
          look,
          stamp: dateStamp(now),
          onToggleTheme: () => {
            if (snapshot) void savePreferences({ ...snapshot.preferences, themeMode: look === 'night' ? 'day' : 'night' });
          },
        }}
      >
        {demo && <DemoBanner busy={busy} onRemove={snapshot ? () => void removeDemoData() : undefined} />}
        {error && (
          <ErrorNotice
            text={error}
            busy={busy}
            onRefresh={() => void reloadData()}
            onDismiss={() => setError('')}
          />
        )}
        <StatusLine text={status} onDismiss={() => setStatus('')} />
        {snapshot?.issues.map((issue, i) => <IssueNotice key={`issue-${i}`} issue={issue} />)}
        {snapshot?.conflicts.map((c) => (
          <ConflictNotice
            key={c.file}
            conflict={c}
            word={conflictWord}
            busy={busy}
            onResolve={(action) => void resolve(c.file, c.canonical, action)}
          />
        ))}
        {content}
      </Frame>
    </ClockContext>
  );
}
