// The command palette: Ctrl+K (or Command+K) opens a searchable list of everything runnable.
import { useEffect, useMemo, useRef, useState } from 'react';
import { dialogShown } from '../../lib/dialogs';
import type { OverlayProps } from '../registry';
import { buildCommands, filterCommands, isApple, type Command } from './commands';
import styles from './palette.module.css';

function useSystemDark(): boolean {
  const [dark, setDark] = useState(() => window.matchMedia?.('(prefers-color-scheme: dark)').matches ?? true);
  useEffect(() => {
    const q = window.matchMedia?.('(prefers-color-scheme: dark)');
    if (!q) return;
    const follow = () => setDark(q.matches);
    q.addEventListener('change', follow);
    return () => q.removeEventListener('change', follow);
  }, []);
  return dark;
}

export function CommandPalette(props: OverlayProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const dialogRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const returnTo = useRef<HTMLElement | null>(null);
  const systemDark = useSystemDark();
  const apple = isApple();

  const close = () => {
    setOpen(false);
    const back = returnTo.current;
    returnTo.current = null;
    if (back && back.isConnected) back.focus();
  };
  const openPalette = () => {
    returnTo.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    setQuery('');
    setSelected(0);
    setOpen(true);
  };

  const toggle = useRef({ open, openPalette, close });
  toggle.current = { open, openPalette, close };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'k' && e.key !== 'K') return;
      const modifier = e.metaKey || (!isApple() && e.ctrlKey);
      if (!modifier || e.altKey || e.shiftKey || e.isComposing) return;
      if (dialogShown(dialogRef.current)) return;
      e.preventDefault();
      if (e.repeat) return;
      const t = toggle.current;
      if (t.open) t.close();
      else t.openPalette();
    };
    window.addEventListener('keydown', onKey, { capture: true });
    return () => window.removeEventListener('keydown', onKey, { capture: true });
  }, []);

  useEffect(() => {
    if (open) inputRef.current?.focus();
  }, [open]);

  const commands = useMemo(
    () => (open ? filterCommands(buildCommands(props, systemDark), query) : []),
    [open, props, systemDark, query],
  );
  const index = commands.length === 0 ? 0 : Math.min(selected, commands.length - 1);

  useEffect(() => {
    if (!open) return;
    document.getElementById(`palette-option-${index}`)?.scrollIntoView?.({ block: 'nearest' });
  }, [open, index]);

  if (!open) return null;

  const runCommand = (c: Command | undefined) => {
    if (!c || c.disabled) return;
    close();
    void c.run();
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    const n = commands.length;
    switch (e.key) {
      case 'Escape':
        e.preventDefault();
        e.stopPropagation();
        e.nativeEvent.stopImmediatePropagation();
        close();
        return;
      case 'ArrowDown':
        e.preventDefault();
        if (n) setSelected((index + 1) % n);
        return;
      case 'ArrowUp':
        e.preventDefault();
        if (n) setSelected((index - 1 + n) % n);
        return;
      case 'Home':
      case 'End':
        if (query !== '') return;
        e.preventDefault();
        setSelected(e.key === 'Home' ? 0 : Math.max(0, n - 1));
        return;
      case 'Enter':
        if (e.nativeEvent.isComposing) return;
        e.preventDefault();
        runCommand(commands[index]);
        return;
      case 'Tab': {
        const stops = Array.from(
          dialogRef.current?.querySelectorAll<HTMLElement>('button:not(:disabled), input:not(:disabled)') ?? [],
        );
        if (!stops.length) return;
        e.preventDefault();
        const at = stops.indexOf(document.activeElement as HTMLElement);
        const next = e.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : (at + 1) % stops.length;
        stops[next]!.focus();
        return;
      }
    }
  };

  return (
    <div className={styles.backdrop} onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div
        ref={dialogRef}
        className={styles.panel}
        role="dialog"
        aria-modal="true"
        aria-label="Command palette"
        onKeyDown={onKeyDown}
      >
        <div className={styles.top}>
          <span className={styles.glyph} aria-hidden="true">
            {apple ? '⌘' : '›'}
          </span>
          <input
            ref={inputRef}
            className={styles.search}
            aria-label="Search commands"
            placeholder="Type a command…"
            autoComplete="off"
            spellCheck={false}
            role="combobox"
            aria-expanded="true"
            aria-controls="palette-list"
            aria-activedescendant={commands.length ? `palette-option-${index}` : undefined}
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setSelected(0);
            }}
          />
          <button type="button" className={styles.esc} aria-label="Close command palette" onClick={close}>
            esc
          </button>
        </div>
        {commands.length ? (
          <ul id="palette-list" className={styles.list} role="listbox" aria-label="Commands">
            {commands.map((c, i) => (
              <li
                key={c.id}
                id={`palette-option-${i}`}
                role="option"
                aria-selected={i === index}
                aria-disabled={c.disabled || undefined}
                className={`${styles.item} ${i === index ? styles.selected : ''} ${c.disabled ? styles.disabled : ''}`}
                onMouseMove={() => i !== index && setSelected(i)}
                onClick={() => runCommand(c)}
              >
                <span className={styles.title} title={c.title}>{c.title}</span>
                <span className={styles.meta}>
                  {c.hint && <span>{c.hint}</span>}
                  <span className={styles.group}>{c.group}</span>
                </span>
              </li>
            ))}
          </ul>
        ) : (
          <p className={styles.empty}>No matching commands.</p>
        )}
        <footer className={styles.footer}>
          <span>↑↓ choose</span>
          <span>↵ run</span>
          <span>esc close</span>
        </footer>
        <p className="visually-hidden" role="status">
          {commands.length === 1 ? '1 command' : `${commands.length} commands`}
        </p>
      </div>
    </div>
  );
}
