// The palette's commands: what can be run from the keyboard, and how a query ranks them.
import { confirmNoPhoneStart } from '../../components/confirmNoPhoneStart';
import { dateKey, doneTasks, sleepDayState } from '../../lib/compute';
import { isFeatureOn } from '../../lib/features';
import { buildNav, type OverlayProps } from '../registry';

export type CommandGroup = 'Navigate' | 'Focus' | 'Habits' | 'Sleep' | 'App';

export interface Command {
  id: string;
  title: string;
  group: CommandGroup;
  hint?: string;
  keywords?: string;
  disabled?: boolean;
  run: () => void | Promise<unknown>;
}

export function buildCommands(props: OverlayProps, systemDark: boolean): Command[] {
  const { snapshot, now, busy, run, confirm, navigate, savePreferences } = props;
  const features = snapshot.preferences.features;
  const settings = snapshot.settings;
  const out: Command[] = buildNav(features, snapshot.spaces).map((e) => ({
    id: `go:${e.id}`,
    title: `Go to ${e.label}`,
    group: 'Navigate',
    keywords: `open show view page ${e.description}`,
    run: () => navigate(e.id),
  }));
  const off = busy ? { disabled: true } : {};
  if (isFeatureOn(features, 'focus')) {
    const timer = snapshot.focus.state;
    if (timer) {
      out.push({
        id: 'focus:stop',
        title: 'Stop timer',
        group: 'Focus',
        hint: timer.type === 'focus' ? 'Counts whole minutes' : 'Break',
        keywords: 'end cancel finish pause break session',
        ...off,
        run: () => run({ kind: 'stop_timer' }),
      });
    } else {
      for (const m of settings.focus.focusOptions) {
        out.push({
          id: `focus:start:${m}`,
          title: `Start focus · ${m} min`,
          group: 'Focus',
          keywords: 'begin timer session pomodoro',
          ...off,
          run: async () => {
            const day = sleepDayState(snapshot.sleep, now, settings);
            const sleepOn = isFeatureOn(features, 'sleep');
            if (!(await confirmNoPhoneStart(day, settings.sleep.noPhoneMinutes, confirm, sleepOn))) return;
            await run({ kind: 'start_timer', timerType: 'focus', minutes: m });
          },
        });
      }
    }
  }
  if (isFeatureOn(features, 'habits')) {
    const today = dateKey(now);
    const done = new Set(doneTasks(snapshot.dailyLog, today, settings.habits.tasks));
    for (const task of settings.habits.tasks) {
      out.push({
        id: `habit:${task}`,
        title: `Toggle habit · ${task}`,
        group: 'Habits',
        hint: done.has(task) ? 'Done today' : 'Not done today',
        keywords: 'task check tick complete undo',
        ...off,
        run: () => run({ kind: 'set_task', date: today, task, done: !done.has(task) }),
      });
    }
  }
  if (isFeatureOn(features, 'sleep')) {
    const log = (entry: 'wake' | 'bed') => () => run({ kind: 'log_sleep', entry, timestamp: now.getTime() });
    out.push(
      { id: 'sleep:wake', title: 'Log wake now', group: 'Sleep', keywords: 'woke up morning', ...off, run: log('wake') },
      { id: 'sleep:bed', title: 'Log bed now', group: 'Sleep', keywords: 'bedtime going to bed night', ...off, run: log('bed') },
    );
  }
  const mode = snapshot.preferences.themeMode;
  const target = mode === 'night' || (mode === 'auto' && systemDark) ? 'day' : 'night';
  out.push(
    {
      id: 'theme:toggle',
      title: `Switch to ${target} appearance`,
      group: 'App',
      keywords: 'theme dark light mode toggle',
      ...off,
      run: () => savePreferences({ ...snapshot.preferences, themeMode: target }),
    },
    {
      id: 'app:updates',
      title: 'Check for updates',
      group: 'App',
      hint: 'Opens Settings',
      keywords: 'upgrade version release',
      run: () => navigate('Settings'),
    },
  );
  return out;
}

const wordChar = /[a-z0-9]/;

export function scoreMatch(term: string, text: string, scattered: boolean): number {
  const p = text.indexOf(term);
  if (p >= 0) {
    const base = p === 0 || !wordChar.test(text[p - 1]!) ? 100 : 60;
    return base - 0.1 * Math.min(p, 40);
  }
  if (!scattered || term.length < 2) return -1;
  let first = -1;
  let at = -1;
  for (const ch of term) {
    at = text.indexOf(ch, at + 1);
    if (at < 0) return -1;
    if (first < 0) first = at;
  }
  const skipped = at - first + 1 - term.length;
  return Math.max(1, 30 - skipped);
}

export function filterCommands<T extends Pick<Command, 'title' | 'group' | 'hint' | 'keywords'>>(list: readonly T[], query: string): T[] {
  const terms = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (!terms.length) return [...list];
  const scored: { c: T; score: number; i: number }[] = [];
  list.forEach((c, i) => {
    const title = c.title.toLowerCase();
    const other = [c.group, c.hint, c.keywords].filter(Boolean).join(' ').toLowerCase();
    let score = 0;
    for (const t of terms) {
      const s = Math.max(scoreMatch(t, title, true), scoreMatch(t, other, false) / 2);
      if (s < 0) return;
      score += s;
    }
    scored.push({ c, score, i });
  });
  return scored.sort((a, b) => b.score - a.score || a.i - b.i).map((x) => x.c);
}

export function isApple(): boolean {
  if (typeof navigator === 'undefined' || typeof window === 'undefined' || window.tolvikHost) return false;
  return /Mac|iPhone|iPad/.test(`${navigator.platform ?? ''} ${navigator.userAgent ?? ''}`);
}
