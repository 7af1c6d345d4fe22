// The account form: the shared form dialog filled for a new or an existing
// bank account, wallet or cash place, the fields following the chosen kind, the
// logo picker with the user's own picture, and the save. An existing account
// can be archived from it; its transactions keep it and the name they were
// saved with.
import {
  ACCOUNT_KIND, ACCOUNT_TEXT, INITIAL_LOGO, MAX_ACCOUNT_NAME, MAX_ACCOUNT_NUMBER, accountKindOf, accountKinds, accountLogo,
  checkedAccountIdentity, initials, isLogoImage, logoPresets, presetById, presetByName,
} from './account-model.js';
import { logoMarkup } from './account-views.js';
import { LOGO_TYPES, logoFromFile } from './account-logo.js';
import { createItem, editedItem, mutateItem, saveItem } from './db.js';
import { explainRefusals } from './field-refusals.js';
import { ZERO_OR_MORE, amountRefusalText, checkedRupiah } from './rupiah-input.js';
import { DIALOG_CLOSE_EVENT, escapeHtml, inputField, selectField, showDetails } from './ui.js';
import { userError } from './user-error.js';

export const ACCOUNT_EDITOR_TEXT = Object.freeze({
  addTitle: 'Tambah rekening',
  editTitle: 'Ubah rekening',
  kind: 'Jenis',
  anyName: 'Nama bank atau dompet',
  anyNamePlaceholder: 'Misalnya BCA atau GoPay',
  numberPlaceholder: 'Nomor dari penyedia',
  openingBalance: 'Saldo awal (Rp)',
  openingBalanceLabel: 'Saldo awal',
  logo: 'Logo rekening',
  initial: 'Inisial',
  ownLogo: 'Logo sendiri',
  addOwnLogo: '+ Logo sendiri',
  addOwnLogoLabel: 'Tambah logo sendiri',
  ownLogoChosen: '✓',
  noOwnLogo: 'Pilih gambar logo terlebih dahulu.',
  added: 'Rekening ditambahkan.',
  updated: 'Rekening diperbarui.',
  gone: 'Rekening sudah dihapus atau akun berubah.',
  archive: 'Arsipkan rekening',
  archiveTitle: 'Arsipkan rekening?',
  archiveAction: 'Arsipkan',
  cancel: 'Batal',
  archived: 'Rekening diarsipkan.',
});

// What the name and number fields say for each kind; cash has no number.
const KIND_FIELDS = Object.freeze({
  bank: { name: 'Nama bank', placeholder: 'Misalnya BCA', number: 'Nomor rekening' },
  ewallet: { name: 'Nama dompet digital', placeholder: 'Misalnya GoPay', number: 'Nomor akun dompet' },
  cash: { name: 'Nama tempat menyimpan uang', placeholder: 'Misalnya Dompet atau Kas rumah', number: null },
});

// The radio value of the own picture; stored as an empty `logoPreset`.
const OWN_LOGO = 'own';

// The option first chosen: the own picture when one is stored, else the preset the account
// shows, else the initials.
function chosenLogo(account) {
  if (!account) return INITIAL_LOGO;
  if (isLogoImage(account.logoDataUrl)) return OWN_LOGO;
  return accountLogo(account).preset ?? INITIAL_LOGO;
}

function logoOption({ value, name, logo, kind = '', hidden = false, checked }) {
  return `<label class="logo-option"${kind ? ` data-logo-kind="${kind}"` : ''}${hidden ? ' hidden' : ''}>`
    + `<input type="radio" name="logoPreset" value="${escapeHtml(value)}"${checked ? ' checked' : ''}>`
    + logoMarkup(logo)
    + `<span class="logo-option-name">${escapeHtml(name)}</span></label>`;
}

function logoPicker(account, kind) {
  const chosen = chosenLogo(account);
  const stored = isLogoImage(account?.logoDataUrl) ? account.logoDataUrl : '';
  const options = [
    logoOption({ value: INITIAL_LOGO, name: ACCOUNT_EDITOR_TEXT.initial, logo: { text: initials(account?.name), kind }, checked: chosen === INITIAL_LOGO }),
    ...logoPresets.map((preset) => logoOption({
      value: preset.id, name: preset.name, logo: accountLogo({ logoPreset: preset.id }), kind: preset.kind,
      hidden: preset.kind !== kind, checked: chosen === preset.id,
    })),
    logoOption({ value: OWN_LOGO, name: ACCOUNT_EDITOR_TEXT.ownLogo, logo: stored ? { image: stored } : { text: '' }, hidden: !stored, checked: chosen === OWN_LOGO }),
  ];
  return '<fieldset class="field field-full logo-picker">'
    + `<legend class="field-label">${ACCOUNT_EDITOR_TEXT.logo}</legend>`
    + `<div class="logo-options">${options.join('')}`
    + `<button type="button" class="ghost-button logo-upload" aria-label="${ACCOUNT_EDITOR_TEXT.addOwnLogoLabel}">${ACCOUNT_EDITOR_TEXT.addOwnLogo}</button>`
    + `<input type="file" class="logo-file" accept="${LOGO_TYPES.join(',')}" hidden tabindex="-1"></div></fieldset>`;
}

