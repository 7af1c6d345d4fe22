// The shopping store: plans with their schedules and items, completing a trip
// into one expense and a history entry, buying a finished trip again, and the
// receipt checkout. Every write is one store transaction that re-reads what it
// changes, so a plan completed in another window is never brought back.
import { createItem, editedItem, itemsOfKind, listItems, transactItems } from './db.js';
import { textOf } from './plain-text.js';
import { isAutomaticReceiptExpense, isReceiptDigest } from './receipt-store.js';
import { assertScheduleAvailable } from './schedule-conflicts.js';
import { SCHEDULE_KIND } from './schedule-item.js';
import {
  HISTORY_KIND, ITEM_KIND, PLAN_KIND, SHOPPING_TEXT, actualPrice, byCreation, historySchedule, inMadeOrder, isBought,
  isPlanSchedule, isRupiah, itemSnapshot, itemStatus, itemsOf, listOf, nextShoppingDate, pendingCopy, planOf,
  planRecord, planSchedule, planSnapshot, shoppingAmount, shoppingOf,
} from './shopping-records.js';
import { wallNow } from './time-zone.js';
import { refusal } from './user-error.js';

export { createReceiptCheckout } from './receipt-checkout.js';
export { initializeShoppingStore } from './shopping-migration.js';
export { actualPrice, nextShoppingDate, shoppingAmount, shoppingEstimate } from './shopping-records.js';

// The fields of an item that a save may set.
const ENTRY_FIELDS = Object.freeze([
  'title', 'quantity', 'unit', 'category', 'notes', 'estimatedPriceIdr', 'actualPriceIdr', 'priceIdr', 'status', 'checked',
]);
const PRICE_FIELDS = Object.freeze(['estimatedPriceIdr', 'actualPriceIdr', 'priceIdr']);

// What the writes of plans and their items read, by kind instead of the whole store: the
// plans and their items, and the schedules a plan's trip is checked against.
const PLANS_AND_ITEMS = [itemsOfKind(PLAN_KIND), itemsOfKind(ITEM_KIND)];
const PLANS_AND_SCHEDULES = [itemsOfKind(PLAN_KIND), itemsOfKind(SCHEDULE_KIND)];


function withSchedule(plan, existing = null) {
  const schedule = planSchedule(plan, existing);
  return { plan: { ...plan, reminderId: schedule.id }, schedule };
}

// Attachment references once each, in their first order.
function uniqueReferences(references) {
  const seen = new Set();
  return references.filter((reference) => reference?.id && !seen.has(reference.id) && seen.add(reference.id));
}

// Plans, items and history, from the store.
export async function loadShopping() {
  return shoppingOf(await listItems());
}

// Saves a new plan (`id` absent) or changes plan `id`, with the schedule of its trip. A new
// trip, or one moved in time, must not clash with other schedules unless
// `values.conflictConsent` accepts that clash. Resolves the plan.
export async function saveShoppingPlan(values, id = null) {
  return transactItems((items) => {
    const previous = id ? planOf(items, id) : null;
    if (id && !previous) throw refusal(SHOPPING_TEXT.planGone);
    const record = planRecord(values, previous);
    const existing = previous ? items.find((item) => isPlanSchedule(item, previous)) ?? null : null;
    const { plan, schedule } = withSchedule(record, existing);
    const moved = !existing || previous.date !== plan.date || previous.time !== plan.time
      || (previous.durationMinutes ?? null) !== plan.durationMinutes;
    if (moved) assertScheduleAvailable(schedule, items, values?.conflictConsent);
    return { put: [plan, schedule], result: plan };
  }, { reading: PLANS_AND_SCHEDULES });
}

