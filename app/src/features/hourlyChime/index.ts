// The hourly chime module: its options.
import { featureParts } from '../registry';
import { HourlyChimePanel } from './HourlyChimePanel';

featureParts.hourlyChime = { ...featureParts.hourlyChime, Config: HourlyChimePanel };
