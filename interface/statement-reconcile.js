// Statement rows next to the finance items already stored: each row is
// "matched" (same type, amount, day and description), "review" (same type,
// amount and day, another description) or "missing". A stored item pairs with
// at most one row, so two equal charges on one day need two items to match.
import { isValidTransaction, wallParts } from './summary.js';
import { instantOf } from './time-zone.js';

// Descriptions compare without regard to case, width forms or punctuation.
export function comparableDescription(text) {
  return String(text ?? '').normalize('NFKC').toLowerCase().replace(/[^\p{L}\p{N}]+/gu, ' ').trim();
}

const movementKey = (type, amountIdr) => `${type}|${amountIdr}`;

// Rows keep their order; `items` are searched in the order given (newest first).
export function reconcileStatement(rows, items) {
  const list = Array.isArray(rows) ? rows : [];
  // Only items whose type and amount some row has are worth reading a date for.
  const wanted = new Set(list.map((row) => movementKey(row.type, row.amountIdr)));
  const candidates = new Map();
  for (const item of Array.isArray(items) ? items : []) {
    // Invalid transactions (odd amounts, unreadable dates) count nowhere, here neither.
    if (!isValidTransaction(item) || !wanted.has(movementKey(item.type, item.amountIdr))) continue;
    const key = `${movementKey(item.type, item.amountIdr)}|${wallParts(instantOf(item.occurredAt)).date}`;
    if (!candidates.has(key)) candidates.set(key, []);
    candidates.get(key).push({ item, description: comparableDescription(item.description) });
  }
  const paired = new Set();
  const result = list.map((row) => ({ ...row, status: 'missing', match: null }));
  const pair = (entry, candidate, status) => {
    paired.add(candidate);
    entry.status = status;
    entry.match = candidate.item;
  };
  const bucketOf = (row) => candidates.get(`${movementKey(row.type, row.amountIdr)}|${row.date}`) ?? [];
  for (const entry of result) {
    const description = comparableDescription(entry.description);
    const candidate = bucketOf(entry).find((option) => !paired.has(option) && option.description === description);
    if (candidate) pair(entry, candidate, 'matched');
  }
  for (const entry of result) {
    if (entry.status !== 'missing') continue;
    const candidate = bucketOf(entry).find((option) => !paired.has(option));
    if (candidate) pair(entry, candidate, 'review');
  }
  return result;
}
