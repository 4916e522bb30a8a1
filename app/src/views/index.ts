// The page of each view id. An id without one shows a plain line instead of a page.
import type { ComponentType } from 'react';
import type { UpdaterClient } from '../client/UpdaterClient';
import '../features/autoCycle';
import '../features/awayDetection';
import '../features/checkIns';
import '../features/commandPalette';
import '../features/exportHistory';
import '../features/extraCountdowns';
import '../features/focusShortcuts';
import '../features/hourlyChime';
import '../features/insights';
import '../features/movementNudges';
import '../features/radar';
import '../features/streakSaver';
import type { FeatureViewProps, ViewProps } from '../features/registry';
import { CountdownView } from './CountdownView';
import { FocusView } from './FocusView';
import { HabitsView } from './HabitsView';
import { OverviewView } from './OverviewView';
import { SettingsView } from './settings/SettingsView';
import { SetupWizard } from './setup/SetupWizard';
import { SleepView } from './SleepView';
import { SpaceView } from './SpaceView';
import { TodayView } from './TodayView';

export interface ShellViewProps extends FeatureViewProps {
  navigate: (id: string) => void;
  // Only Settings uses it; the shell always gives it.
  updater?: UpdaterClient;
  openSetup: () => void;
  space?: string;
}

export interface SetupWizardProps extends FeatureViewProps {
  close: () => void;
}

export const views: {
  pages: Partial<Record<string, ComponentType<ShellViewProps>>>;
  spacePage?: ComponentType<ShellViewProps>;
  setupWizard?: ComponentType<SetupWizardProps>;
} = {
  pages: {
    Today: TodayView,
    Countdown: CountdownView,
    Habits: HabitsView,
    Focus: FocusView,
    Sleep: SleepView,
    Overview: OverviewView,
    Settings: SettingsView,
  },
  spacePage: SpaceView,
  setupWizard: SetupWizard,
};

export type { ViewProps };
