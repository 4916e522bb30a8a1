// The records the page reads and sends, as the host's JSON carries them.

export type DateKey = string;

export interface CountdownSettings {
  startDate: DateKey;
  endDate: DateKey;
  title: string;
}

export interface HabitSettings {
  startDate: DateKey;
  endDate: DateKey | '';
  title: string;
  logId: string;
  tasks: string[];
  archivedTasks: string[];
  dayCompleteMin: number;
  focusThresholds: Record<string, number>;
}

export interface FocusSettings {
  title: string;
  focusOptions: number[];
  breakOptions: number[];
  longBreakOptions: number[];
  blockMinutes: number;
  alerts: boolean;
}

export interface SleepSettings {
  title: string;
  awakeHours: number;
  sleepHours: number;
  targetWake: string;
  targetBed: string;
  stepMinutes: number;
  averageDays: number;
  bedtimeAlerts: boolean;
  routineMinutes: number;
  noPhoneMinutes: number;
}

export interface Appearance {
  background: string;
  text: string;
  green: string;
  blue: string;
  red: string;
  orange: string;
  yellow: string;
  emptyOpacity: number;
  minDoneOpacity: number;
  futureOpacity: number;
  rows: number;
  cellSize: number;
  gap: number;
  radius: number;
}

export interface Settings {
  schemaVersion: 1;
  countdown: CountdownSettings;
  habits: HabitSettings;
  focus: FocusSettings;
  sleep: SleepSettings;
  appearance: Appearance;
}

export type TimerType = 'focus' | 'break';

export interface TimerState {
  type: TimerType;
  minutes: number;
  start: number;
  end: number;
  task?: string;
}

export interface FocusDay {
  count: number;
  minutes: number;
}

export interface FocusSession {
  type: TimerType;
  minutes: number;
  creditedMinutes: number;
  end: number;
  date: DateKey;
  task?: string;
}

export interface FocusData {
  state: TimerState | null;
  days: Record<DateKey, FocusDay>;
  sessions?: Record<string, FocusSession>;
  baseline?: Record<DateKey, FocusDay>;
}

export interface SleepPlan {
  start: DateKey;
  wake: number;
  bed: number;
}

export interface SleepData {
  wakes: Record<DateKey, number>;
  beds: Record<DateKey, number>;
  plan: SleepPlan | null;
}

export type DailyLog = Record<DateKey, string[]>;

export interface ExtraCountdown {
  id: string;
  title: string;
  startDate: DateKey;
  endDate: DateKey;
}

export interface SpaceHabits {
  title: string;
  logId: string;
  startDate: DateKey;
  endDate: DateKey | '';
  tasks: string[];
  archivedTasks: string[];
  dayCompleteMin: number;
}

export interface Space {
  id: string;
  name: string;
  color: string;
  habits: SpaceHabits;
  subtasks: Record<string, string[]>;
  countdowns: ExtraCountdown[];
}

export interface SpaceFocus {
  space: string;
  task?: string;
}

export interface MainSpace {
  name: string;
  color: string;
  subtasks: Record<string, string[]>;
}

export interface SpacesFile {
  version: 1;
  main: MainSpace;
  spaces: Space[];
  focus: Record<string, SpaceFocus>;
}

export interface Toggle {
  enabled: boolean;
}

export interface RadarConfig extends Toggle {
  calendars: string[];
  reminderLists: string[];
  includeReminders: boolean;
  daysAhead: number;
  overdueDaysBack: number;
  keywords: string[];
  dueAlerts: boolean;
  alertTime: string;
}

export interface HourlyChimeConfig extends Toggle {
  quietStart: string;
  quietEnd: string;
  sound: boolean;
}

export interface CheckInsConfig extends Toggle {
  morningTime: string;
  eveningTime: string;
}

export interface StreakSaverConfig extends Toggle {
  minutesBeforeBed: number;
}

export interface AutoCycleConfig extends Toggle {
  longBreakEvery: number;
}

export interface FocusShortcutsConfig extends Toggle {
  onStart: string;
  onEnd: string;
}

export interface AwayDetectionConfig extends Toggle {
  idleMinutes: number;
}

export interface MovementNudgesConfig extends Toggle {
  intervalMinutes: number;
  activeStart: string;
  activeEnd: string;
}

export interface ExtraCountdownsConfig extends Toggle {
  items: ExtraCountdown[];
}

export interface Features {
  countdown: boolean;
  habits: boolean;
  focus: boolean;
  sleep: boolean;
  radar: RadarConfig;
  roomBeforeEvent: Toggle;
  hourlyChime: HourlyChimeConfig;
  checkIns: CheckInsConfig;
  streakSaver: StreakSaverConfig;
  autoCycle: AutoCycleConfig;
  focusShortcuts: FocusShortcutsConfig;
  awayDetection: AwayDetectionConfig;
  movementNudges: MovementNudgesConfig;
  insights: Toggle;
  exportHistory: Toggle;
  commandPalette: Toggle;
  extraCountdowns: ExtraCountdownsConfig;
}

export type FeatureKey = keyof Features;

export type ThemeMode = 'day' | 'night' | 'auto';

export const trayDisplays = [
  'auto',
  'focusMinutes',
  'focusHours',
  'focusBlocks',
  'activeTimer',
  'bedtime',
  'nextTask',
  'countdown',
  'nextDeadline',
] as const;
export type TrayDisplay = (typeof trayDisplays)[number];

export interface Preferences {
  dataFolder: string;
  realData: boolean;
  launchAtLogin: boolean;
  hideDock: boolean;
  globalShortcut: string;
  themeMode: ThemeMode;
  trayDisplay: TrayDisplay;
  features: Features;
  featuresVersion: number;
  setupDone: boolean;
}

export interface DataIssue {
  file: string;
  message: string;
}

export interface ConflictCopy {
  file: string;
  canonical: string;
}

export interface Snapshot {
  settings: Settings;
  dailyLog: DailyLog;
  focus: FocusData;
  sleep: SleepData;
  spaces: SpacesFile;
  spaceLogs: Record<string, DailyLog>;
  preferences: Preferences;
  issues: DataIssue[];
  conflicts: ConflictCopy[];
}

export interface MutationResult {
  snapshot: Snapshot;
  creditedMinutes?: number;
  message?: string;
}

type SpaceArg = { space?: string };

export type Operation =
  | ({ kind: 'set_task'; date: DateKey; task: string; done: boolean } & SpaceArg)
  | ({ kind: 'set_subtask'; date: DateKey; task: string; subtask: string; done: boolean } & SpaceArg)
  | ({ kind: 'rename_task'; from: string; to: string } & SpaceArg)
  | ({ kind: 'archive_task'; task: string } & SpaceArg)
  | ({ kind: 'start_timer'; timerType: string; minutes: number; task?: string } & SpaceArg)
  | { kind: 'stop_timer' }
  | { kind: 'settle_timer' }
  | { kind: 'log_sleep'; entry: string; timestamp: number }
  | { kind: 'start_plan' }
  | { kind: 'stop_plan' }
  | { kind: 'clear_sleep' }
  | { kind: 'save_settings'; settings: Settings }
  | { kind: 'save_spaces'; spaces: SpacesFile }
  | { kind: 'reset_starter' };
