// The shell's own yes-or-no dialog, built outside React so that any code can await an answer.
let dialogs = 0;

export function openConfirmDialog(message: string): Promise<boolean> {
  const dialog = document.createElement('dialog');
  if (typeof dialog.showModal !== 'function') {
    return Promise.reject(new Error('This web view cannot show confirmation dialogs; the action was not performed.'));
  }
  const n = ++dialogs;
  dialog.className = 'confirm-dialog';
  dialog.setAttribute('role', 'alertdialog');
  dialog.setAttribute('aria-labelledby', `confirm-title-${n}`);
  dialog.setAttribute('aria-describedby', `confirm-message-${n}`);

  const title = document.createElement('strong');
  title.id = `confirm-title-${n}`;
  title.textContent = 'Please confirm';
  const text = document.createElement('p');
  text.id = `confirm-message-${n}`;
  text.textContent = message;
  const buttons = document.createElement('div');
  buttons.className = 'confirm-buttons';
  const cancel = document.createElement('button');
  cancel.type = 'button';
  cancel.textContent = 'Cancel';
  const ok = document.createElement('button');
  ok.type = 'button';
  ok.className = 'primary';
  ok.textContent = 'Confirm';
  buttons.append(cancel, ok);
  dialog.append(title, text, buttons);

  return new Promise((resolve, reject) => {
    cancel.addEventListener('click', () => dialog.close(''));
    ok.addEventListener('click', () => dialog.close('true'));
    dialog.addEventListener('cancel', (e) => {
      e.preventDefault();
      dialog.close('');
    });
    dialog.addEventListener('close', () => {
      dialog.remove();
      resolve(dialog.returnValue === 'true');
    });
    try {
      document.body.append(dialog);
      dialog.showModal();
      cancel.focus();
    } catch (e) {
      dialog.remove();
      reject(e instanceof Error ? e : new Error(String(e)));
    }
  });
}
