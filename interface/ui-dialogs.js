// Dialogs of the interface kit: modal dialog handling, the shared form dialog
// and the read-only details dialog.
import { escapeHtml } from './ui-escape.js';
import { hydrateIcons } from './ui-icons.js';
import { iconAction } from './ui-markup.js';
import { animateEnter } from './ui-motion.js';
import { ERROR_CODES, messageForUser } from './user-error.js';

// Dispatched on a dialog made by createDialog whenever it closes; no detail.
export const DIALOG_CLOSE_EVENT = 'pilvo:dialogclose';

const FOCUS_FIRST = 'button, input, select';
const FOCUSABLE = 'a[href], button, input, select, textarea, summary, [tabindex]:not([tabindex="-1"])';

const displayed = (element) => element.getClientRects().length > 0
  && getComputedStyle(element).visibility !== 'hidden';

// The first enabled, displayed button, input or select inside `container`.
export function firstControl(container) {
  return [...container.querySelectorAll(FOCUS_FIRST)].find((element) => !element.disabled && displayed(element));
}

function focusableIn(container) {
  return [...container.querySelectorAll(FOCUSABLE)].filter((element) => !element.disabled
    && !(element.localName === 'input' && element.type === 'hidden')
    && element.tabIndex >= 0 && displayed(element));
}

function selectedWorkspaceTab() {
  return document.querySelector('.tabs [role="tab"][aria-selected="true"]');
}

// Open dialogs, the topmost last: Escape belongs to the topmost only.
const openDialogs = [];

// Modal dialog handling: focus in and back out, Escape and close buttons
// (when `canClose` allows), page scroll blocked, Tab kept inside. `closeInner`
// closes a layer inside the dialog (an inline editor) and returns true when
// there was one: Escape closes that layer first.
export function createDialog(dialog, { canClose = () => true, closeInner = () => false } = {}) {
  let trigger = null;
  let bodyOverflow = '';

  function close() {
    if (!dialog.open) return;
    const index = openDialogs.indexOf(dialog);
    if (index >= 0) openDialogs.splice(index, 1);
    dialog.close();
    document.body.style.overflow = bodyOverflow;
    dialog.dispatchEvent(new CustomEvent(DIALOG_CLOSE_EVENT));
    const target = trigger?.isConnected && displayed(trigger) ? trigger : selectedWorkspaceTab();
    trigger = null;
    target?.focus({ preventScroll: true });
  }

  function open(focusTarget) {
    if (dialog.open) return;
    trigger = document.activeElement instanceof HTMLElement && document.activeElement !== document.body
      ? document.activeElement
      : null;
    bodyOverflow = document.body.style.overflow;
    dialog.showModal();
    openDialogs.push(dialog);
    animateEnter(dialog, { distance: 20, duration: 360 });
    document.body.style.overflow = 'hidden';
    // A function is asked only now, when the dialog's contents are laid out.
    const wanted = typeof focusTarget === 'function' ? focusTarget() : focusTarget;
    (wanted ?? firstControl(dialog))?.focus();
  }

  const tryClose = () => {
    if (canClose()) close();
  };

  // The browser would close the dialog on Escape by itself, past `canClose`.
  // Escape is taken on the document so it also counts while the focused
  // control has been disabled (a form that is saving) and focus fell out.
  dialog.addEventListener('cancel', (event) => event.preventDefault());
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !dialog.open || openDialogs.at(-1) !== dialog) return;
    event.preventDefault();
    event.stopPropagation();
    if (!closeInner()) tryClose();
  }, true);
  dialog.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab') return;
    const controls = focusableIn(dialog);
    if (controls.length === 0) {
      event.preventDefault();
      return;
    }
    const first = controls[0];
    const last = controls.at(-1);
    const inside = controls.includes(document.activeElement);
    if (event.shiftKey && (document.activeElement === first || !inside)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (document.activeElement === last || !inside)) {
      event.preventDefault();
      first.focus();
    }
  });
  dialog.addEventListener('click', (event) => {
    if (event.target.closest?.('[data-dialog-close]')) tryClose();
  });
  return { open, close };
}

const FORM_TEXT = {
  save: 'Simpan',
  saving: 'Menyimpan…',
  saveAnyway: 'Tetap simpan',
  changeTime: 'Ubah waktu',
  failed: 'Belum berhasil menyimpan. Isianmu tetap ada, silakan coba lagi.',
};

// Where the form dialog puts focus first: a visible text field, a themed picker
// button or a text area; a plain select stands in for its picker until the
// picker replaces it.
const FORM_FIRST = 'input:not([type="hidden"]), textarea, select, .picker-button';

function visuallyHidden(element) {
  return element.classList.contains('visually-hidden') || !displayed(element);
}