// Deletes the plan with its items and schedules; the history stays, and so does an expense
// saved from a receipt the plan held.
export async function removeShoppingPlan(id) {
  await transactItems((items) => {
    const plan = planOf(items, id) ?? { id };
    const remove = items
      .filter((item) => item === plan || (item.kind === ITEM_KIND && item.shoppingPlanId === id) || isPlanSchedule(item, plan))
      .map((item) => item.id);
    return { remove };
  }, { reading: [...PLANS_AND_ITEMS, itemsOfKind(SCHEDULE_KIND)] });
}

function checkedEntry(entry) {
  if (!textOf(entry.title).trim() || !(typeof entry.quantity === 'number' && Number.isFinite(entry.quantity) && entry.quantity > 0)) {
    throw refusal(SHOPPING_TEXT.badItem);
  }
  for (const field of PRICE_FIELDS) {
    const price = entry[field];
    if (price !== undefined && price !== null && !isRupiah(price)) throw refusal(SHOPPING_TEXT.badPrice);
  }
  if (isBought(entry) && actualPrice(entry) === null) throw refusal(SHOPPING_TEXT.boughtWithoutPrice);
  return entry;
}

// Adds an item to plan `planId` or, with `id`, changes one of its items. Resolves the item.
export async function saveShoppingEntry(planId, values, id = null) {
  const given = Object.fromEntries(ENTRY_FIELDS.filter((field) => values?.[field] !== undefined).map((field) => [field, values[field]]));
  return transactItems((items) => {
    if (!planOf(items, planId)) throw refusal(SHOPPING_TEXT.planGone);
    const stored = id ? items.find((item) => item.kind === ITEM_KIND && item.id === id) ?? null : null;
    if (id && stored?.shoppingPlanId !== planId) throw refusal(SHOPPING_TEXT.itemMoved);
    // A new item is not bought yet and has no actual price, whatever older price it is given.
    const merged = { ...(stored ?? { status: 'pending', checked: false, actualPriceIdr: null }), ...given, shoppingPlanId: planId };
    const status = itemStatus(merged);
    const fields = { ...given, title: textOf(merged.title).trim(), shoppingPlanId: planId, status, checked: status === 'bought' };
    const entry = checkedEntry(stored ? editedItem(stored, fields) : createItem({ type: ITEM_KIND, ...merged, ...fields }));
    return { put: [entry], result: entry };
  }, { reading: PLANS_AND_ITEMS });
}

// Deletes item `id` of plan `planId`, while that plan is open and still holds the item.
export async function removeShoppingEntry(planId, id) {
  await transactItems((items) => {
    if (!planOf(items, planId)) throw refusal(SHOPPING_TEXT.planGone);
    const stored = items.find((item) => item.kind === ITEM_KIND && item.id === id);
    if (stored && stored.shoppingPlanId !== planId) throw refusal(SHOPPING_TEXT.itemMoved);
    return { remove: stored ? [id] : [] };
  }, { reading: PLANS_AND_ITEMS });
}

