// The ordered table of optional features, and the view list built from it.
import type { ComponentType } from 'react';
import { builtInFeatures, featureRequires, isFeatureActive, isFeatureOn, moduleFeatures } from '../lib/features';
import { platform as currentPlatform, platformWords, type Platform } from '../lib/platform';
import type { FeatureKey, Features, Operation, Preferences, Snapshot, SpacesFile } from '../lib/types';

export interface ViewProps {
  snapshot: Snapshot;
  now: Date;
  busy: boolean;
  run: (operation: Operation) => Promise<boolean>;
  confirm: (message: string) => Promise<boolean>;
}

export interface FeatureViewProps extends ViewProps {
  savePreferences: (preferences: Preferences) => Promise<boolean>;
}

export interface OverlayProps extends FeatureViewProps {
  navigate: (id: string) => void;
}

export interface ConfigProps<K extends FeatureKey = FeatureKey> {
  id: K;
  value: Features[K];
  features: Features;
  snapshot: Snapshot;
  busy: boolean;
  save: (value: Features[K]) => Promise<boolean>;
}

export interface FeatureParts {
  Config?: ComponentType<ConfigProps>;
  View?: ComponentType<FeatureViewProps>;
  TodayCard?: ComponentType<ViewProps>;
  Overlay?: ComponentType<OverlayProps>;
}

export const FeatureGroups = [
  { group: 'Pages', hint: 'Which pages appear in the sidebar.' },
  { group: 'Deadline Radar', hint: 'Upcoming events and due reminders from your calendar.' },
  { group: 'Reminders', hint: 'Notifications that keep your day on track.' },
  { group: 'Focus sessions', hint: 'Extras for timed focus sessions.' },
  { group: 'Tools', hint: 'Always available; nothing to switch on.' },
] as const;

export type FeatureGroup = (typeof FeatureGroups)[number]['group'];

export interface NavTexts {
  label: string;
  symbol: string;
  description: string;
}

export interface FeatureEntry extends FeatureParts {
  id: FeatureKey;
  label: string;
  description: string;
  group: FeatureGroup;
  requires?: FeatureKey;
  isModule: boolean;
  builtIn: boolean;
  macOnly: boolean;
  permission?: string;
  nav?: NavTexts;
  cardWhen?: (features: Features) => boolean;
}

interface FeatureTexts {
  label: string;
  description: string;
  group: FeatureGroup;
  macOnly?: boolean;
  permission?: string;
  nav?: NavTexts;
  cardWhen?: (features: Features) => boolean;
}

/** The parts each feature module contributes; modules add themselves here as they are built. */
export const featureParts: Partial<Record<FeatureKey, FeatureParts>> = {};

export function defineFeature(id: FeatureKey, texts: FeatureTexts, parts: FeatureParts = {}): FeatureEntry {
  const requires = featureRequires[id];
  return {
    id,
    ...texts,
    ...parts,
    ...(requires ? { requires } : {}),
    isModule: (moduleFeatures as readonly FeatureKey[]).includes(id),
    builtIn: builtInFeatures.includes(id),
    macOnly: texts.macOnly ?? false,
  };
}

