// Receipts: the digest that knows a receipt's file again, and the expense
// saved straight from a receipt. A receipt's spending is counted once: by the
// expense saved from it, or, once a plan that holds it is completed, by that
// plan's expense, which takes over the receipt's file and digest.
import { createItem, currentOwner, editedItem, listItems, transactItems } from './db.js';
import { textOf } from './plain-text.js';
import { HISTORY_KIND, PLAN_KIND, isRupiah } from './shopping-records.js';
import { isDateKey, localDate } from './summary.js';
import { toInstant } from './time-zone.js';
import { ERROR_CODES, userError } from './user-error.js';
import { hexText } from './uuid.js';

export const RECEIPT_TEXT = Object.freeze({
  incomplete: 'Periksa toko, total, dan tanggal struk.',
  ownerChangedSave: 'Akun berubah. Pilih ulang struk pada akun yang benar.',
  ownerChangedFind: 'Akun berubah. Pilih ulang foto pada akun yang benar.',
  inShopping: 'Struk ini sudah tersimpan pada belanja bulanan.',
  defaultCategory: 'Belanja',
  defaultFileName: 'Lampiran',
});

const DIGEST = /^[0-9a-f]{64}$/;

// Receipt failures carry their sentence as the message, which the chat attachments show,
// and as the user message, which the review form shows.
const receiptError = (text, code) => userError(text, { code, validation: true });
const ownerChanged = (text) => receiptError(text, ERROR_CODES.ownerChanged);

export const isReceiptDigest = (value) => typeof value === 'string' && DIGEST.test(value);

// Lower-case hexadecimal SHA-256 of the file's bytes.
export async function receiptFingerprint(file) {
  const digest = await globalThis.crypto.subtle.digest('SHA-256', await file.arrayBuffer());
  return hexText(new Uint8Array(digest));
}

// Plans, history entries and completion expenses list the receipts they hold.
export const holdsReceipt = (record, digest) => Array.isArray(record?.receiptFingerprints) && record.receiptFingerprints.includes(digest);

// The plan or history entry among `items` that holds the receipt, or null.
export const shoppingWithReceipt = (items, digest) => items.find((item) => (item.kind === PLAN_KIND || item.kind === HISTORY_KIND)
  && holdsReceipt(item, digest)) ?? null;

// An expense saved on its own from a receipt (not through a plan).
export const isAutomaticReceiptExpense = (item) => item?.kind === 'finance' && item.type === 'expense'
  && item.receiptAutomatic === true && isReceiptDigest(item.receiptFingerprint);

// The expense that carries the receipt's spending: the one saved from it, or the expense of
// the completed plan that took it over.
const carriesReceipt = (item, digest) => item?.kind === 'finance' && item.type === 'expense'
  && (item.receiptFingerprint === digest || holdsReceipt(item, digest));

// What a record keeps of an attachment item: its id, file name and size in bytes.
export const attachmentReference = (attachment) => ({
  id: attachment.id,
  name: attachment.name,
  size: attachment.blob?.size ?? 0,
});

export async function findReceiptExpense(file) {
  const owner = currentOwner();
  const digest = await receiptFingerprint(file);
  if (currentOwner() !== owner) throw ownerChanged(RECEIPT_TEXT.ownerChangedFind);
  const items = await listItems();
  // A switch while reading leaves an empty list, not this account's answer.
  if (currentOwner() !== owner) throw ownerChanged(RECEIPT_TEXT.ownerChangedFind);
  return items.find((item) => carriesReceipt(item, digest)) ?? null;
}

// Saves the receipt read as `result` (merchant or title, amountIdr, date, category, text) as
// an expense, one per receipt. A receipt already saved is given back marked
// `receiptAlreadySaved`, unless `edit` asks to write the new values over it. `owner` is the
// account it is saved for (the active one unless given); it is refused for any other.
export async function saveReceiptExpense(file, result, { edit = false, owner = currentOwner() } = {}) {
  const title = textOf(result?.merchant || result?.title).trim();
  const amount = result?.amountIdr;
  if (!title || !isRupiah(amount) || amount === 0 || !isDateKey(result.date)) throw receiptError(RECEIPT_TEXT.incomplete);
  const occurredAt = toInstant(localDate(result.date)).toISOString();
  const digest = await receiptFingerprint(file);
  if (currentOwner() !== owner) throw ownerChanged(RECEIPT_TEXT.ownerChangedSave);
  return transactItems((items) => {
    if (shoppingWithReceipt(items, digest)) throw receiptError(RECEIPT_TEXT.inShopping);
    const existing = items.find((item) => item.kind === 'finance' && item.type === 'expense' && item.receiptFingerprint === digest);
    if (existing && !edit) return { result: { ...existing, receiptAlreadySaved: true } };
    const put = [];
    let attachments = Array.isArray(existing?.attachments) && existing.attachments.length > 0 ? existing.attachments : null;
    if (!attachments) {
      const attachment = createItem({ type: 'attachment', name: textOf(file.name) || RECEIPT_TEXT.defaultFileName, blob: file });
      put.push(attachment);
      attachments = [attachmentReference(attachment)];
    }
    const fields = {
      amountIdr: amount,
      description: title,
      merchant: title,
      category: textOf(result.category) || RECEIPT_TEXT.defaultCategory,
      occurredAt,
      receiptDate: result.date,
      sourceText: textOf(result.text),
      receiptFingerprint: digest,
      receiptAutomatic: true,
      attachments,
    };
    const expense = existing ? editedItem(existing, fields) : createItem({ type: 'expense', ...fields });
    put.push(expense);
    return { put, result: expense };
  }, { forOwner: owner, refusal: RECEIPT_TEXT.ownerChangedSave });
}
