// Statement rows next to the finance items already stored: each row is
// "matched" (same type, amount, day and description), "review" (same type,
// amount and day, another description) or "missing". A stored item pairs with
// at most one row, so two equal charges on one day need two items to match.
import { isValidTransaction, localDate, shiftDayKey } from './summary.js';
import { instantOf, toInstant } from './time-zone.js';

// Descriptions compare without regard to case, width forms or punctuation.
export function comparableDescription(text) {
  const value = String(text ?? '');
  // Plain ASCII is its own NFKC form; most bank texts are.
  const normal = /^[\x20-\x7e]*$/.test(value) ? value : value.normalize('NFKC');
  return normal.toLowerCase().replace(/[^\p{L}\p{N}]+/gu, ' ').trim();
}

const movementKey = (type, amountIdr) => `${type}|${amountIdr}`;

// The instants a day of the chosen zone begins and the next begins, or null.
function dayBounds(key) {
  try {
    return [toInstant(localDate(key, '00:00')).getTime(), toInstant(localDate(shiftDayKey(key, 1), '00:00')).getTime()];
  } catch {
    return null;
  }
}

// Rows keep their order; `items` are searched in the order given (newest first).
// An item's day is the day of the chosen zone its `occurredAt` falls in.
export function reconcileStatement(rows, items) {
  const list = Array.isArray(rows) ? rows : [];
  // Only items whose type and amount some row has are candidates at all.
  const wanted = new Set(list.map((row) => movementKey(row.type, row.amountIdr)));
  const candidates = new Map();
  for (const item of Array.isArray(items) ? items : []) {
    const key = movementKey(item?.type, item?.amountIdr);
    // Invalid transactions (odd amounts, unreadable dates) count nowhere, here neither.
    if (!wanted.has(key) || !isValidTransaction(item)) continue;
    if (!candidates.has(key)) candidates.set(key, []);
    candidates.get(key).push({ item, time: instantOf(item.occurredAt), description: null });
  }
  const days = new Map();
  const sameDay = (row) => {
    if (!days.has(row.date)) days.set(row.date, dayBounds(row.date));
    const bounds = days.get(row.date);
    return bounds ? (candidate) => candidate.time >= bounds[0] && candidate.time < bounds[1] : () => false;
  };
  const paired = new Set();
  const result = list.map((row) => ({ ...row, status: 'missing', match: null }));
  const pair = (entry, candidate, status) => {
    paired.add(candidate);
    entry.status = status;
    entry.match = candidate.item;
  };
  const open = (entry) => {
    const onDay = sameDay(entry);
    return (candidates.get(movementKey(entry.type, entry.amountIdr)) ?? []).filter((candidate) => !paired.has(candidate) && onDay(candidate));
  };
  for (const entry of result) {
    const description = comparableDescription(entry.description);
    const candidate = open(entry).find((option) => {
      option.description ??= comparableDescription(option.item.description);
      return option.description === description;
    });
    if (candidate) pair(entry, candidate, 'matched');
  }
  for (const entry of result) {
    if (entry.status !== 'missing') continue;
    const [candidate] = open(entry);
    if (candidate) pair(entry, candidate, 'review');
  }
  return result;
}
