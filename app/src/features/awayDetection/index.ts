// The away detection module: its option, and the banner the Focus view shows.
import { featureParts } from '../registry';
import { AwayDetectionPanel } from './AwayDetectionPanel';

featureParts.awayDetection = { ...featureParts.awayDetection, Config: AwayDetectionPanel };

export { AwayBanner } from './AwayBanner';
