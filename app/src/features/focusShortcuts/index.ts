// The focus shortcuts module: its options.
import { featureParts } from '../registry';
import { FocusShortcutsPanel } from './FocusShortcutsPanel';

featureParts.focusShortcuts = { ...featureParts.focusShortcuts, Config: FocusShortcutsPanel };
