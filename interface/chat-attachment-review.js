// The review of a read file before it is kept: the form's fields, how they
// follow the chosen destination, the values read back, and the save into the
// destination (an expense, an income, a shopping checkout or a document note).
import { ATTACHMENT_TEXT } from './attachments.js';
import { CATEGORIES, categoryFor, isReceiptResult, suggestedDestination } from './chat-attachment-rules.js';
import { createItem, currentOwner, transactItems } from './db.js';
import { saveDocumentNote } from './document-notes.js';
import { firstCharacters, textOf } from './plain-text.js';
import { readRupiah } from './rupiah-input.js';
import { RECEIPT_TEXT, attachmentReference, receiptFingerprint, saveReceiptExpense } from './receipt-store.js';
import { createReceiptCheckout } from './shopping-store.js';
import { isDateKey, localDate } from './summary.js';
import { toInstant } from './time-zone.js';
import { escapeHtml, inputField, selectField } from './ui.js';
import { refusal } from './user-error.js';

export const DESTINATIONS = Object.freeze([
  ['checkout', 'Struk belanja bulanan'],
  ['expense', 'Keuangan · Pengeluaran'],
  ['income', 'Keuangan · Pemasukan'],
  ['note', 'Catatan & Dokumen'],
]);

export const REVIEW_TEXT = Object.freeze({
  receiptTitle: 'Periksa hasil struk',
  documentTitle: 'Periksa hasil dokumen',
  description: 'Periksa toko, total, dan kategori.',
  noTitle: 'Isi judul.',
  badAmount: 'Periksa total Rupiah, harus lebih dari nol.',
  badDate: 'Isi tanggal transaksi yang benar.',
  noPlan: 'Pilih rencana belanja untuk struk ini.',
  noAccount: 'Belum ditentukan',
});

const TITLE_LIMIT = 120;
const TEXT_LIMIT = 10_000;

const known = (destination) => DESTINATIONS.some(([value]) => value === destination);

// The destination the form starts on: what was asked, else what the result suggests, kept
// to the four the form offers.
export function reviewDestination(destination, result) {
  const suggested = suggestedDestination(destination, result);
  return known(suggested) ? suggested : 'note';
}

// The form's fields for `result` going to `destination`, with the open shopping `plans`
// ({ id, title }) and the file's name as the last fallback title.
export function reviewFields({ result, destination, plans, planId, fileName }) {
  const receipt = isReceiptResult(result);
  const title = textOf(result?.merchant) || textOf(result?.title) || textOf(fileName);
  const amount = Number.isSafeInteger(result?.amountIdr) && result.amountIdr > 0 ? String(result.amountIdr) : '';
  const date = isDateKey(result?.date) ? result.date : '';
  return selectField('documentDestination', 'Simpan ke', DESTINATIONS, { selected: destination })
    + `<div data-review-only="checkout">${selectField('documentPlan', 'Rencana belanja', [['', 'Pilih rencana'], ...plans.map((plan) => [plan.id, plan.title])], { selected: planId ?? '' })}</div>`
    + inputField('documentTitle', receipt ? 'Toko / judul' : 'Judul', {
      attributes: `type="text" required maxlength="${TITLE_LIMIT}" value="${escapeHtml(firstCharacters(title, TITLE_LIMIT))}"`,
      full: true,
    })
    + `<div data-review-money>${inputField('documentAmount', 'Total (Rp)', { attributes: `type="number" min="1" step="1" inputmode="numeric" required value="${amount}"` })}</div>`
    + `<div data-review-money>${inputField('documentDate', 'Tanggal transaksi', { attributes: `type="date" required value="${date}"` })}</div>`
    + `<div data-review-money>${selectField('category', 'Kategori', CATEGORIES.map((name) => [name, name]), { selected: categoryFor(result) })}</div>`
    + '<label class="field field-full"><span class="field-label">Isi / rincian yang terbaca</span>'
    + `<textarea id="field-documentText" name="documentText" rows="5" maxlength="${TEXT_LIMIT}">${escapeHtml(firstCharacters(textOf(result?.text), TEXT_LIMIT))}</textarea></label>`;
}