// The shared form dialog `appDialog`; returns `openForm`, which returns the form's `close`.
export function createFormDialog() {
  const dialog = document.getElementById('appDialog');
  const title = document.getElementById('dialogTitle');
  const description = document.getElementById('dialogDescription');
  const form = document.getElementById('dialogForm');
  const fields = document.getElementById('dialogFields');
  const errorLine = document.getElementById('dialogError');
  const save = document.getElementById('dialogSave');
  let busy = false;
  let conflict = null;
  let submitForm = null;
  const control = createDialog(dialog, { canClose: () => !busy });

  function clearConflict() {
    conflict = null;
    document.getElementById('conflictChangeTime')?.remove();
    if (!busy) save.textContent = FORM_TEXT.save;
  }

  function showError(text) {
    errorLine.textContent = text;
    errorLine.hidden = !text;
  }

  function setBusy(on) {
    busy = on;
    for (const element of form.elements) {
      if (on) {
        element.dataset.wasDisabled = String(element.disabled);
        element.disabled = true;
      } else if (element.dataset.wasDisabled !== undefined) {
        element.disabled = element.dataset.wasDisabled === 'true';
        delete element.dataset.wasDisabled;
      }
    }
    for (const button of dialog.querySelectorAll('[data-dialog-close]')) button.disabled = on;
    save.textContent = on ? FORM_TEXT.saving : conflict ? FORM_TEXT.saveAnyway : FORM_TEXT.save;
  }

  form.addEventListener('input', () => {
    if (conflict) clearConflict();
  });
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (busy || !submitForm || !form.checkValidity()) return;
    const data = new FormData(form);
    if (conflict) data.set('conflictConsent', conflict);
    const submit = submitForm;
    // Disabled controls drop focus; it comes back where it was if the dialog stays.
    const focused = document.activeElement;
    setBusy(true);
    try {
      await submit(data);
      setBusy(false);
      clearConflict();
      control.close();
    } catch (error) {
      if (error?.code === ERROR_CODES.scheduleConflict && error.conflictToken) {
        conflict = error.conflictToken;
        if (!document.getElementById('conflictChangeTime')) {
          const button = document.createElement('button');
          button.type = 'button';
          button.id = 'conflictChangeTime';
          button.className = 'text-button';
          button.textContent = FORM_TEXT.changeTime;
          button.addEventListener('click', () => {
            clearConflict();
            form.querySelector('[data-time-control]')?.focus();
          });
          errorLine.after(button);
        }
      }
      setBusy(false);
      showError(messageForUser(error, FORM_TEXT.failed));
      if (dialog.open && dialog.contains(focused)) focused.focus();
    }
  });

  return function openForm({ title: heading, description: text = '', fields: markup, submit }) {
    clearConflict();
    title.textContent = heading ?? '';
    description.textContent = text ?? '';
    description.hidden = !text;
    fields.innerHTML = markup ?? '';
    hydrateIcons(fields);
    submitForm = submit;
    showError('');
    save.textContent = FORM_TEXT.save;
    control.open(() => [...fields.querySelectorAll(FORM_FIRST)].find((element) => !visuallyHidden(element)));
    // An action inside the fields (archiving what the form edits) may end the form; a save in
    // progress keeps it open.
    return {
      close() {
        if (!busy) control.close();
      },
    };
  };
}

// `failed` is also what an action outside a dialog shows for a failure without its own sentence.
export const DETAIL_TEXT = Object.freeze({ close: 'Tutup detail', failed: 'Belum berhasil. Coba lagi.', cancel: 'Batal' });
let details = null;

function detailsDialog() {
  if (details) return details;
  const dialog = document.createElement('dialog');
  dialog.id = 'detailDialog';
  dialog.className = 'sheet-dialog detail-dialog';
  dialog.setAttribute('aria-labelledby', 'detailTitle');
  dialog.innerHTML = '<header class="dialog-header"><div class="dialog-heading">'
    + '<h2 id="detailTitle" class="dialog-title"></h2><p id="detailSubtitle" class="dialog-description"></p></div>'
    + `${iconAction('x', DETAIL_TEXT.close, 'data-dialog-close')}</header>`
    + '<div id="detailBody" class="dialog-body detail-body"></div>'
    + '<p id="detailError" class="form-error" role="alert" hidden></p>'
    + '<footer id="detailActions" class="dialog-footer"></footer>';
  document.body.append(dialog);
  details = { dialog, control: createDialog(dialog) };
  return details;
}

// The read-only details dialog. `content` is markup built by the caller with
// every stored text escaped; title and subtitle are set as plain text.
export function showDetails(record, errorText = '') {
  const { dialog, control } = detailsDialog();
  const { title = '', subtitle = '', content = '', actions = [], variant } = record ?? {};
  dialog.classList.toggle('detail-dialog-attachment', variant === 'attachment');
  dialog.querySelector('#detailTitle').textContent = title;
  const sub = dialog.querySelector('#detailSubtitle');
  sub.textContent = subtitle ?? '';
  sub.hidden = !subtitle;
  dialog.querySelector('#detailBody').innerHTML = content;
  const error = dialog.querySelector('#detailError');
  error.textContent = errorText;
  error.hidden = !errorText;
  const footer = dialog.querySelector('#detailActions');
  footer.replaceChildren(...(actions ?? []).map((action) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = action.primary ? 'primary-button' : 'ghost-button';
    button.textContent = action.label;
    button.addEventListener('click', async () => {
      button.disabled = true;
      control.close();
      try {
        await action.run?.();
      } catch (failure) {
        showDetails(record, messageForUser(failure, DETAIL_TEXT.failed));
      }
    });
    return button;
  }));
  footer.hidden = footer.childElementCount === 0;
  dialog.querySelector('#detailBody').scrollTop = 0;
  control.open();
  return control;
}

// Asking before an action that cannot be undone (a deletion): the details dialog with the
// `help` line (none when empty), "Batal" and the `action` button, which runs `run`.
export function confirmDetails({ title, subtitle = '', help = '', action, run }) {
  return showDetails({
    title,
    subtitle,
    content: help ? `<p class="confirm-text">${escapeHtml(help)}</p>` : '',
    actions: [
      { label: DETAIL_TEXT.cancel, run: () => {} },
      { label: action, primary: true, run },
    ],
  });
}
