// The history export: its option form, the only part it has.
import type { ComponentType } from 'react';
import { featureParts, type ConfigProps } from '../registry';
import { ExportPanel } from './ExportPanel';

featureParts.exportHistory = { ...featureParts.exportHistory, Config: ExportPanel as ComponentType<ConfigProps> };
