// The streak saver module: its option.
import { featureParts } from '../registry';
import { StreakSaverPanel } from './StreakSaverPanel';

featureParts.streakSaver = { ...featureParts.streakSaver, Config: StreakSaverPanel };
