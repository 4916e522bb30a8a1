// A dialog drawn in the page that behaves as a modal one: while it is shown the page behind it is
// inert (no focus, no clicks, hidden from assistive technology) and Tab cycles within it.
import { useEffect, type RefObject } from 'react';

const focusable = 'a[href], button, input, select, textarea, [tabindex]';

function tabStops(dialog: HTMLElement): HTMLElement[] {
  return Array.from(dialog.querySelectorAll<HTMLElement>(focusable)).filter(
    (e) => e.tabIndex >= 0 && !e.matches(':disabled') && e.getClientRects().length > 0,
  );
}

export function useModal(ref: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    // Everything beside the dialog and beside each of its ancestors; dialogs opened on top of it
    // later (confirmations) are appended afterwards and stay reachable.
    const made: Element[] = [];
    for (let node: Element = dialog; node.parentElement && node !== document.body; node = node.parentElement) {
      for (const sibling of Array.from(node.parentElement.children)) {
        if (sibling === node || sibling.hasAttribute('inert')) continue;
        sibling.setAttribute('inert', '');
        made.push(sibling);
      }
    }
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Tab' || e.defaultPrevented) return;
      const stops = tabStops(dialog);
      const at = stops.indexOf(document.activeElement as HTMLElement);
      const edge = e.shiftKey ? at <= 0 : at === -1 || at === stops.length - 1;
      if (!edge || !stops.length) return;
      e.preventDefault();
      stops[e.shiftKey ? stops.length - 1 : 0]!.focus();
    };
    dialog.addEventListener('keydown', onKey);
    return () => {
      dialog.removeEventListener('keydown', onKey);
      for (const e of made) e.removeAttribute('inert');
    };
  }, [ref]);
}
