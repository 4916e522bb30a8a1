// The command palette module: its overlay, its note in Settings and its command list.
import { featureParts } from '../registry';
import { CommandPalette } from './CommandPalette';
import { Config } from './Config';

featureParts.commandPalette = { ...featureParts.commandPalette, Overlay: CommandPalette, Config };

export { buildCommands, filterCommands } from './commands';
