// The titled card every page is made of, and its collapsible form that remembers whether it is open.
import { useEffect, useId, useState, type ReactNode } from 'react';
import styles from './Section.module.css';

export interface SectionProps {
  title: string;
  index?: string;
  aside?: ReactNode;
  collapsible?: boolean;
  children?: ReactNode;
}

function Heading({ title, index }: { title: string; index?: string }) {
  return (
    <h2 className={styles.title}>
      {index && <span className={styles.index}>{index}</span>}
      {title}
    </h2>
  );
}

export function Section(props: SectionProps) {
  if (props.collapsible) return <CollapsibleSection {...props} />;
  const { title, index, aside, children } = props;
  return (
    <section className={styles.section}>
      <header className={styles.header}>
        <Heading title={title} index={index} />
        {aside}
      </header>
      {children}
    </section>
  );
}

export const sectionStorageKey = (title: string) => `tolvik.section-open.${title}`;

function readOpen(title: string): boolean {
  try {
    return window.localStorage.getItem(sectionStorageKey(title)) === '1';
  } catch {
    return false;
  }
}

function storeOpen(title: string, open: boolean): void {
  try {
    window.localStorage.setItem(sectionStorageKey(title), open ? '1' : '0');
  } catch {
    // Storage that is missing or full only costs the remembered state.
  }
}

export function CollapsibleSection({ title, index, aside, children }: Omit<SectionProps, 'collapsible'>) {
  const [open, setOpen] = useState(false);
  const bodyId = useId();
  useEffect(() => setOpen(readOpen(title)), [title]);
  const change = (now: boolean) => {
    if (now === open) return;
    setOpen(now);
    storeOpen(title, now);
  };
  // The toggle sits inside the heading: a heading inside the toggle would be read as part of its
  // name and lose its role. The body stays a disclosure element, so the browser hides it while
  // closed and opens it when find-in-page lands there.
  return (
    <section className={styles.section} data-open={open}>
      <header className={styles.summary}>
        <h2 className={styles.title}>
          <button
            type="button"
            className={styles.toggle}
            aria-expanded={open}
            aria-controls={bodyId}
            onClick={() => change(!open)}
          >
            {index && <span className={styles.index}>{index}</span>}
            {title}
          </button>
        </h2>
        <span className={styles.right}>
          {aside}
          <span className={styles.chevron} aria-hidden="true">
            ↙
          </span>
        </span>
      </header>
      <details id={bodyId} open={open} onToggle={(e) => change(e.currentTarget.open)}>
        <summary hidden />
        {children}
      </details>
    </section>
  );
}
