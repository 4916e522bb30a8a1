// The palette's note in the feature list: how to open it.
import { isApple } from './commands';

export function Config() {
  return (
    <p className="muted">
      Press <kbd className="key">{isApple() ? '⌘' : 'Ctrl'}</kbd> <kbd className="key">K</kbd> anywhere to jump to a view,
      start a focus session, tick a habit, log sleep or change the appearance.
    </p>
  );
}