function buildRegistry(p: Platform): FeatureEntry[] {
  const mac = p === 'mac';
  const f = (id: FeatureKey, texts: FeatureTexts) => defineFeature(id, texts, featureParts[id]);
  return [
    f('countdown', {
      label: 'Countdown',
      group: 'Pages',
      description: 'The countdown to your big date, shown as a grid of days.',
    }),
    f('habits', { label: 'Habits', group: 'Pages', description: 'Daily tasks, streaks and the long-run heatmap.' }),
    f('focus', {
      label: 'Focus',
      group: 'Pages',
      description: 'Timed focus sessions and breaks, counted in whole blocks.',
    }),
    f('sleep', { label: 'Sleep', group: 'Pages', description: 'Your wake and bedtime rhythm, with bedtime alerts.' }),
    f('radar', {
      label: 'Deadline Radar',
      group: 'Deadline Radar',
      description: mac
        ? 'See upcoming calendar events and due reminders in one place.'
        : 'See upcoming Google Calendar events and Google Tasks with a due date in one place.',
      ...(mac ? { permission: 'Calendars & Reminders' } : {}),
      nav: { label: 'Deadline Radar', symbol: '⌖', description: 'What is coming up, and what is overdue.' },
    }),
    f('roomBeforeEvent', {
      label: 'Room before an event',
      group: 'Deadline Radar',
      description: 'Shows how much focus time fits before your next event.',
    }),
    f('checkIns', {
      label: 'Morning and evening check-ins',
      group: 'Reminders',
      description: 'A nudge to plan your day and to review it.',
    }),
    f('streakSaver', {
      label: 'Streak saver',
      group: 'Reminders',
      description: 'A reminder before bed if today’s habits are unfinished.',
    }),
    f('hourlyChime', {
      label: 'Hourly chime',
      group: 'Reminders',
      description: 'A gentle notification on the hour, outside your quiet hours.',
    }),
    f('movementNudges', {
      label: 'Movement nudges',
      group: 'Reminders',
      description: 'Reminds you to stand up and move during your active hours.',
    }),
    f('awayDetection', {
      label: 'Away detection',
      group: 'Focus sessions',
      description: `Notices when you step away from the ${platformWords(p).device} during a session.`,
    }),
    f('autoCycle', {
      label: 'Auto-cycle sessions',
      group: 'Focus sessions',
      description: 'Starts the next break or focus session for you, with a long break every few rounds.',
    }),
    f('focusShortcuts', {
      label: 'Focus shortcuts',
      group: 'Focus sessions',
      description: 'Runs a macOS Shortcut when a focus session starts or ends.',
      macOnly: true,
    }),
    f('insights', {
      label: 'Insights',
      group: 'Pages',
      description: 'A page of patterns across your focus, habits and sleep.',
      nav: { label: 'Insights', symbol: '≋', description: 'Patterns worth noticing.' },
    }),
    f('exportHistory', { label: 'Export history', group: 'Tools', description: 'Save your history as a file you can keep.' }),
    f('commandPalette', {
      label: 'Command palette',
      group: 'Tools',
      description: 'Jump anywhere or start a session from the keyboard.',
    }),
    f('extraCountdowns', {
      label: 'Extra countdowns',
      group: 'Tools',
      description: 'More countdown grids for other dates.',
      cardWhen: (features) => features.extraCountdowns.items.length > 0,
    }),
  ];
}

/** The registry in its fixed order, worded for the given platform value. */
export function featureRegistry(p: Platform = currentPlatform()): FeatureEntry[] {
  return buildRegistry(p);
}

export interface NavEntry {
  id: string;
  label: string;
  symbol: string;
  description: string;
  module?: FeatureKey;
  color?: string;
  space?: string;
  View?: ComponentType<FeatureViewProps>;
}

const fixed = (id: string, symbol: string, description: string, module?: FeatureKey): NavEntry => ({
  id,
  label: id,
  symbol,
  description,
  ...(module ? { module } : {}),
});

export const todayEntry = fixed('Today', '◫', 'A little more room in your day.');
const moduleEntries = [
  fixed('Countdown', '▦', 'The big picture, one square at a time.', 'countdown'),
  fixed('Habits', '✓', 'Small things. Done consistently.', 'habits'),
  fixed('Focus', '◷', 'Give one thing your full attention.', 'focus'),
  fixed('Sleep', '☾', 'Find a rhythm you can return to.', 'sleep'),
];
const overviewEntry = fixed('Overview', '▤', 'Every part of your life, side by side.');
const settingsEntry = fixed('Settings', '⚙', 'Your rhythm. Your rules.');

export function buildNav(
  features: Features,
  spaces: SpacesFile | undefined,
  registry: readonly FeatureEntry[] = featureRegistry(),
): NavEntry[] {
  const out: NavEntry[] = [todayEntry];
  for (const e of moduleEntries) if (isFeatureOn(features, e.module!)) out.push(e);
  out.push(overviewEntry);
  for (const sp of spaces?.spaces ?? []) {
    out.push({
      id: `space:${sp.id}`,
      label: sp.name,
      symbol: '●',
      description: sp.habits.title,
      color: sp.color,
      space: sp.id,
    });
  }
  for (const f of registry) {
    if (f.nav && f.View && isFeatureActive(features, f.id)) {
      out.push({ id: f.id, ...f.nav, View: f.View });
    }
  }
  out.push(settingsEntry);
  return out;
}

/** The Today cards of active features, in registry order. */
export function todayCards(features: Features, registry: readonly FeatureEntry[] = featureRegistry()): FeatureEntry[] {
  return registry.filter((f) => f.TodayCard && isFeatureActive(features, f.id) && (!f.cardWhen || f.cardWhen(features)));
}

/** The overlays of active features, each mounted once beside the page. */
export function overlays(features: Features, registry: readonly FeatureEntry[] = featureRegistry()): FeatureEntry[] {
  return registry.filter((f) => f.Overlay && isFeatureActive(features, f.id));
}
