// The deadline radar module: its page, its settings, and its two Today cards.
import type { ComponentType } from 'react';
import { featureParts, type ConfigProps } from '../registry';
import { DeadlinesCard } from './DeadlinesCard';
import { RadarConfigPanel } from './RadarConfigPanel';
import { RadarView } from './RadarView';
import { RoomBeforeEventCard } from './RoomBeforeEventCard';

featureParts.radar = {
  ...featureParts.radar,
  Config: RadarConfigPanel as ComponentType<ConfigProps>,
  View: RadarView,
  TodayCard: DeadlinesCard,
};
featureParts.roomBeforeEvent = { ...featureParts.roomBeforeEvent, TodayCard: RoomBeforeEventCard };