function accountFields(account) {
  const kind = accountKindOf(account?.accountKind);
  const opening = Number.isSafeInteger(account?.openingBalanceIdr) ? account.openingBalanceIdr : 0;
  return selectField('accountKind', ACCOUNT_EDITOR_TEXT.kind, Object.entries(accountKinds), { selected: kind })
    + inputField('name', ACCOUNT_EDITOR_TEXT.anyName, {
      attributes: `type="text" required maxlength="${MAX_ACCOUNT_NAME}" placeholder="${ACCOUNT_EDITOR_TEXT.anyNamePlaceholder}"`
        + ` value="${escapeHtml(account?.name ?? '')}"`,
      phoneFull: true,
    })
    + inputField('number', KIND_FIELDS.bank.number, {
      attributes: `type="text" inputmode="numeric" required maxlength="${MAX_ACCOUNT_NUMBER}" placeholder="${ACCOUNT_EDITOR_TEXT.numberPlaceholder}"`
        + ` value="${escapeHtml(account?.number ?? '')}"`,
      phoneFull: true,
    })
    + inputField('openingBalance', ACCOUNT_EDITOR_TEXT.openingBalance, {
      attributes: `type="number" min="0" step="1" required inputmode="numeric" value="${opening}"`,
      full: true,
    })
    + logoPicker(account, kind)
    + (account ? `<button type="button" class="text-button danger-text account-archive">${ACCOUNT_EDITOR_TEXT.archive}</button>` : '');
}

// The kind rules the form at once: labels, the number field and the presets offered.
function wireAccountForm(fields, account) {
  const kindSelect = fields.querySelector('[name="accountKind"]');
  const name = fields.querySelector('[name="name"]');
  const number = fields.querySelector('[name="number"]');
  const numberField = number.closest('.field');
  const options = [...fields.querySelectorAll('.logo-option')];
  const radio = (value) => options.map((option) => option.querySelector('input')).find((input) => input.value === value);
  const initialMark = radio(INITIAL_LOGO).nextElementSibling;
  const ownOption = radio(OWN_LOGO).closest('.logo-option');
  const upload = fields.querySelector('.logo-upload');
  const fileInput = fields.querySelector('.logo-file');
  const picked = { file: null, previewUrl: '' };

  function applyKind() {
    const kind = accountKindOf(kindSelect.value);
    const texts = KIND_FIELDS[kind];
    name.closest('.field').querySelector('.field-label').textContent = texts.name;
    name.placeholder = texts.placeholder;
    numberField.hidden = !texts.number;
    number.disabled = !texts.number;
    number.required = Boolean(texts.number);
    if (texts.number) numberField.querySelector('.field-label').textContent = texts.number;
    initialMark.dataset.logoKind = kind;
    for (const option of options) {
      if (option.dataset.logoKind) option.hidden = option.dataset.logoKind !== kind;
    }
    const checked = fields.querySelector('[name="logoPreset"]:checked');
    if (!checked || checked.closest('.logo-option').hidden) radio(INITIAL_LOGO).checked = true;
  }

  function showInitials() {
    initialMark.textContent = initials(name.value);
    initialMark.dataset.markLength = String(Math.min(4, [...initialMark.textContent].length));
  }

  fields.addEventListener('change', (event) => {
    if (event.target === kindSelect) applyKind();
    const preset = event.target.name === 'logoPreset' ? presetById(event.target.value) : null;
    // A preset names an empty field, or one still naming another preset.
    if (preset && (!name.value.trim() || presetByName(name.value))) {
      name.value = preset.name;
      showInitials();
    }
  });
  name.addEventListener('input', showInitials);
  upload.addEventListener('click', () => fileInput.click());
  fileInput.addEventListener('change', () => {
    const [file] = fileInput.files ?? [];
    if (!file) return;
    picked.file = file;
    if (picked.previewUrl) URL.revokeObjectURL(picked.previewUrl);
    picked.previewUrl = URL.createObjectURL(file);
    ownOption.querySelector('.account-logo').outerHTML = logoMarkup({ image: picked.previewUrl });
    ownOption.hidden = false;
    radio(OWN_LOGO).checked = true;
    upload.textContent = `${ACCOUNT_EDITOR_TEXT.addOwnLogo} ${ACCOUNT_EDITOR_TEXT.ownLogoChosen}`;
  });
  explainRefusals(fields, {
    name: () => (accountKindOf(kindSelect.value) === 'cash' ? ACCOUNT_TEXT.noCashName : ACCOUNT_TEXT.badNameOrNumber),
    number: () => ACCOUNT_TEXT.badNameOrNumber,
    openingBalance: () => amountRefusalText(ACCOUNT_EDITOR_TEXT.openingBalanceLabel, ZERO_OR_MORE),
  });
  applyKind();
  return {
    // The picture chosen in this form, read only when the own logo is the choice: a picture
    // picked and then given up for a preset or the initials is not kept.
    async logo(choice) {
      if (choice !== OWN_LOGO) return { logoPreset: choice, logoDataUrl: '' };
      if (picked.file) return { logoPreset: '', logoDataUrl: await logoFromFile(picked.file) };
      if (isLogoImage(account?.logoDataUrl)) return { logoPreset: '', logoDataUrl: account.logoDataUrl };
      throw userError(ACCOUNT_EDITOR_TEXT.noOwnLogo, { validation: true });
    },
    dispose() {
      if (picked.previewUrl) URL.revokeObjectURL(picked.previewUrl);
    },
  };
}

