// The frame in its loading state, written into index.html when the page is built.
import { renderToStaticMarkup } from 'react-dom/server';
import { buildNav, featureRegistry, todayEntry } from '../features/registry';
import { defaultFeatures } from '../lib/records';
// The feature modules add their pages to the registry as the views load them, so the first paint
// loads them the same way and lists what the page will.
import '../views';
import { Frame } from './Frame';

export function firstPaintHtml(): string {
  return renderToStaticMarkup(
    <Frame
      nav={buildNav(defaultFeatures, undefined, featureRegistry('windows'))}
      current="Today"
      demo={false}
      busy={false}
      header={{ entry: todayEntry, position: 1, look: 'night', stamp: '—' }}
      footer=""
    >
      <p className="loading">Opening your day…</p>
    </Frame>,
  );
}
