// Checking a read receipt out into a shopping plan: its lines become bought
// items that add up to the receipt's total, in the plan the user chose or in a
// new one-time plan. A receipt goes into one plan once; an expense already
// saved from it keeps counting its spending until that plan is completed.
import { createItem, editedItem, transactItems } from './db.js';
import { number } from './formats.js';
import { firstCharacters, textOf } from './plain-text.js';
import { RECEIPT_TEXT, attachmentReference, holdsReceipt, isAutomaticReceiptExpense, isReceiptDigest, shoppingWithReceipt } from './receipt-store.js';
import { ITEM_KIND, PLAN_KIND, inMadeOrder, isBought, isRupiah, itemsOf, planOf, planRecord } from './shopping-records.js';
import { dateKey, isDateKey, wallClock } from './summary.js';
import { refusal } from './user-error.js';
import { wallNow } from './time-zone.js';

const CHECKOUT_TEXT = Object.freeze({
  untitled: 'Belanja dari struk',
  noTitle: 'Nama toko atau judul struk belum terisi.',
  badTotal: 'Periksa total struk, harus lebih dari nol.',
  planInactive: 'Pilih rencana belanja yang masih aktif.',
  otherPlan: 'Struk ini sudah ada pada rencana lain.',
  adjustment: 'Penyesuaian total struk',
  adjustmentNote: 'Selisih antara rincian terbaca dan total struk.',
  total: 'Total struk',
  totalNote: 'Total pembayaran pada struk.',
  onReceipt: (quantity, unit) => `${quantity} ${unit} pada struk`,
  defaultCategory: 'Lainnya',
  lineUnit: 'item',
  receiptUnit: 'struk',
});

const LIMITS = Object.freeze({ title: 120, unit: 30, category: 60, notes: 500, text: 10_000 });

// Trimmed and cut to `length` characters.
const cut = (value, length) => firstCharacters(textOf(value).trim(), length).trimEnd();

// A line's amount: the first of its amounts that is given, when it is whole rupiah.
function lineAmount(line) {
  const given = [line.amountIdr, line.totalIdr, line.priceIdr].find((value) => value !== undefined && value !== null);
  return isRupiah(given) ? given : 0;
}

function lineRow(line, category) {
  const title = cut(line?.title, LIMITS.title) || cut(line?.name, LIMITS.title);
  if (!title) return null;
  const unit = cut(line.unit, LIMITS.unit) || CHECKOUT_TEXT.lineUnit;
  const shown = typeof line.quantity === 'number' && line.quantity > 1
    ? CHECKOUT_TEXT.onReceipt(number(line.quantity), unit) : '';
  return {
    title,
    unit,
    category: cut(line.category, LIMITS.category) || category,
    notes: cut(line.notes, LIMITS.notes) || cut(shown, LIMITS.notes),
    price: lineAmount(line),
  };
}

// The receipt's rows, adding up to `total`: the read lines (all at 0 when they add up to
// more), then a row for what they leave out; without lines one row for the whole receipt.
function receiptRows({ lines, title, text, category, total }) {
  const rows = (Array.isArray(lines) ? lines : []).map((line) => lineRow(line, category)).filter(Boolean);
  if (rows.length === 0) {
    return [{ title, unit: CHECKOUT_TEXT.receiptUnit, category, notes: cut(text, LIMITS.notes), price: total }];
  }
  let sum = rows.reduce((subtotal, row) => subtotal + row.price, 0);
  if (sum > total) {
    for (const row of rows) row.price = 0;
    sum = 0;
  }
  if (sum !== total) {
    const [rowTitle, notes] = sum > 0
      ? [CHECKOUT_TEXT.adjustment, CHECKOUT_TEXT.adjustmentNote]
      : [CHECKOUT_TEXT.total, CHECKOUT_TEXT.totalNote];
    rows.push({ title: rowTitle, unit: CHECKOUT_TEXT.receiptUnit, category, notes, price: total - sum });
  }
  return rows;
}

// The fields a row gives the item it becomes: one bought unit at the line's amount.
const rowFields = (row) => ({
  title: row.title,
  quantity: 1,
  unit: row.unit,
  category: row.category,
  notes: row.notes,
  estimatedPriceIdr: row.price,
  actualPriceIdr: row.price,
  priceIdr: row.price,
  status: 'bought',
  checked: true,
});

