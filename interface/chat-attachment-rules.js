// The rules of files dropped into the conversation, apart from the page: which
// files are taken, what a sentence asks of an attached file, which category and
// destination a reading result suggests, whether a receipt may be saved without
// asking, and what a failed reading tells the user.
import { textOf } from './plain-text.js';
import { dateKey, isDateKey, localDate } from './summary.js';
import { instantOf, wallNow } from './time-zone.js';
import { isNetworkFailure } from './user-error.js';

export const ACCEPTED_TYPES = Object.freeze(['image/jpeg', 'image/png', 'image/webp', 'application/pdf']);
export const MAX_FILE_BYTES = 8 * 1024 * 1024;
// Files taken from one choice: the first is read, the others wait.
export const MAX_FILES = 5;

export const READING_TEXT = Object.freeze({
  timeout: 'Pembacaan terlalu lama. Foto tetap terlampir; coba lagi atau isi manual.',
  offline: 'Perangkat sedang offline. Foto tetap terlampir; coba lagi setelah terhubung.',
  unreachable: 'Pembaca struk belum dapat dihubungi. Foto tetap terlampir; coba lagi atau isi manual.',
  failed: 'Berkas belum dapat dibaca. Coba lagi atau isi manual.',
});

export const CATEGORIES = Object.freeze(['Belanja', 'Makanan', 'Kesehatan', 'Perawatan', 'Rumah', 'Olahraga', 'Gaji', 'Lainnya']);

// The first pattern a sentence matches decides what it asks of the attached file.
const INTENTS = Object.freeze([
  [/belanja bulanan|struk bulanan|struck bulanan/, 'checkout'],
  [/\b(?:pemasukan|pendapatan|income)\b/, 'income'],
  [/\b(?:pengeluaran|expense)\b/, 'expense'],
  [/\b(?:checkout|daftar belanja)\b/, 'checkout'],
  [/\b(?:simpan (?:sebagai )?catatan|catat dokumen)\b/, 'note'],
  [/\b(?:baca|proses|periksa|struk|nota|invoice|foto)\b/, 'auto'],
]);

// "checkout", "income", "expense", "note", "auto" or null.
export function attachmentCommandIntent(text) {
  const said = String(text ?? '').toLowerCase().trim();
  return INTENTS.find(([pattern]) => pattern.test(said))?.[1] ?? null;
}

const RECENT_DAYS_BEFORE = 180;
const RECENT_DAYS_AFTER = 1;
const DAY_MS = 86_400_000;

// A transaction date a receipt may carry without a second look: from 180 days before
// today to one day after, both days taken at noon.
export function isRecentTransactionDate(key, today = dateKey()) {
  if (!isDateKey(key) || !isDateKey(today)) return false;
  // Rounded: the device's own daylight-saving days are 23 or 25 hours long.
  const days = Math.round((localDate(key).getTime() - localDate(today).getTime()) / DAY_MS);
  return days >= -RECENT_DAYS_BEFORE && days <= RECENT_DAYS_AFTER;
}

const CATEGORY_HINTS = Object.freeze([
  [/coffee|cafe|kafe|kopi|starbucks|resto|restaurant|food|bakery|makan|minum/, 'Makanan'],
  [/apotek|pharmacy|klinik|clinic|obat|kesehatan/, 'Kesehatan'],
  [/salon|skincare|cosmetic|perawatan/, 'Perawatan'],
  [/hardware|furniture|rumah tangga|household/, 'Rumah'],
]);

// The category a reading result suggests: words of its category, store, title and text
// first, then its own category when it is one of ours, else "Lainnya".
export function categoryFor(result) {
  const words = [result?.category, result?.merchant, result?.title, result?.text].map(textOf).join(' ').toLowerCase();
  const hinted = CATEGORY_HINTS.find(([pattern]) => pattern.test(words))?.[1];
  if (hinted) return hinted;
  return CATEGORIES.includes(result?.category) ? result.category : 'Lainnya';
}

export const isReceiptResult = (result) => result?.documentType === 'receipt' || result?.destination === 'expense';

const isAmount = (value) => Number.isSafeInteger(value) && value > 0;

// A receipt saved as an expense without the review: asked for as an expense (or nothing in
// particular), with a total, a recent date and a store or title.
export function savesAutomatically(result, preferred, today = dateKey()) {
  return isReceiptResult(result)
    && (!preferred || preferred === 'auto' || preferred === 'expense')
    && isAmount(result.amountIdr)
    && isRecentTransactionDate(result.date, today)
    && Boolean(textOf(result.merchant).trim() || textOf(result.title).trim());
}

// Where a result goes unless the user says otherwise.
export function suggestedDestination(preferred, result) {
  if (preferred && preferred !== 'auto') return preferred;
  if (isReceiptResult(result)) return 'expense';
  return textOf(result?.destination) || 'note';
}

// The reading result an expense stands for when its receipt was recorded before.
export function resultOfExpense(expense) {
  const occurred = instantOf(expense.occurredAt);
  return {
    documentType: 'receipt',
    destination: 'expense',
    merchant: textOf(expense.description),
    amountIdr: expense.amountIdr,
    category: textOf(expense.category),
    date: isDateKey(expense.receiptDate) ? expense.receiptDate : Number.isNaN(occurred) ? '' : dateKey(wallNow(new Date(occurred))),
    text: textOf(expense.sourceText),
    items: [],
  };
}

// What the panel says when reading failed with `error`.
export function readingErrorText(error, { online = true } = {}) {
  if (error?.name === 'TimeoutError') return READING_TEXT.timeout;
  if (error?.name === 'TypeError' || error?.name === 'NetworkError' || isNetworkFailure(error)) {
    return online ? READING_TEXT.unreachable : READING_TEXT.offline;
  }
  return textOf(error?.message) || READING_TEXT.failed;
}

// Whether a failure asks the user to sign in first.
export const asksForAccount = (error) => /masuk ke akun/i.test(textOf(error?.message));

// Whether `file` is one the reader takes: its type and size.
export const isReadableFile = (file) => ACCEPTED_TYPES.includes(file?.type) && file.size <= MAX_FILE_BYTES;
