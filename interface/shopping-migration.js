// Start of the shopping store: the one-time conversion of the shopping lists an
// older version kept in local storage, and the repair of plan schedules that
// runs every time. The device's older lists were shared by every account that
// used the device, so each account converts them once, marked by a record of
// its own.
import { createItem, currentOwner, editedItem, ownedItem, transactItems } from './db.js';
import { readStored, readStoredJson } from './local-storage.js';
import { textOf } from './plain-text.js';
import { isReceiptDigest } from './receipt-store.js';
import { SCHEDULE_KIND } from './schedule-item.js';
import {
  HISTORY_KIND, ITEM_KIND, PLAN_KIND, SHOPPING_TEXT, byCreation, isPlanSchedule, isRupiah, itemSnapshot, listOf,
  planSchedule, planWallTime,
} from './shopping-records.js';
import { dateKey, isDateKey, wallClock } from './summary.js';
import { instantOf, wallNow } from './time-zone.js';
import { randomUuid } from './uuid.js';

const LEGACY_SHOPPING_KEYS = Object.freeze({
  plans: 'pilvo-shopping-plans',
  history: 'pilvo-shopping-history',
  schedule: 'pilvo-shopping-schedule',
  budget: 'pilvo-shopping-budget',
});
const SINGLE_PLAN_ID = 'pilvo-shopping-plan';
const CONVERSION_MARKER_ID = 'pilvo-shopping-archive-v2';
const MIGRATION_KIND = 'migration';

const TEXT = Object.freeze({ singlePlanTitle: 'Belanja kebutuhan', defaultTime: '09:00' });

const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const idText = (value) => (typeof value === 'string' || typeof value === 'number' ? String(value) : '');

// The store keeps one record per id, whoever owns it: an account names what it converts
// with its own id appended, so two accounts never reach for one record.
const ownedId = (id, owner) => (owner ? `${id}:${owner}` : id);

// Read, never written: a later version may still want them.
function legacyData(storage) {
  const schedule = readStoredJson(LEGACY_SHOPPING_KEYS.schedule, storage);
  const budget = readStored(LEGACY_SHOPPING_KEYS.budget, storage);
  return {
    plans: listOf(readStoredJson(LEGACY_SHOPPING_KEYS.plans, storage)).filter(isRecord),
    history: listOf(readStoredJson(LEGACY_SHOPPING_KEYS.history, storage)).filter(isRecord),
    schedule: isRecord(schedule) ? schedule : null,
    budget: budget !== null && budget.trim() !== '' && Number.isFinite(Number(budget)) ? Number(budget) : null,
  };
}

// The one plan an older version kept before it had a list of them: its schedule record, its
// budget and the day its first item was planned for.
function singlePlan(legacy, entries, today) {
  const schedule = legacy.schedule ?? {};
  const planned = [...entries].sort(byCreation).map((item) => item.date).find(isDateKey);
  return {
    id: SINGLE_PLAN_ID,
    title: textOf(schedule.title).trim() || TEXT.singlePlanTitle,
    date: isDateKey(schedule.date) ? schedule.date : planned ?? today,
    time: schedule.time,
    budget: legacy.budget,
    reminderId: schedule.reminderId,
  };
}

