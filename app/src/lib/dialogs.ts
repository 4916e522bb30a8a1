// Whether a dialog holds the keyboard. A dialog counts while it is shown; one kept in the page
// closed or hidden (as an overlay waiting for its shortcut) does not.

function isShown(dialog: Element): boolean {
  if (dialog instanceof HTMLDialogElement) return dialog.open;
  if (dialog.closest('[hidden]')) return false;
  return typeof dialog.checkVisibility === 'function' ? dialog.checkVisibility() : true;
}

/** True while a dialog is shown, leaving out those inside `except`. */
export function dialogShown(except: Element | null = null): boolean {
  return Array.from(document.querySelectorAll('dialog, [role="dialog"], [role="alertdialog"]')).some(
    (d) => !except?.contains(d) && isShown(d),
  );
}