// `getItems` gives the page's item list.
export function createAccountEditor({ openForm, refresh, notify, getItems, doc = document }) {
  function confirmArchive(account, form) {
    const count = getItems().filter((item) => item.kind === 'finance' && item.accountId === account.id).length;
    const name = String(account.name ?? '');
    showDetails({
      title: ACCOUNT_EDITOR_TEXT.archiveTitle,
      subtitle: name,
      content: `<p class="confirm-text">${escapeHtml(`${name} tidak lagi ditampilkan, ditawarkan, atau dihitung dalam total saldo. `
        + `${count} transaksi yang memakainya tetap tersimpan dengan nama rekeningnya.`)}</p>`,
      actions: [
        { label: ACCOUNT_EDITOR_TEXT.cancel, run: () => {} },
        {
          label: ACCOUNT_EDITOR_TEXT.archiveAction,
          primary: true,
          run: async () => {
            const saved = await mutateItem(account.id, (stored) => editedItem(stored, { archived: true }));
            if (!saved) throw userError(ACCOUNT_EDITOR_TEXT.gone, { validation: true });
            form.close();
            await refresh().catch(() => {});
            notify(ACCOUNT_EDITOR_TEXT.archived);
          },
        },
      ],
    });
  }

  return function editAccount(account = null) {
    const editing = account ? getItems().find((item) => item.id === account.id && item.kind === ACCOUNT_KIND) ?? account : null;
    let form = null;
    const handle = openForm({
      title: editing ? ACCOUNT_EDITOR_TEXT.editTitle : ACCOUNT_EDITOR_TEXT.addTitle,
      fields: accountFields(editing),
      submit: async (data) => {
        const identity = checkedAccountIdentity({
          accountKind: data.get('accountKind'),
          name: data.get('name'),
          number: data.get('number'),
        });
        const logo = await form.logo(String(data.get('logoPreset') ?? INITIAL_LOGO));
        const openingBalanceIdr = checkedRupiah(data.get('openingBalance'), { label: ACCOUNT_EDITOR_TEXT.openingBalanceLabel, bound: ZERO_OR_MORE });
        const fields = { ...identity, openingBalanceIdr, ...logo };
        if (editing) {
          // Merged over the copy stored now, so a change synced since the form opened is kept.
          const saved = await mutateItem(editing.id, (stored) => editedItem(stored, fields));
          if (!saved) throw userError(ACCOUNT_EDITOR_TEXT.gone, { validation: true });
        } else {
          await saveItem(createItem({ type: ACCOUNT_KIND, ...fields }));
        }
        // The account is stored; a view that fails to redraw now catches up on the next refresh.
        await refresh().catch(() => {});
        notify(editing ? ACCOUNT_EDITOR_TEXT.updated : ACCOUNT_EDITOR_TEXT.added);
      },
    });
    const fieldsElement = doc.getElementById('dialogFields');
    form = wireAccountForm(fieldsElement, editing);
    doc.getElementById('appDialog').addEventListener(DIALOG_CLOSE_EVENT, form.dispose, { once: true });
    fieldsElement.querySelector('.account-archive')?.addEventListener('click', () => confirmArchive(editing, handle));
  };
}
