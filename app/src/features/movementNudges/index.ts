// The movement nudges module: its options.
import { featureParts } from '../registry';
import { MovementNudgesPanel } from './MovementNudgesPanel';

featureParts.movementNudges = { ...featureParts.movementNudges, Config: MovementNudgesPanel };
