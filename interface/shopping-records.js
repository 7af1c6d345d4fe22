// Shopping plans, their items and the history of finished trips, without the
// store: the sums, an item's status, the next trip's date, and the records a
// write builds (a plan, its schedule, what the history keeps of both). The
// shopping store and the receipt checkout build every record through these.
import { createItem, editedItem } from './db.js';
import { textOf } from './plain-text.js';
import { SCHEDULE_KIND, scheduleTimes } from './schedule-item.js';
import { occurrenceKey } from './schedule-state.js';
import { dateKey, isDateKey, localDate, monthKey, monthlyOccurrenceKey, shiftMonthKey, wallClock, wallDate } from './summary.js';
import { refusal } from './user-error.js';

export const PLAN_KIND = 'shoppingPlan';
export const ITEM_KIND = 'shopping';
export const HISTORY_KIND = 'shoppingHistory';

export const SHOPPING_TEXT = Object.freeze({
  noTitle: 'Isi nama rencana.',
  badDateTime: 'Pilih tanggal dan waktu yang valid.',
  badBudget: 'Budget harus berupa Rupiah bulat.',
  planGone: 'Rencana ini sudah selesai atau dihapus.',
  itemMoved: 'Barang ini sudah dipindahkan ke riwayat.',
  badItem: 'Isi nama dan jumlah barang yang valid.',
  badPrice: 'Harga harus berupa Rupiah bulat nol atau lebih.',
  boughtWithoutPrice: 'Isi harga aktual untuk barang yang sudah dibeli.',
  planCompleted: 'Rencana ini sudah diselesaikan.',
  nothingBought: 'Centang barang yang sudah dibeli.',
  priceFirst: (title) => `Isi harga ${title} terlebih dahulu.`,
  badTotal: 'Total belanja belum valid.',
  historyMissing: 'Riwayat tidak ditemukan.',
  // What the store writes.
  scheduleTitle: 'Belanja',
  completedSource: 'Belanja selesai',
  completedAccount: 'Tunai',
  expenseCategory: 'Belanja',
});

export const ITEM_STATUSES = Object.freeze({
  pending: 'Belum dibeli',
  bought: 'Sudah dibeli',
  unavailable: 'Tidak ada',
  out: 'Habis',
});

// Every refusal of a shopping write carries its sentence for the form that shows it.

// Whole rupiah: a safe integer of at least 0.
export const isRupiah = (value) => Number.isSafeInteger(value) && value >= 0;
const numberOrNull = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : null);
// A stored list, or an empty one for anything that is not a list.
export const listOf = (value) => (Array.isArray(value) ? value : []);
// Oldest first, by the instant each record was made.
export const byCreation = (a, b) => textOf(a.createdAt).localeCompare(textOf(b.createdAt));

// --- sums and statuses ------------------------------------------------------------

// An item's estimate per unit: its estimate, else the price older records kept, else 0.
export const unitEstimate = (item) => numberOrNull(item?.estimatedPriceIdr) ?? numberOrNull(item?.priceIdr) ?? 0;

// The price per unit actually paid, or null. An item that has `actualPriceIdr`, even null,
// has no other: an older `priceIdr` counts only on records from before that field.
export function actualPrice(item) {
  return numberOrNull(item?.actualPriceIdr !== undefined ? item.actualPriceIdr : item?.priceIdr);
}

// Each line is rounded to whole rupiah before it is added; a missing quantity counts 0.
function sumLines(items, unitPrice) {
  let total = 0;
  for (const item of listOf(items)) total += Math.round((numberOrNull(item?.quantity) ?? 0) * (unitPrice(item) ?? 0));
  return total;
}

export const shoppingEstimate = (items) => sumLines(items, unitEstimate);
export const shoppingAmount = (items) => sumLines(items, actualPrice);

// `status`, or for older records without one, bought when checked and pending otherwise.
export function itemStatus(item) {
  if (Object.hasOwn(ITEM_STATUSES, item?.status ?? '')) return item.status;
  return item?.checked === true ? 'bought' : 'pending';
}

export const isBought = (item) => itemStatus(item) === 'bought';

// --- dates --------------------------------------------------------------------------

// The wall-clock date of a date key and HH:MM time, or null when they name no real time.
export function planWallTime(date, time) {
  if (typeof time !== 'string') return null;
  try {
    return localDate(date, time);
  } catch {
    return null;
  }
}

const repeatDayOf = (value) => (Number.isInteger(value) && value >= 1 && value <= 31 ? value : null);

// The next trip of a monthly plan on `key`: its preferred day (capped at the month's end) in
// the later of the month after the plan's and the current month; when that day is not after
// today, the same in the month after. `now` is a wall-clock date.
export function nextShoppingDate(key, now, preferredDay) {
  const wall = wallDate(now);
  const today = dateKey(wall);
  const planDay = isDateKey(key) ? key : today;
  const day = repeatDayOf(preferredDay) ?? Number(planDay.slice(8));
  const following = shiftMonthKey(planDay.slice(0, 7), 1);
  const current = monthKey(wall);
  const first = following > current ? following : current;
  const candidate = monthlyOccurrenceKey(day, first);
  return candidate > today ? candidate : monthlyOccurrenceKey(day, shiftMonthKey(first, 1));
}

// --- records ------------------------------------------------------------------------

