// The user's category and store lists, edited where they are chosen: beside
// each finance choice select (`data-finance-choice` `category` or `merchant`,
// `data-finance-transaction-type` `income` or `expense`) a button opens a
// dialog that adds, renames, reorders and hides names, and chooses one. The
// select stays the holder of the value; its options are rebuilt from the stored
// list after every change.
import { hideFinanceChoice, latestFinanceChoices, reorderFinanceChoices, saveFinanceChoice } from './finance-choices.js';
import { DIALOG_CLOSE_EVENT, createDialog, escapeHtml, icon } from './ui.js';

// Dispatched on the document after any change made here; no detail.
export const FINANCE_CHOICES_EVENT = 'pilvo:finance-choices-changed';

// The empty choice a store list starts with.
export const NO_STORE_CHOICE = 'Belum dipilih';

const TEXT = Object.freeze({
  manage: 'Kelola',
  doneManaging: 'Selesai mengelola pilihan',
  close: 'Tutup',
  add: '+ Tambah',
  categoryName: 'Nama kategori',
  cancel: 'Batal',
  save: 'Simpan',
  confirmLabel: 'Konfirmasi hapus pilihan',
  confirmHide: 'Hapus pilihan',
  notSaved: 'Pilihan belum tersimpan.',
  notOrdered: 'Urutan belum tersimpan.',
  notHidden: 'Pilihan belum dapat dihapus.',
  notLoaded: 'Pilihan belum dapat dimuat.',
  fallbackTitle: 'Pilihan',
});

const MAX_NAME_LENGTH = 60;
const enhanced = new WeakSet();

// The field's name as its label shows it now (the store field's label follows the type).
function fieldName(select) {
  const text = select.closest('label')?.querySelector('.field-label')?.textContent?.trim();
  return text || select.getAttribute('aria-label') || TEXT.fallbackTitle;
}

const listOf = (select) => ({
  choiceType: select.dataset.financeChoice === 'merchant' ? 'merchant' : 'category',
  transactionType: select.dataset.financeTransactionType === 'income' ? 'income' : 'expense',
});

// The select's options from `names`; a value no longer offered gives way to the first entry.
// Announces the value when it changed or when `announce` asks.
function rebuildSelect(select, names, value, { announce = false } = {}) {
  const entries = [...(listOf(select).choiceType === 'merchant' ? [['', NO_STORE_CHOICE]] : []), ...names.map((name) => [name, name])];
  const chosen = entries.some(([entry]) => entry === value) ? value : entries[0]?.[0] ?? '';
  const before = select.value;
  select.replaceChildren(...entries.map(([entry, text]) => new Option(text, entry, false, entry === chosen)));
  select.value = chosen;
  if (announce || before !== chosen) {
    select.dispatchEvent(new Event('input', { bubbles: true }));
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }
}

function button(doc, { className, text = '', label = '', html = '' }) {
  const element = doc.createElement('button');
  element.type = 'button';
  element.className = className;
  if (html) element.innerHTML = html;
  else element.textContent = text;
  if (label) {
    element.setAttribute('aria-label', label);
    element.title = label;
  }
  return element;
}