// Shows, enables and requires what the chosen destination needs: a plan for a checkout,
// no amount, date or category for a note.
export function wireReview(fields) {
  const destination = fields.querySelector('[name="documentDestination"]');
  const follow = () => {
    const chosen = destination.value;
    for (const block of fields.querySelectorAll('[data-review-only]')) {
      const shown = block.dataset.reviewOnly === chosen;
      block.hidden = !shown;
      for (const control of block.querySelectorAll('select, input')) {
        control.disabled = !shown;
        control.required = shown;
      }
    }
    for (const block of fields.querySelectorAll('[data-review-money]')) {
      block.hidden = chosen === 'note';
      for (const control of block.querySelectorAll('select, input')) {
        control.disabled = chosen === 'note';
        if (control.localName === 'input') control.required = chosen !== 'note';
      }
    }
  };
  destination.addEventListener('change', follow);
  follow();
}

// The review's values from the form (FormData) or the popup view's editor (a plain object
// under the same names), checked for the chosen destination.
export function readReview(source) {
  const get = typeof source?.get === 'function' ? (name) => source.get(name) : (name) => source?.[name];
  const destination = known(get('documentDestination')) ? get('documentDestination') : 'note';
  const title = firstCharacters(String(get('documentTitle') ?? '').trim(), TITLE_LIMIT);
  if (!title) throw refusal(REVIEW_TEXT.noTitle);
  const text = firstCharacters(String(get('documentText') ?? ''), TEXT_LIMIT);
  if (destination === 'note') return { destination, title, text };
  const amountIdr = readRupiah(get('documentAmount'));
  if (!(amountIdr > 0)) throw refusal(REVIEW_TEXT.badAmount);
  const date = String(get('documentDate') ?? '');
  if (!isDateKey(date)) throw refusal(REVIEW_TEXT.badDate);
  const category = CATEGORIES.includes(get('category')) ? get('category') : 'Lainnya';
  const planId = String(get('documentPlan') ?? '');
  if (destination === 'checkout' && !planId) throw refusal(REVIEW_TEXT.noPlan);
  return { destination, title, text, amountIdr, date, category, planId };
}

const attachmentFor = (file) => createItem({ type: 'attachment', name: file.name || ATTACHMENT_TEXT.defaultName, blob: file });

// Stores the reviewed `values` of `file` (read as `result`) for `owner`, the account the
// file was chosen under. Resolves { destination, record }: the expense or income, the plan,
// or the note.
export async function saveReviewed(values, { file, result, owner }) {
  if (owner !== currentOwner()) throw refusal(RECEIPT_TEXT.ownerChangedFind);
  const { destination, title, text } = values;
  if (destination === 'note') {
    return { destination, record: await saveDocumentNote(file, { title, text }, { owner }) };
  }
  const { amountIdr, date, category, planId } = values;
  if (destination === 'checkout') {
    const plan = await createReceiptCheckout({
      planId,
      fingerprint: await receiptFingerprint(file),
      title,
      merchant: title,
      amountIdr,
      date,
      category,
      text,
      items: result?.items,
      attachment: attachmentFor(file),
    }, { owner });
    return { destination, record: plan };
  }
  if (destination === 'expense') {
    const expense = await saveReceiptExpense(file, { merchant: title, amountIdr, date, category, text }, { edit: true, owner });
    return { destination, record: expense };
  }
  const attachment = attachmentFor(file);
  const income = createItem({
    type: 'income',
    amountIdr,
    description: title,
    merchant: textOf(result?.merchant),
    category,
    occurredAt: toInstant(localDate(date)).toISOString(),
    account: REVIEW_TEXT.noAccount,
    sourceText: text,
    attachments: [attachmentReference(attachment)],
  });
  await transactItems(() => ({ put: [attachment, income] }), { forOwner: owner, refusal: RECEIPT_TEXT.ownerChangedFind });
  return { destination, record: income };
}
