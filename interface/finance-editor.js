// The transaction editor: the shared form dialog filled for a new or an
// existing income or expense, its lists following the chosen type, and the
// save of either.
import { accountChoices, accountName } from './account-model.js';
import { editedItem, mutateItem } from './db.js';
import { explainRefusals } from './field-refusals.js';
import { NO_STORE_CHOICE, enhanceFinanceChoices } from './finance-choice-manager.js';
import { financeChoices } from './finance-choices.js';
import { persistNewItem } from './new-item.js';
import { readRupiah } from './rupiah-input.js';
import { dateKey, localDate, monthKey, wallParts } from './summary.js';
import { toInstant } from './time-zone.js';
import { escapeHtml, inputField, selectField } from './ui.js';
import { refusal } from './user-error.js';

export const EDITOR_TEXT = Object.freeze({
  addTitle: 'Catat transaksi',
  editTitle: 'Ubah transaksi',
  help: 'Periksa rincian sebelum menyimpan.',
  updated: 'Transaksi diperbarui.',
  badAmount: 'Masukkan nominal Rupiah bulat yang lebih besar dari nol.',
  noDescription: 'Isi keterangan transaksi terlebih dahulu.',
  noCategory: 'Pilih atau tambahkan kategori.',
  gone: 'Transaksi sudah dihapus atau akun berubah.',
});

const TYPES = [['expense', 'Pengeluaran'], ['income', 'Pemasukan']];
const DEFAULT_CATEGORY = Object.freeze({ expense: 'Belanja', income: 'Gaji' });
const SALARY = /\bgaji\b/i;

const typeOf = (value) => (value === 'income' ? 'income' : 'expense');

// The store field names what it holds: a shop, an employer or another source of income.
export function storeLabel(type, category) {
  if (type !== 'income') return 'Toko';
  return SALARY.test(String(category ?? '')) ? 'Nama perusahaan' : 'Sumber pemasukan';
}

const storeOptions = (items, type) => [['', NO_STORE_CHOICE], ...financeChoices(items, 'merchant', type).map((name) => [name, name])];
const categoryOptions = (items, type) => financeChoices(items, 'category', type).map((name) => [name, name]);
const choiceAttributes = (choice, type) => `data-finance-choice="${choice}" data-finance-transaction-type="${type}"`;

function defaultDate(editing, shownMonth) {
  if (editing) return wallParts(editing.occurredAt).date;
  const today = dateKey();
  return shownMonth === monthKey() ? today : `${shownMonth}-01`;
}

function editorValues(editing, shownMonth, items) {
  const type = typeOf(editing?.type);
  return {
    // An account no longer offered (archived or gone) still reads as the name the transaction saved.
    accounts: accountChoices(items, { kept: editing?.accountId ?? '', keptName: editing?.account ?? '' }),
    type,
    amount: editing ? String(editing.amountIdr ?? '') : '',
    description: editing?.description ?? '',
    merchant: editing?.merchant ?? '',
    category: editing?.category || DEFAULT_CATEGORY[type],
    accountId: editing?.accountId ?? '',
    date: defaultDate(editing, shownMonth),
  };
}

function editorFields(values, items) {
  const { type } = values;
  return selectField('type', 'Jenis transaksi', TYPES, { selected: type })
    + inputField('amount', 'Nominal (Rp)', {
      attributes: 'type="number" min="1" max="9007199254740991" step="1" required inputmode="numeric" placeholder="100000"'
        + ` value="${escapeHtml(values.amount)}"`,
      phoneFull: true,
    })
    + inputField('description', 'Keterangan', {
      attributes: `type="text" required maxlength="160" placeholder="Misalnya, belanja mingguan" value="${escapeHtml(values.description)}"`,
      full: true,
    })
    + selectField('merchant', storeLabel(type, values.category), storeOptions(items, type), {
      selected: values.merchant, attributes: choiceAttributes('merchant', type), phoneFull: true,
    })
    + selectField('category', 'Kategori', categoryOptions(items, type), {
      selected: values.category, attributes: choiceAttributes('category', type), phoneFull: true,
    })
    + selectField('accountId', 'Rekening', values.accounts, { selected: values.accountId, phoneFull: true })
    + inputField('date', 'Tanggal transaksi', { attributes: `type="date" required value="${escapeHtml(values.date)}"`, phoneFull: true });
}

