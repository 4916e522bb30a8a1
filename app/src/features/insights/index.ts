// The insights module: its page, and the clock formatter other pages share.
import { featureParts } from '../registry';
import { InsightsView } from './InsightsView';

featureParts.insights = { ...featureParts.insights, View: InsightsView };

export { clockAt } from './figures';