// The conversion of one account, inside its transaction: what to put and remove.
function convert(items, legacy, { owner, now, today }) {
  const stored = new Set(items.map((item) => item.id));
  // An id of the older data as this account holds it: as it was when the account already
  // has it (converted while nobody was signed in, then claimed), else as its own.
  const idFor = (id) => (stored.has(id) ? id : ownedId(id, owner));
  const entries = items.filter((item) => item.kind === ITEM_KIND);
  const schedules = items.filter((item) => item.kind === SCHEDULE_KIND);
  const storedPlans = new Set(items.filter((item) => item.kind === PLAN_KIND).map((item) => item.id));
  const put = new Map();
  const remove = new Set();
  const write = (item) => put.set(item.id, item);

  // Items of shopping expenses that an older version completed stay in the history only.
  const expenses = items.filter((item) => item.kind === 'finance' && item.type === 'expense'
    && (item.shoppingPlanId || item.sourceText === SHOPPING_TEXT.completedSource));
  const paidIds = new Set(expenses.flatMap((expense) => listOf(expense.shoppingItemIds)));
  const open = entries.filter((item) => !(item.expenseRecorded === true && paidIds.has(item.id)));
  // Items of no stored plan: what an older version kept for its single plan.
  const loose = open.filter((item) => !storedPlans.has(item.shoppingPlanId));

  const oldPlans = legacy.plans.length > 0 ? legacy.plans
    : loose.length > 0 || legacy.schedule || legacy.budget !== null ? [singlePlan(legacy, loose, today)] : [];
  const planIds = new Map();
  const converted = [];
  const takenSchedules = new Set();
  for (const old of oldPlans) {
    const oldId = idText(old.id);
    if (oldId && stored.has(oldId)) continue;
    const id = oldId ? idFor(oldId) : randomUuid();
    if (stored.has(id)) continue;
    if (oldId) planIds.set(oldId, id);
    const date = isDateKey(old.date) ? old.date : today;
    const time = planWallTime(date, old.time) ? old.time : TEXT.defaultTime;
    const wall = planWallTime(date, time);
    const plan = {
      ...createItem({ type: PLAN_KIND }),
      id,
      createdAt: textOf(old.createdAt) || now,
      seriesId: idText(old.seriesId) ? idFor(idText(old.seriesId)) : id,
      title: textOf(old.title).trim() || TEXT.singlePlanTitle,
      date,
      time: wallClock(wall),
      durationMinutes: typeof old.durationMinutes === 'number' && old.durationMinutes > 0 ? old.durationMinutes : null,
      budget: isRupiah(old.budget) ? old.budget : 0,
      recurrence: old.recurrence === 'monthly' || old.recurrence?.type === 'monthly' ? 'monthly' : 'once',
      repeatDay: Number.isInteger(old.repeatDay) && old.repeatDay >= 1 && old.repeatDay <= 31 ? old.repeatDay : wall.getDate(),
      category: textOf(old.category),
      attachments: listOf(old.attachments),
      receiptFingerprints: listOf(old.receiptFingerprints).filter(isReceiptDigest),
      sourceText: textOf(old.sourceText),
    };
    const existing = schedules.find((item) => !takenSchedules.has(item.id)
      && ((old.reminderId && item.id === idText(old.reminderId)) || (oldId && item.shoppingPlanId === oldId))) ?? null;
    const schedule = planSchedule(plan, existing);
    takenSchedules.add(schedule.id);
    write(schedule);
    const saved = { ...plan, reminderId: schedule.id };
    write(saved);
    converted.push(saved);
  }

  // Items follow their plan; those whose plan is nowhere go to the first converted plan.
  for (const item of loose) {
    const target = planIds.get(item.shoppingPlanId) ?? converted[0]?.id;
    if (target) write(editedItem(item, { shoppingPlanId: target }));
  }

  const historyIds = new Map();
  const history = items.filter((item) => item.kind === HISTORY_KIND);
  for (const old of legacy.history) {
    const oldId = idText(old.id);
    if (oldId && stored.has(oldId)) continue;
    const id = oldId ? idFor(oldId) : randomUuid();
    if (stored.has(id)) continue;
    if (oldId) historyIds.set(oldId, id);
    const completedAt = Number.isNaN(instantOf(old.completedAt)) ? now : old.completedAt;
    const entry = {
      ...createItem({ type: HISTORY_KIND }),
      id,
      createdAt: completedAt,
      title: textOf(old.title).trim() || SHOPPING_TEXT.scheduleTitle,
      seriesId: idText(old.seriesId) ? planIds.get(idText(old.seriesId)) ?? idFor(idText(old.seriesId)) : id,
      completedAt,
      amountIdr: isRupiah(old.amountIdr) ? old.amountIdr : 0,
      expenseId: idText(old.expenseId) || null,
      shoppingPlanId: idText(old.shoppingPlanId) ? planIds.get(idText(old.shoppingPlanId)) ?? idFor(idText(old.shoppingPlanId)) : null,
      recurrence: old.recurrence === 'monthly' ? 'monthly' : 'once',
      budget: isRupiah(old.budget) ? old.budget : 0,
      attachments: listOf(old.attachments),
      receiptFingerprints: listOf(old.receiptFingerprints).filter(isReceiptDigest),
      plan: isRecord(old.plan) ? old.plan : null,
      items: listOf(old.items).filter(isRecord),
      nextPlanId: idText(old.nextPlanId) ? planIds.get(idText(old.nextPlanId)) ?? idFor(idText(old.nextPlanId)) : null,
      recovered: old.recovered === true,
    };
    write(entry);
    history.push(entry);
  }

  // Schedules that still name an older id name it as this account now holds it.
  for (const schedule of schedules) {
    const plan = planIds.get(schedule.shoppingPlanId);
    const entry = historyIds.get(schedule.shoppingHistoryId);
    if ((plan || entry) && !put.has(schedule.id)) {
      write(editedItem(schedule, plan ? { shoppingPlanId: plan } : { shoppingHistoryId: entry }));
    }
  }

  // An expense that no history entry accounts for gets one rebuilt from it.
  const accounted = (expense) => history.some((entry) => entry.expenseId === expense.id
    || (instantOf(entry.completedAt) === instantOf(expense.occurredAt) && entry.amountIdr === expense.amountIdr));
  const byId = new Map(entries.map((item) => [item.id, item]));
  for (const expense of expenses) {
    if (accounted(expense)) continue;
    const paid = listOf(expense.shoppingItemIds).map((id) => byId.get(id)).filter(Boolean);
    const planId = idText(expense.shoppingPlanId) ? planIds.get(expense.shoppingPlanId) ?? idFor(idText(expense.shoppingPlanId)) : null;
    const entry = createItem({
      type: HISTORY_KIND,
      title: textOf(expense.description).trim() || SHOPPING_TEXT.scheduleTitle,
      seriesId: planId ?? expense.id,
      completedAt: expense.occurredAt,
      amountIdr: expense.amountIdr,
      expenseId: expense.id,
      shoppingPlanId: planId,
      recurrence: 'once',
      budget: 0,
      attachments: listOf(expense.attachments),
      receiptFingerprints: [],
      plan: null,
      items: paid.map(itemSnapshot),
      nextPlanId: null,
      recovered: paid.length === 0,
    });
    write({ ...entry, createdAt: textOf(expense.occurredAt) || now });
  }
  for (const item of entries) {
    if (item.expenseRecorded === true && paidIds.has(item.id)) remove.add(item.id);
  }

  write({ id: ownedId(CONVERSION_MARKER_ID, owner), kind: MIGRATION_KIND, createdAt: now });
  return { put: [...put.values()], remove: [...remove] };
}