// The dialog for one select; it is removed from the page when it closes.
function openManager(select, opener) {
  const doc = select.ownerDocument;
  const title = fieldName(select);
  const { choiceType, transactionType } = listOf(select);
  const state = { names: [], mode: 'manage', busy: false, loaded: false, editing: null, hiding: null };

  const dialog = doc.createElement('dialog');
  dialog.className = 'sheet-dialog choice-dialog';
  const titleId = `choiceDialog-${select.name || choiceType}-title`;
  dialog.setAttribute('aria-labelledby', titleId);
  dialog.innerHTML = '<header class="dialog-header">'
    + `<h2 class="dialog-title" id="${escapeHtml(titleId)}">${escapeHtml(title)}</h2>`
    + '<div class="choice-header-actions"></div></header>'
    + '<div class="dialog-body choice-body">'
    + '<ul class="choice-list"></ul>'
    + '<p class="choice-status" role="status" hidden></p>'
    + '<form class="choice-editor" novalidate hidden>'
    + `<label class="field"><span class="field-label">${escapeHtml(choiceType === 'category' ? TEXT.categoryName : title)}</span>`
    + `<input name="choiceName" type="text" maxlength="${MAX_NAME_LENGTH}" required autocomplete="off"></label>`
    + '<p class="form-error choice-error" role="alert" hidden></p>'
    + `<div class="choice-buttons"><button type="button" class="ghost-button" data-choice-cancel>${TEXT.cancel}</button>`
    + `<button type="submit" class="primary-button">${TEXT.save}</button></div></form>`
    + `<div class="choice-confirm" role="group" aria-label="${TEXT.confirmLabel}" hidden>`
    + '<p class="choice-confirm-text"></p><p class="form-error choice-error" role="alert" hidden></p>'
    + `<div class="choice-buttons"><button type="button" class="ghost-button" data-choice-cancel>${TEXT.cancel}</button>`
    + `<button type="button" class="primary-button danger-button" data-choice-hide>${TEXT.confirmHide}</button></div></div>`
    + `<button type="button" class="ghost-button choice-add">${TEXT.add}</button>`
    + '</div>';
  const modeButton = button(doc, { className: 'icon-button choice-mode', html: icon('edit') });
  const closeButton = button(doc, { className: 'icon-button', text: '×', label: TEXT.close });
  closeButton.dataset.dialogClose = '';
  dialog.querySelector('.choice-header-actions').append(modeButton, closeButton);
  const list = dialog.querySelector('.choice-list');
  const status = dialog.querySelector('.choice-status');
  const editor = dialog.querySelector('.choice-editor');
  const nameInput = editor.querySelector('input');
  const confirm = dialog.querySelector('.choice-confirm');
  const addButton = dialog.querySelector('.choice-add');

  const showError = (element, text) => {
    element.textContent = text;
    element.hidden = !text;
  };
  const changed = () => doc.dispatchEvent(new CustomEvent(FINANCE_CHOICES_EVENT));

  function draw() {
    const manage = state.mode === 'manage';
    modeButton.setAttribute('aria-label', manage ? TEXT.doneManaging : `${TEXT.manage} ${title}`);
    modeButton.title = modeButton.getAttribute('aria-label');
    modeButton.setAttribute('aria-pressed', String(manage));
    modeButton.disabled = !state.loaded;
    addButton.hidden = !state.loaded;
    dialog.dataset.mode = state.mode;
    const last = state.names.length - 1;
    const rows = manage
      ? state.names.map((name, index) => `<li class="choice-row"><span class="choice-name">${escapeHtml(name)}</span><span class="choice-actions">`
        + `<button type="button" class="icon-button" data-choice-action="rename" data-index="${index}" aria-label="${escapeHtml(`Ubah ${name}`)}" title="${escapeHtml(`Ubah ${name}`)}">${icon('edit')}</button>`
        + `<button type="button" class="icon-button" data-choice-action="up" data-index="${index}" aria-label="${escapeHtml(`Naikkan ${name}`)}" title="${escapeHtml(`Naikkan ${name}`)}"${index === 0 ? ' disabled' : ''}>↑</button>`
        + `<button type="button" class="icon-button" data-choice-action="down" data-index="${index}" aria-label="${escapeHtml(`Turunkan ${name}`)}" title="${escapeHtml(`Turunkan ${name}`)}"${index === last ? ' disabled' : ''}>↓</button>`
        + `<button type="button" class="icon-button danger-text" data-choice-action="hide" data-index="${index}" aria-label="${escapeHtml(`Hapus ${name}`)}" title="${escapeHtml(`Hapus ${name}`)}">${icon('trash')}</button>`
        + '</span></li>')
      : [...(choiceType === 'merchant' ? [['', NO_STORE_CHOICE]] : []), ...state.names.map((name) => [name, name])]
        .map(([value, text]) => `<li><button type="button" class="choice-option" data-choice-value="${escapeHtml(value)}"`
          + ` aria-pressed="${String(value === select.value)}">${escapeHtml(text)}</button></li>`);
    list.innerHTML = rows.join('');
  }

  function closeLayers() {
    const open = !editor.hidden || !confirm.hidden;
    editor.hidden = true;
    confirm.hidden = true;
    state.editing = null;
    state.hiding = null;
    return open;
  }

  // Escape closes an open editor or confirmation before the dialog; focus goes back to the list.
  function closeInner() {
    if (state.busy || !closeLayers()) return false;
    (list.querySelector('button:not(:disabled)') ?? addButton).focus();
    return true;
  }

  const control = createDialog(dialog, { canClose: () => !state.busy, closeInner });

  async function load() {
    try {
      state.names = await latestFinanceChoices(choiceType, transactionType);
      state.loaded = true;
      showError(status, '');
    } catch {
      state.names = [];
      showError(status, TEXT.notLoaded);
    }
    draw();
  }

  // Runs one write at a time; the list is read afresh after it.
  async function write(run, { errorLine, fallback }) {
    if (state.busy) return false;
    state.busy = true;
    dialog.setAttribute('aria-busy', 'true');
    try {
      await run();
      return true;
    } catch (error) {
      showError(errorLine, error?.message || fallback);
      return false;
    } finally {
      state.busy = false;
      dialog.removeAttribute('aria-busy');
    }
  }

  function openEditor(name) {
    closeLayers();
    state.editing = { previous: name };
    nameInput.value = name;
    showError(editor.querySelector('.choice-error'), '');
    editor.hidden = false;
    nameInput.focus();
  }

  function openConfirm(name) {
    closeLayers();
    state.hiding = name;
    confirm.querySelector('.choice-confirm-text').textContent = `Hapus ${name} dari pilihan? Transaksi lama tetap tersimpan.`;
    showError(confirm.querySelector('.choice-error'), '');
    confirm.hidden = false;
    confirm.querySelector('[data-choice-cancel]').focus();
  }

  async function move(index, step) {
    const target = index + step;
    if (target < 0 || target >= state.names.length) return;
    await write(async () => {
      const fresh = await latestFinanceChoices(choiceType, transactionType);
      const name = state.names[index];
      const from = fresh.indexOf(name);
      const to = from + step;
      // The neighbour in the list as stored now; a list changed elsewhere fails the order check.
      if (from >= 0 && to >= 0 && to < fresh.length) [fresh[from], fresh[to]] = [fresh[to], fresh[from]];
      await reorderFinanceChoices(choiceType, fresh, transactionType);
      state.names = fresh;
      rebuildSelect(select, fresh, select.value);
      changed();
      draw();
      const moved = fresh.indexOf(name);
      const action = list.querySelector(`[data-choice-action="${step < 0 ? 'up' : 'down'}"][data-index="${moved}"]`);
      (action && !action.disabled ? action : list.querySelector(`[data-choice-action="rename"][data-index="${moved}"]`))?.focus();
    }, { errorLine: status, fallback: TEXT.notOrdered });
  }

  modeButton.addEventListener('click', () => {
    if (state.busy) return;
    closeLayers();
    state.mode = state.mode === 'manage' ? 'choose' : 'manage';
    draw();
    modeButton.focus();
  });
  addButton.addEventListener('click', () => {
    if (!state.busy) openEditor('');
  });
  list.addEventListener('click', (event) => {
    if (state.busy) return;
    const option = event.target.closest('[data-choice-value]');
    if (option) {
      control.close();
      rebuildSelect(select, state.names, option.dataset.choiceValue, { announce: true });
      return;
    }
    const action = event.target.closest('[data-choice-action]');
    const name = action ? state.names[Number(action.dataset.index)] : undefined;
    if (name === undefined) return;
    showError(status, '');
    if (action.dataset.choiceAction === 'rename') openEditor(name);
    else if (action.dataset.choiceAction === 'hide') openConfirm(name);
    else move(Number(action.dataset.index), action.dataset.choiceAction === 'up' ? -1 : 1);
  });
  list.addEventListener('keydown', (event) => {
    if (state.mode !== 'choose' || !['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(event.key)) return;
    const options = [...list.querySelectorAll('.choice-option')];
    const index = options.indexOf(doc.activeElement);
    if (options.length === 0) return;
    event.preventDefault();
    const next = event.key === 'Home' ? 0 : event.key === 'End' ? options.length - 1
      : (index + (event.key === 'ArrowDown' ? 1 : -1) + options.length) % options.length;
    options[next].focus();
  });
  editor.addEventListener('submit', async (event) => {
    event.preventDefault();
    const previous = state.editing?.previous ?? '';
    await write(async () => {
      const saved = await saveFinanceChoice(choiceType, nameInput.value, previous, transactionType);
      const fresh = await latestFinanceChoices(choiceType, transactionType);
      rebuildSelect(select, fresh, saved, { announce: true });
      changed();
      control.close();
    }, { errorLine: editor.querySelector('.choice-error'), fallback: TEXT.notSaved });
  });
  confirm.querySelector('[data-choice-hide]').addEventListener('click', async () => {
    const name = state.hiding;
    if (name === null) return;
    await write(async () => {
      await hideFinanceChoice(choiceType, name, transactionType);
      state.names = await latestFinanceChoices(choiceType, transactionType);
      rebuildSelect(select, state.names, select.value);
      changed();
      closeLayers();
      draw();
      (list.querySelector('button:not(:disabled)') ?? addButton).focus();
    }, { errorLine: confirm.querySelector('.choice-error'), fallback: TEXT.notHidden });
  });
  for (const cancel of dialog.querySelectorAll('[data-choice-cancel]')) cancel.addEventListener('click', closeInner);
  dialog.addEventListener(DIALOG_CLOSE_EVENT, () => {
    dialog.remove();
    if (opener.isConnected) opener.focus({ preventScroll: true });
  });

  draw();
  doc.body.append(dialog);
  control.open(() => modeButton);
  load().then(() => {
    if (dialog.open && doc.activeElement === modeButton) (list.querySelector('button:not(:disabled)') ?? addButton).focus();
  });
}

// Puts a manage button after every finance choice select inside `root` not yet given one.
export function enhanceFinanceChoices(root) {
  for (const select of root.querySelectorAll('select[data-finance-choice]')) {
    if (enhanced.has(select)) continue;
    enhanced.add(select);
    const wrapper = select.ownerDocument.createElement('span');
    wrapper.className = 'choice-control';
    select.replaceWith(wrapper);
    const manage = button(select.ownerDocument, { className: 'icon-button choice-manage', html: icon('edit') });
    const relabel = () => {
      const label = `${TEXT.manage} ${fieldName(select)}`;
      manage.setAttribute('aria-label', label);
      manage.title = label;
    };
    wrapper.append(select, manage);
    relabel();
    // The store field's label follows the type and category; the button's follows it.
    const label = select.closest('label')?.querySelector('.field-label');
    if (label) new MutationObserver(relabel).observe(label, { childList: true, characterData: true, subtree: true });
    manage.addEventListener('click', () => openManager(select, manage));
  }
}
