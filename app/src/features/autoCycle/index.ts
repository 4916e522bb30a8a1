// The auto-cycle module: its option.
import { featureParts } from '../registry';
import { AutoCyclePanel } from './AutoCyclePanel';

featureParts.autoCycle = { ...featureParts.autoCycle, Config: AutoCyclePanel };
