// The card both locks show over the hidden interface: a modal dialog with a
// title, a description, the mode's fields, a message line, a progress bar for
// the slow hash work, the submit and cancel buttons and a few text buttons.
// The lock modules decide the modes; the card only shows them and reports
// what the user did. Also the lock-out rule both cards share.
import { escapeHtml } from './ui-escape.js';
import { icon } from './ui-icons.js';

export const LOCK_NOTE = 'Kunci membatasi tampilan aplikasi; data tersimpan seperti semula.';
export const LOCKED_OUT = 'Terlalu banyak percobaan. Tunggu 30 detik.';
export const MAX_FAILURES = 5;
export const LOCKOUT_MS = 30_000;
const CANCEL = 'Batal';
const PROGRESS = 'Sedang diproses';

const CONTROLS = 'input, button';
const PIN_ATTRIBUTES = 'type="password" inputmode="numeric" pattern="[0-9]{6}" minlength="6" maxlength="6" autocomplete="off"';

// Resolves once the browser has painted what was just changed (the progress
// bar), before work that keeps the page busy.
export function afterPaint() {
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
  });
}

// Failures counted per card and page load: the `limit`th one locks the card
// for `durationMs`, after which the count starts again; `onEnd` is told then.
export function createLockout({ onEnd, limit = MAX_FAILURES, durationMs = LOCKOUT_MS }) {
  let failures = 0;
  let timer = 0;
  return {
    get lockedOut() {
      return timer !== 0;
    },
    // Counts one failure; true when it locks the card.
    fail() {
      failures += 1;
      if (failures < limit) return false;
      clearTimeout(timer);
      timer = setTimeout(() => {
        timer = 0;
        failures = 0;
        onEnd();
      }, durationMs);
      return true;
    },
    reset() {
      failures = 0;
    },
  };
}

function fieldMarkup(id, field) {
  const name = escapeHtml(field.name);
  if (field.kind === 'option') {
    return `<label class="lock-option" data-lock-field="${name}"><input id="${id}-${name}" name="${name}" type="checkbox">`
      + `<span>${escapeHtml(field.label)}</span></label>`;
  }
  const attributes = field.kind === 'pin' ? PIN_ATTRIBUTES
    : `type="password" autocomplete="${escapeHtml(field.autocomplete ?? 'off')}"${field.maxLength ? ` maxlength="${field.maxLength}"` : ''}`;
  return `<label class="field lock-field" data-lock-field="${name}"><span class="field-label">${escapeHtml(field.label)}</span>`
    + `<input id="${id}-${name}" name="${name}" ${attributes} spellcheck="false"></label>`;
}

const displayed = (element) => element.getClientRects().length > 0;