const titleKey = (title) => textOf(title).trim().toLocaleLowerCase('id-ID');

// The receipt's file for the plan: an expense saved from the receipt already holds it, so the
// plan refers to that expense's copy and the given attachment item is not stored twice.
function receiptFile(items, digest, attachment) {
  const expense = digest ? items.find((item) => isAutomaticReceiptExpense(item) && item.receiptFingerprint === digest) : null;
  if (Array.isArray(expense?.attachments) && expense.attachments.length > 0) return { put: [], references: expense.attachments };
  if (!attachment) return { put: [], references: [] };
  return { put: [attachment], references: [attachmentReference(attachment)] };
}

// A receipt is checked out into one plan and counted by one completion.
function assertNotElsewhere(items, digest) {
  if (!digest) return;
  const holder = shoppingWithReceipt(items, digest);
  if (holder?.kind === PLAN_KIND) throw refusal(CHECKOUT_TEXT.otherPlan);
  if (holder) throw refusal(RECEIPT_TEXT.inShopping);
}

// Rows into an open plan: a row takes over an item not yet bought with the same title (each
// item once), any other row is added.
function rowsIntoPlan(items, plan, rows) {
  const open = itemsOf(items, plan.id).filter((item) => !isBought(item));
  const used = new Set();
  const changed = [];
  const added = [];
  for (const row of rows) {
    const match = open.find((item) => !used.has(item.id) && titleKey(item.title) === titleKey(row.title));
    if (match) {
      used.add(match.id);
      changed.push(editedItem(match, rowFields(row)));
    } else {
      added.push(createItem({ type: ITEM_KIND, shoppingPlanId: plan.id, ...rowFields(row) }));
    }
  }
  return [...changed, ...inMadeOrder(added)];
}

// `values`: merchant, title, amountIdr, date, category, items (the read lines), text, attachment
// (a new attachment item holding the file), planId (the plan to check out into, or none for a
// new plan) and fingerprint (the file's digest). Resolves the plan. `owner` is the account it
// is written for, the active one unless given.
export async function createReceiptCheckout(values, { now = Date.now(), owner } = {}) {
  const title = cut(values?.merchant || values?.title || CHECKOUT_TEXT.untitled, LIMITS.title);
  if (!title) throw refusal(CHECKOUT_TEXT.noTitle);
  const total = values.amountIdr;
  if (!isRupiah(total) || total === 0) throw refusal(CHECKOUT_TEXT.badTotal);
  const wall = wallNow(new Date(now));
  const category = textOf(values.category).trim() || CHECKOUT_TEXT.defaultCategory;
  const digest = isReceiptDigest(values.fingerprint) ? values.fingerprint : null;
  const rows = receiptRows({ lines: values.items, title, text: values.text, category: cut(category, LIMITS.category), total });
  const fresh = planRecord({
    title,
    date: isDateKey(values.date) ? values.date : dateKey(wall),
    time: wallClock(wall),
    durationMinutes: null,
    budget: total,
    recurrence: 'once',
  });

  return transactItems((items) => {
    const target = values.planId ? planOf(items, values.planId) : null;
    if (values.planId && !target) throw refusal(CHECKOUT_TEXT.planInactive);
    if (target && digest && holdsReceipt(target, digest)) return { result: target };
    assertNotElsewhere(items, digest);
    const file = receiptFile(items, digest, values.attachment);
    const digests = digest ? [digest] : [];
    if (target) {
      const plan = editedItem(target, {
        attachments: [...(Array.isArray(target.attachments) ? target.attachments : []), ...file.references],
        receiptFingerprints: [...(Array.isArray(target.receiptFingerprints) ? target.receiptFingerprints : []), ...digests],
      });
      return { put: [...file.put, plan, ...rowsIntoPlan(items, plan, rows)], result: plan };
    }
    const plan = {
      ...fresh,
      category,
      reminderId: null,
      attachments: file.references,
      receiptFingerprints: digests,
      sourceText: cut(values.text, LIMITS.text),
    };
    const entries = inMadeOrder(rows.map((row) => createItem({ type: ITEM_KIND, shoppingPlanId: plan.id, ...rowFields(row) })));
    return { put: [...file.put, plan, ...entries], result: plan };
  }, { forOwner: owner });
}
