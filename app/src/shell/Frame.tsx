// The frame around every page: sidebar, page header and footer. It draws only what it is given,
// so the build can write the same markup into index.html as the first paint.
import type { ReactNode, RefObject } from 'react';
import type { NavEntry } from '../features/registry';

export function Wordmark() {
  return (
    <div className="wordmark">
      <span className="wordmark-grid" aria-hidden="true">
        {Array.from({ length: 9 }, (_, i) => (
          <span key={i} />
        ))}
      </span>
      <span>
        <span className="wordmark-word">tolvik</span>
        <span className="wordmark-tagline">A DAY, WELL SPENT.</span>
      </span>
    </div>
  );
}

export interface SidebarProps {
  nav: readonly NavEntry[];
  current: string;
  demo: boolean;
  navigate?: (id: string) => void;
}

export function Sidebar({ nav, current, demo, navigate }: SidebarProps) {
  return (
    <aside className="sidebar">
      <Wordmark />
      <nav aria-label="Modules">
        <ul className="nav">
          {nav.map((e, i) => (
            <li key={e.id}>
              <button
                type="button"
                className="nav-item"
                aria-current={e.id === current ? 'page' : undefined}
                aria-keyshortcuts={i < 9 ? String(i + 1) : undefined}
                data-view={e.id}
                title={e.space ? e.label : undefined}
                onClick={navigate && (() => navigate(e.id))}
              >
                <span className="nav-symbol" style={e.color ? { color: e.color } : undefined} aria-hidden="true">
                  {e.symbol}
                </span>
                <span className="nav-label">{e.label}</span>
                {i < 9 && (
                  <kbd className="key" aria-hidden="true">
                    {i + 1}
                  </kbd>
                )}
              </button>
            </li>
          ))}
        </ul>
      </nav>
      <div className="sidebar-foot">
        <p className="connection">{demo ? 'IN-MEMORY DEMO' : 'LOCAL FIRST'}</p>
        <p>{demo ? 'Try everything. Nothing leaves this tab.' : 'Shared files. No cloud account. No telemetry.'}</p>
        <p className="edition">TOLVIK / 01</p>
      </div>
    </aside>
  );
}

export interface PageHeaderProps {
  entry: NavEntry;
  position: number;
  look: 'day' | 'night';
  stamp: string;
  onToggleTheme?: () => void;
}

export function PageHeader({ entry, position, look, stamp, onToggleTheme }: PageHeaderProps) {
  const other = look === 'night' ? 'day' : 'night';
  return (
    <header className="page-header">
      <div>
        <p className="eyebrow">{`YOUR TIME, MADE VISIBLE / ${String(position).padStart(2, '0')}`}</p>
        <h1 className="page-title">{entry.id === 'Today' ? 'Here & now.' : entry.label}</h1>
        <p className="page-description">{entry.description}</p>
      </div>
      <div className="header-side">
        <button
          type="button"
          className="theme-button"
          aria-label={`Switch to ${other} appearance`}
          title="Toggle day/night appearance"
          onClick={onToggleTheme}
        >
          {look === 'night' ? '☼' : '☾'}
        </button>
        <p className="stamp">{stamp}</p>
      </div>
    </header>
  );
}

export function Footer({ state }: { state: string }) {
  return (
    <footer className="footer">
      <span>SMALL SQUARES. BIG PICTURE.</span>
      <span className="footer-state">{state}</span>
    </footer>
  );
}

export interface FrameProps extends SidebarProps {
  header: PageHeaderProps;
  busy: boolean;
  footer: string;
  mainRef?: RefObject<HTMLElement | null>;
  children?: ReactNode;
  after?: ReactNode;
}

export function Frame({ header, busy, footer, mainRef, children, after, ...sidebar }: FrameProps) {
  return (
    <div className="frame">
      <a className="skip-link" href="#main">
        Skip to content
      </a>
      <Sidebar {...sidebar} />
      <main id="main" className="workspace" tabIndex={-1} aria-busy={busy} ref={mainRef}>
        <PageHeader {...header} />
        {children}
        <Footer state={footer} />
      </main>
      {after}
    </div>
  );
}