// A plan's schedule reads "Belanja" with the plan's title under it, and never repeats: the
// plan makes its next trip itself.
function repairs(items) {
  const plans = new Map();
  const byReminder = new Map();
  for (const item of items) {
    if (item.kind !== PLAN_KIND) continue;
    plans.set(item.id, item);
    if (item.reminderId) byReminder.set(item.reminderId, item);
  }
  const put = [];
  for (const schedule of items) {
    if (schedule.kind !== SCHEDULE_KIND) continue;
    const plan = plans.get(schedule.shoppingPlanId) ?? byReminder.get(schedule.id);
    if (!plan || !isPlanSchedule(schedule, plan)) continue;
    if (schedule.recurrence != null || schedule.subtitle !== plan.title || schedule.title !== SHOPPING_TEXT.scheduleTitle) {
      put.push(editedItem(schedule, { title: SHOPPING_TEXT.scheduleTitle, subtitle: plan.title, recurrence: null }));
    }
  }
  return put;
}

const markerIds = (owner) => [...new Set([CONVERSION_MARKER_ID, ownedId(CONVERSION_MARKER_ID, owner)])];
const isMarker = (item, owner) => item?.kind === MIGRATION_KIND && markerIds(owner).includes(item.id);

// Converts the older lists once per account, then repairs the plans' schedules: two store
// transactions for the account active at the call, each left out when it has nothing to do.
// Every write reads the whole store, so what is cheap to know is asked first: whether the
// marker is there (two single reads), and, given `items` (the page's list of the same
// account), whether any schedule needs repair. `now` is the current instant, `storage` the
// local storage holding the older lists. Resolves whether anything was written.
export async function initializeShoppingStore({ now = Date.now(), storage, items = null } = {}) {
  const owner = currentOwner();
  const marked = (await Promise.all(markerIds(owner).map(ownedItem))).some((item) => isMarker(item, owner));
  const converted = !marked && await transactItems((stored) => {
    if (stored.some((item) => isMarker(item, owner))) return { result: false };
    const today = dateKey(wallNow(new Date(now)));
    return { ...convert(stored, legacyData(storage), { owner, now: new Date(now).toISOString(), today }), result: true };
  }, { forOwner: owner });
  if (!converted && Array.isArray(items) && repairs(items).length === 0) return false;
  const repaired = await transactItems((stored) => {
    const put = repairs(stored);
    return { put, result: put.length > 0 };
  }, { forOwner: owner });
  return converted || repaired;
}