const positiveOrNull = (value) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null);

// A plan as every plan write stores it: `values` (title, date, time, durationMinutes, budget,
// recurrence, and optionally seriesId and repeatDay) over `previous`, or a new plan.
export function planRecord(values, previous = null) {
  const title = textOf(values?.title).trim();
  if (!title) throw refusal(SHOPPING_TEXT.noTitle);
  const wall = planWallTime(values.date, values.time);
  if (!wall) throw refusal(SHOPPING_TEXT.badDateTime);
  const budget = values.budget ?? 0;
  if (!isRupiah(budget)) throw refusal(SHOPPING_TEXT.badBudget);
  const base = previous ?? createItem({ type: PLAN_KIND });
  const fields = {
    seriesId: values.seriesId || previous?.seriesId || base.id,
    title,
    date: values.date,
    time: wallClock(wall),
    durationMinutes: values.durationMinutes === undefined ? previous?.durationMinutes ?? null : positiveOrNull(values.durationMinutes),
    budget,
    recurrence: values.recurrence === 'monthly' ? 'monthly' : 'once',
    repeatDay: repeatDayOf(values.repeatDay) ?? wall.getDate(),
  };
  return previous ? editedItem(previous, fields) : { ...base, ...fields };
}

// The schedule that shows a plan's trip: `existing` rewritten, or a new one.
export function planSchedule(plan, existing = null) {
  const fields = {
    title: SHOPPING_TEXT.scheduleTitle,
    subtitle: plan.title,
    icon: 'cart',
    shoppingPlanId: plan.id,
    ...scheduleTimes(localDate(plan.date, plan.time)),
    durationMinutes: plan.durationMinutes ?? null,
    recurrence: null,
    notified: false,
    sourceText: plan.title,
  };
  if (!existing) return createItem({ type: SCHEDULE_KIND, ...fields });
  const { shoppingHistoryId, ...rest } = existing;
  void shoppingHistoryId;
  return editedItem(rest, fields);
}

// Whether `item` is one of the schedules of `plan`.
export const isPlanSchedule = (item, plan) => item?.kind === SCHEDULE_KIND
  && (item.shoppingPlanId === plan.id || (item.id === plan.reminderId && !item.shoppingHistoryId));

// A finished plan's schedule: it points to the history entry, and is reminded of and done.
export function historySchedule(schedule, historyId) {
  const marks = listOf(schedule.completedOccurrences);
  const key = occurrenceKey(schedule.eventAt);
  return editedItem(schedule, {
    shoppingPlanId: null,
    shoppingHistoryId: historyId,
    notified: true,
    completedOccurrences: key && !marks.includes(key) ? [...marks, key] : marks,
  });
}

export const planSnapshot = (plan) => ({
  title: plan.title,
  date: plan.date,
  time: plan.time,
  durationMinutes: plan.durationMinutes ?? null,
  recurrence: plan.recurrence,
  budget: plan.budget ?? 0,
  repeatDay: plan.repeatDay,
});

export const itemSnapshot = (item) => ({
  title: item.title,
  quantity: item.quantity,
  unit: item.unit,
  priceIdr: item.priceIdr ?? null,
  estimatedPriceIdr: unitEstimate(item),
  actualPriceIdr: actualPrice(item),
  category: item.category,
  notes: item.notes,
  status: itemStatus(item),
});

// A new item of `planId` to buy again from `source` (an item or a history snapshot): its
// estimate, unit and notes, not yet bought and without an actual price.
export function pendingCopy(source, planId) {
  return createItem({
    type: ITEM_KIND,
    shoppingPlanId: planId,
    title: source.title,
    quantity: source.quantity,
    unit: source.unit,
    category: source.category,
    notes: source.notes,
    estimatedPriceIdr: source.estimatedPriceIdr ?? null,
    priceIdr: source.priceIdr ?? null,
    actualPriceIdr: null,
    status: 'pending',
    checked: false,
  });
}

// New items made by one write, listed in the order given: each is created a millisecond
// after the one before, since lists sort items by creation.
export function inMadeOrder(items) {
  return items.map((item, index) => ({ ...item, createdAt: new Date(Date.parse(item.createdAt) + index).toISOString() }));
}

// --- what the store holds -------------------------------------------------------------

export const planOf = (items, id) => items.find((item) => item.kind === PLAN_KIND && item.id === id) ?? null;
export const itemsOf = (items, planId) => items.filter((item) => item.kind === ITEM_KIND && item.shoppingPlanId === planId);

const byTrip = (a, b) => `${textOf(a.date)} ${textOf(a.time)}`.localeCompare(`${textOf(b.date)} ${textOf(b.time)}`);
const byCompletion = (a, b) => textOf(b.completedAt).localeCompare(textOf(a.completedAt));

// The open plans (the next trip first), the items of any plan and the history (the latest
// completion first) among `items`.
export function shoppingOf(items) {
  const plans = [];
  const entries = [];
  const history = [];
  for (const item of listOf(items)) {
    if (item?.kind === PLAN_KIND) plans.push(item);
    else if (item?.kind === ITEM_KIND) entries.push(item);
    else if (item?.kind === HISTORY_KIND) history.push(item);
  }
  return { plans: plans.sort(byTrip), items: entries, history: history.sort(byCompletion) };
}