// Turns plan `id` into one expense for its bought items (none when they cost nothing) and a
// history entry, and for a monthly plan into its next trip with the same items to buy.
// Expenses saved from receipts the plan holds are taken into the plan's expense. `now` is
// the instant of completion. Resolves the history entry.
export async function completeShoppingPlan(id, { now = Date.now() } = {}) {
  const completedAt = new Date(now).toISOString();
  return transactItems((items) => {
    const plan = planOf(items, id);
    if (!plan) throw refusal(SHOPPING_TEXT.planCompleted);
    const entries = itemsOf(items, id).sort(byCreation);
    const bought = entries.filter(isBought);
    if (bought.length === 0) throw refusal(SHOPPING_TEXT.nothingBought);
    const unpriced = bought.find((item) => !isRupiah(actualPrice(item)));
    if (unpriced) throw refusal(SHOPPING_TEXT.priceFirst(textOf(unpriced.title)));
    const amount = shoppingAmount(bought);
    if (!isRupiah(amount)) throw refusal(SHOPPING_TEXT.badTotal);

    const put = [];
    const remove = [plan.id, ...entries.map((item) => item.id)];
    const digests = listOf(plan.receiptFingerprints).filter(isReceiptDigest);
    let expense = null;
    if (amount > 0) {
      // The plan's expense now counts the receipts' spending: their own expenses go.
      const carried = items.filter((item) => isAutomaticReceiptExpense(item) && digests.includes(item.receiptFingerprint));
      expense = createItem({
        type: 'expense',
        description: plan.title,
        category: plan.category || bought[0].category || SHOPPING_TEXT.expenseCategory,
        account: SHOPPING_TEXT.completedAccount,
        amountIdr: amount,
        occurredAt: completedAt,
        shoppingPlanId: plan.id,
        sourceText: SHOPPING_TEXT.completedSource,
        shoppingItemIds: bought.map((item) => item.id),
        attachments: uniqueReferences([...listOf(plan.attachments), ...carried.flatMap((item) => listOf(item.attachments))]),
        ...(digests.length > 0 ? { receiptFingerprints: digests } : {}),
      });
      put.push(expense);
      remove.push(...carried.map((item) => item.id));
    }
    const history = createItem({
      type: HISTORY_KIND,
      title: plan.title,
      seriesId: plan.seriesId || plan.id,
      completedAt,
      amountIdr: amount,
      expenseId: expense?.id ?? null,
      shoppingPlanId: plan.id,
      recurrence: plan.recurrence,
      budget: isRupiah(plan.budget) ? plan.budget : 0,
      attachments: listOf(plan.attachments),
      receiptFingerprints: digests,
      plan: planSnapshot(plan),
      items: entries.map(itemSnapshot),
      nextPlanId: null,
      recovered: false,
    });
    for (const schedule of items.filter((item) => isPlanSchedule(item, plan))) put.push(historySchedule(schedule, history.id));
    if (plan.recurrence === 'monthly') {
      // The next trip is placed without a clash check: nobody is there to consent.
      const { plan: next, schedule } = withSchedule(planRecord({
        seriesId: history.seriesId,
        repeatDay: plan.repeatDay,
        title: plan.title,
        date: nextShoppingDate(plan.date, wallNow(new Date(now)), plan.repeatDay),
        time: plan.time,
        durationMinutes: plan.durationMinutes ?? null,
        budget: history.budget,
        recurrence: 'monthly',
      }));
      put.push(next, schedule, ...inMadeOrder(entries.map((item) => pendingCopy(item, next.id))));
      history.nextPlanId = next.id;
    }
    put.push(history);
    return { put, remove, result: history };
  });
}

// Buys a finished trip again as a monthly plan from `values` (title, date, time,
// durationMinutes, budget, repeatDay) with the entry's items. An open plan of the entry's
// series, or the trip made after it, is given back instead and nothing is written.
export async function reactivateShopping(historyId, values) {
  return transactItems((items) => {
    const entry = items.find((item) => item.kind === HISTORY_KIND && item.id === historyId);
    if (!entry) throw refusal(SHOPPING_TEXT.historyMissing);
    const open = items.find((item) => item.kind === PLAN_KIND
      && ((entry.seriesId && item.seriesId === entry.seriesId) || (entry.nextPlanId && item.id === entry.nextPlanId)));
    if (open) return { result: open };
    const { plan, schedule } = withSchedule(planRecord({
      title: values?.title,
      date: values?.date,
      time: values?.time,
      durationMinutes: values?.durationMinutes ?? null,
      budget: values?.budget,
      repeatDay: values?.repeatDay,
      seriesId: entry.seriesId,
      recurrence: 'monthly',
    }));
    const copies = inMadeOrder(listOf(entry.items).filter((snapshot) => snapshot && typeof snapshot === 'object')
      .map((snapshot) => pendingCopy(snapshot, plan.id)));
    const reactivated = editedItem(entry, { nextPlanId: plan.id, seriesId: plan.seriesId });
    return { put: [plan, schedule, ...copies, reactivated], result: plan };
  });
}
