// The review of reconciled statement rows: the proposed category of a row, the
// markup of the review (every statement text escaped, so a description is shown
// exactly as the bank wrote it) and the choices the user made in it.
import { DAY_MONTH_YEAR, number, signedAmount } from './formats.js';
import { firstCharacters } from './plain-text.js';
import { localDate } from './summary.js';
import { formatTime, toInstant } from './time-zone.js';
import { escapeHtml, inputField, selectField } from './ui.js';

export const REVIEW_CATEGORIES = Object.freeze([
  'Belanja', 'Makanan & minuman', 'Transportasi', 'Tagihan', 'Kesehatan', 'Gaji', 'Pemasukan lain', 'Lainnya',
]);
export const MERCHANT_LIMIT = 120;

const EXPENSE_RULES = Object.freeze([
  [/makan|resto|restaurant|coffee|kopi|cafe|gofood|grabfood/, 'Makanan & minuman'],
  [/grab|gojek|bensin|pertamina|parkir|tol|transit|kereta/, 'Transportasi'],
  [/listrik|pln|pdam|internet|wifi|telkom|tagihan|asuransi/, 'Tagihan'],
  [/apotik|farmasi|dokter|rumah sakit|klinik/, 'Kesehatan'],
  [/market|mart|belanja|superindo|indomaret|alfamart/, 'Belanja'],
]);

// By substring, first rule first: a food-delivery row is food before it is transport.
export function proposedCategory(row) {
  const text = String(row?.description ?? '').toLowerCase();
  if (row?.type === 'income') return /gaji|salary|payroll|upah/.test(text) ? 'Gaji' : 'Pemasukan lain';
  return EXPENSE_RULES.find(([pattern]) => pattern.test(text))?.[1] ?? 'Lainnya';
}

const TEXT = Object.freeze({
  missing: ' belum dicatat · ',
  review: ' perlu diperiksa · ',
  matched: ' sudah dicatat. Centang transaksi yang benar-benar belum ada, lalu periksa kategori dan toko.',
  skipped: ' baris dilewati karena tanggal atau nominalnya tidak terbaca.',
  add: 'Tambahkan',
  income: 'Pemasukan',
  expense: 'Pengeluaran',
  recorded: 'Sudah dicatat',
  similar: 'Perlu diperiksa · mirip dengan “',
  notRecorded: 'Belum dicatat',
  category: 'Kategori',
  merchant: 'Toko (opsional)',
  merchantPlaceholder: 'Nama toko',
});

function rowDate(key) {
  try {
    return formatTime(toInstant(localDate(key)), DAY_MONTH_YEAR);
  } catch {
    return key;
  }
}

function matchLine(row) {
  if (row.status === 'matched') return TEXT.recorded;
  if (row.status === 'review') return `${TEXT.similar}${String(row.match?.description ?? '')}”`;
  return TEXT.notRecorded;
}

// The choice an entry starts with: ticked when missing, unticked when it needs a look.
export function initialChoice(row) {
  return { ticked: row.status === 'missing', category: row.category, merchant: '' };
}

function entryMarkup(row, index, choice) {
  const matched = row.status === 'matched';
  const description = escapeHtml(row.description);
  const fields = matched ? '' : `<div class="statement-fields">${
    selectField(`statement-category-${index}`, TEXT.category, REVIEW_CATEGORIES.map((name) => [name, name]), { selected: choice.category })
  }${inputField(`statement-merchant-${index}`, TEXT.merchant, {
    attributes: `type="text" maxlength="${MERCHANT_LIMIT}" placeholder="${TEXT.merchantPlaceholder}" autocomplete="off" value="${escapeHtml(choice.merchant)}"`,
  })}</div>`;
  return `<li class="statement-entry" data-status="${row.status}" data-type="${row.type}">`
    + `<label class="statement-tick"><input type="checkbox" name="statement-pick-${index}" data-statement-row="${index}"`
    + `${choice.ticked && !matched ? ' checked' : ''}${matched ? ' disabled' : ''}>`
    + `<span class="visually-hidden">${TEXT.add} ${description}</span></label>`
    + `<div class="statement-entry-text"><strong class="statement-description">${description}</strong>`
    + `<span class="statement-meta">${escapeHtml(rowDate(row.date))} · ${row.type === 'income' ? TEXT.income : TEXT.expense}</span>`
    + `<span class="statement-match">${escapeHtml(matchLine(row))}</span></div>`
    + `<strong class="statement-amount">${escapeHtml(signedAmount(row))}</strong>`
    + `${fields}</li>`;
}

// Rows that began like transactions but could not be read, said rather than guessed at.
export function skippedText(count) {
  return count > 0 ? `${number(count)}${TEXT.skipped}` : '';
}

// `choices` holds one { ticked, category, merchant } per row.
export function reviewMarkup(rows, choices, { skipped = 0 } = {}) {
  const count = (status) => rows.filter((row) => row.status === status).length;
  const summary = `${number(count('missing'))}${TEXT.missing}${number(count('review'))}${TEXT.review}`
    + `${number(count('matched'))}${TEXT.matched}`;
  return '<div class="statement-review">'
    + `<p class="statement-summary">${escapeHtml(summary)}</p>`
    + `${skipped > 0 ? `<p class="statement-skipped">${escapeHtml(skippedText(skipped))}</p>` : ''}`
    + `<ol class="statement-entries">${rows.map((row, index) => entryMarkup(row, index, choices[index])).join('')}</ol>`
    + '</div>';
}

// The choices as the review shows them now; rows not on the page keep `fallback`'s.
export function readChoices(root, fallback) {
  return fallback.map((choice, index) => {
    const tick = root.querySelector(`[data-statement-row="${index}"]`);
    if (!tick) return choice;
    const category = root.querySelector(`#field-statement-category-${index}`)?.value;
    const merchant = root.querySelector(`#field-statement-merchant-${index}`)?.value ?? '';
    return {
      ticked: tick.checked && !tick.disabled,
      category: REVIEW_CATEGORIES.includes(category) ? category : choice.category,
      merchant: firstCharacters(merchant.trim(), MERCHANT_LIMIT).trim(),
    };
  });
}
