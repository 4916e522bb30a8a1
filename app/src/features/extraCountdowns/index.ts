// The extra countdowns: their options and their Today card.
import type { ComponentType } from 'react';
import { featureParts, type ConfigProps } from '../registry';
import { ExtraCountdownsCard } from './ExtraCountdownsCard';
import { ExtraCountdownsPanel } from './ExtraCountdownsPanel';

featureParts.extraCountdowns = {
  ...featureParts.extraCountdowns,
  Config: ExtraCountdownsPanel as ComponentType<ConfigProps>,
  TodayCard: ExtraCountdownsCard,
};

export { countdownProgress } from './progress';