// `fields`: { name, label, kind ('password', 'pin' or 'option'), autocomplete, maxLength };
// `actions`: { name, label } text buttons. The handlers receive the values of
// the fields shown (`onSubmit`), the cancel gesture or button (`onCancel`) and
// text buttons by name (`onAction`).
export function createLockCard(dialog, { fields, actions = [], onSubmit, onCancel, onAction }) {
  const id = dialog.id;
  const doc = dialog.ownerDocument;
  dialog.classList.add('lock-screen');
  dialog.setAttribute('aria-labelledby', `${id}-title`);
  dialog.setAttribute('aria-describedby', `${id}-description`);
  dialog.innerHTML = `<form class="lock-card" novalidate>
      <span class="lock-mark">${icon('lock')}</span>
      <h1 id="${id}-title" class="lock-title"></h1>
      <p id="${id}-description" class="lock-description"></p>
      <div class="lock-fields">${fields.map((field) => fieldMarkup(id, field)).join('')}</div>
      <p id="${id}-message" class="lock-message" role="alert" hidden></p>
      <div class="lock-progress" role="progressbar" aria-label="${PROGRESS}" hidden><span></span></div>
      <div class="lock-actions">
        <button type="button" class="ghost-button" data-lock-action="cancel">${CANCEL}</button>
        <button id="${id}-submit" type="submit" class="primary-button lock-submit"></button>
      </div>
      <div class="lock-links">${actions.map((action) => `<button type="button" class="text-button" data-lock-action="${escapeHtml(action.name)}" hidden>${escapeHtml(action.label)}</button>`).join('')}</div>
      <p class="lock-note">${LOCK_NOTE}</p>
    </form>`;
  const form = dialog.querySelector('form');
  const title = dialog.querySelector('.lock-title');
  const description = dialog.querySelector('.lock-description');
  const message = dialog.querySelector('.lock-message');
  const progress = dialog.querySelector('.lock-progress');
  const submit = dialog.querySelector('.lock-submit');
  const cancel = dialog.querySelector('[data-lock-action="cancel"]');
  const fieldRows = new Map([...dialog.querySelectorAll('[data-lock-field]')].map((row) => [row.dataset.lockField, row]));
  let wanted = false;
  let shownFields = [];

  function controls() {
    return [...form.querySelectorAll(CONTROLS)].filter((element) => !element.disabled && displayed(element));
  }

  function focusFirst() {
    const first = () => controls()[0];
    first()?.focus();
    // A card opened while the page was still laying out may not take focus at once.
    requestAnimationFrame(() => {
      if (wanted && !dialog.contains(doc.activeElement)) first()?.focus();
    });
  }

  // Shows one mode: { title, description, fields (names), submit (label, or
  // null for none), cancel (shown or not), actions (names of text buttons shown) }.
  function show(mode) {
    title.textContent = mode.title;
    description.textContent = mode.description;
    shownFields = mode.fields;
    for (const [name, row] of fieldRows) {
      row.hidden = !shownFields.includes(name);
      const input = row.querySelector('input');
      if (input.type === 'checkbox') input.checked = false;
      else input.value = '';
      input.required = !row.hidden && input.type !== 'checkbox';
    }
    setBusy(false, mode.submit);
    submit.hidden = mode.submit === null;
    cancel.hidden = !mode.cancel;
    for (const button of dialog.querySelectorAll('.lock-links [data-lock-action]')) {
      button.hidden = !(mode.actions ?? []).includes(button.dataset.lockAction);
    }
    setMessage('');
    if (dialog.open) focusFirst();
  }

  function setMessage(text) {
    message.textContent = text ?? '';
    message.hidden = !text;
  }

  function open() {
    wanted = true;
    if (!dialog.open) dialog.showModal();
    focusFirst();
  }

  function close() {
    wanted = false;
    if (dialog.open) dialog.close();
    form.reset();
    setMessage('');
    setBusy(false);
  }

  // While busy the form says so, the bar runs and nothing can be sent twice.
  function setBusy(on, label) {
    if (on) form.setAttribute('aria-busy', 'true');
    else form.removeAttribute('aria-busy');
    progress.hidden = !on;
    submit.disabled = on;
    if (label) submit.textContent = label;
    // The submit was disabled under the user's focus: after a refusal they type again at once.
    if (!on && wanted && (!dialog.contains(doc.activeElement) || doc.activeElement === submit)) focusFirst();
  }

  function values() {
    return Object.fromEntries(shownFields.map((name) => {
      const input = fieldRows.get(name).querySelector('input');
      return [name, input.type === 'checkbox' ? input.checked : input.value];
    }));
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    if (submit.disabled || submit.hidden) return;
    onSubmit(values());
  });
  dialog.addEventListener('click', (event) => {
    const button = event.target.closest?.('[data-lock-action]');
    if (!button || button.disabled) return;
    if (button.dataset.lockAction === 'cancel') onCancel();
    else onAction(button.dataset.lockAction);
  });
  // Escape belongs to the lock: taken before the browser turns it into a close
  // (listened to on the document, ahead of the dialogs made after the locks).
  doc.addEventListener('keydown', (event) => {
    if (!dialog.open) return;
    if (event.key === 'Escape') {
      // Dialogs below the lock never see it.
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!event.repeat) onCancel();
      return;
    }
    if (event.key !== 'Tab') return;
    const list = controls();
    event.preventDefault();
    if (list.length === 0) return;
    const index = list.indexOf(doc.activeElement);
    const step = event.shiftKey ? -1 : 1;
    const next = index < 0 ? (event.shiftKey ? list.length - 1 : 0) : (index + step + list.length) % list.length;
    list[next].focus();
  }, true);
  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    onCancel();
  });
  // Nothing but the lock itself closes the card.
  dialog.addEventListener('close', () => {
    if (wanted && !dialog.open) dialog.showModal();
  });
  // Only the modal dialog opened last takes input: one that opens while the
  // card is up (the settings a mail link asks for) would leave the card inert
  // and the user shut out, so the card comes back on top of it.
  new MutationObserver((changes) => {
    if (!wanted) return;
    const covered = changes.some(({ target }) => target !== dialog && target.localName === 'dialog'
      && target.matches(':modal') && !target.classList.contains('lock-screen'));
    if (!covered) return;
    dialog.close();
    dialog.showModal();
    focusFirst();
  }).observe(doc.body, { attributes: true, attributeFilter: ['open'], subtree: true });

  return {
    show, open, close, setMessage, setBusy, values, focusFirst,
    get isOpen() {
      return wanted;
    },
    setSubmitEnabled(on) {
      submit.disabled = !on;
    },
    field: (name) => fieldRows.get(name)?.querySelector('input') ?? null,
  };
}