function replaceOptions(select, options, selected) {
  select.replaceChildren(...options.map(([value, text]) => new Option(text, value, false, value === selected)));
  select.value = selected;
}

// The lists follow the type (as stored now: the user may have added names meanwhile); the
// store's label follows type and category.
function wireEditor(fields, getItems) {
  const type = fields.querySelector('[name="type"]');
  const merchant = fields.querySelector('[name="merchant"]');
  const category = fields.querySelector('[name="category"]');
  const merchantLabel = merchant.closest('label').querySelector('.field-label');
  const relabel = () => {
    merchantLabel.textContent = storeLabel(typeOf(type.value), category.value);
  };
  type.addEventListener('change', () => {
    const chosen = typeOf(type.value);
    const items = getItems();
    const names = categoryOptions(items, chosen);
    const preferred = names.some(([name]) => name === DEFAULT_CATEGORY[chosen]) ? DEFAULT_CATEGORY[chosen] : names[0]?.[0] ?? '';
    for (const select of [merchant, category]) select.dataset.financeTransactionType = chosen;
    replaceOptions(category, names, preferred);
    replaceOptions(merchant, storeOptions(items, chosen), '');
    relabel();
  });
  category.addEventListener('change', relabel);
  enhanceFinanceChoices(fields);
  explainRefusals(fields, {
    amount: () => EDITOR_TEXT.badAmount,
    description: () => EDITOR_TEXT.noDescription,
    category: () => EDITOR_TEXT.noCategory,
  });
}

// The fields the form describes; `editing` is the stored transaction being changed.
function readTransaction(data, editing, items) {
  const amount = readRupiah(data.get('amount'));
  if (!(amount > 0)) throw refusal(EDITOR_TEXT.badAmount);
  const description = String(data.get('description') ?? '').trim();
  if (!description) throw refusal(EDITOR_TEXT.noDescription);
  const category = String(data.get('category') ?? '').trim();
  if (!category) throw refusal(EDITOR_TEXT.noCategory);
  const date = String(data.get('date') ?? '');
  const accountId = String(data.get('accountId') ?? '');
  const keepsDate = editing && date === wallParts(editing.occurredAt).date;
  const keepsAccount = editing && accountId === (editing.accountId ?? '');
  return {
    type: typeOf(data.get('type')),
    amountIdr: amount,
    description,
    merchant: String(data.get('merchant') ?? '').trim(),
    category,
    // An untouched date keeps its stored time of day; a new one is noon on the chosen zone.
    occurredAt: keepsDate ? editing.occurredAt : toInstant(localDate(date)).toISOString(),
    accountId,
    account: keepsAccount && editing.account ? editing.account : accountName(items, accountId),
    sourceText: description,
  };
}

// `getItems` gives the page's item list, `shownMonth` the month the tab shows,
// `revealItem` brings a saved transaction into view.
export function createFinanceEditor({ openForm, refresh, notify, revealItem, getItems, shownMonth, doc = document }) {
  return function editFinance(item = null) {
    const items = getItems();
    const editing = item ? items.find((stored) => stored.id === item.id) ?? item : null;
    openForm({
      title: editing ? EDITOR_TEXT.editTitle : EDITOR_TEXT.addTitle,
      description: EDITOR_TEXT.help,
      fields: editorFields(editorValues(editing, shownMonth(), items), items),
      submit: async (data) => {
        const fields = readTransaction(data, editing, items);
        if (!editing) {
          await persistNewItem({ ...fields, issues: [] }, { revealItem, refresh, notify });
          return;
        }
        // Merged over the copy stored now, so a change synced since the form opened is kept.
        const saved = await mutateItem(editing.id, (stored) => editedItem(stored, fields));
        if (!saved) throw refusal(EDITOR_TEXT.gone);
        revealItem(saved);
        await refresh();
        notify(EDITOR_TEXT.updated);
      },
    });
    wireEditor(doc.getElementById('dialogFields'), getItems);
  };
}
