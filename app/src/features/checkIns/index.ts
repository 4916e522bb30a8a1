// The check-ins module: its options.
import { featureParts } from '../registry';
import { CheckInsPanel } from './CheckInsPanel';

featureParts.checkIns = { ...featureParts.checkIns, Config: CheckInsPanel };
