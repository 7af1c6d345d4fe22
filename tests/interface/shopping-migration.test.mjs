import 'fake-indexeddb/auto';
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import * as db from '../../interface/db.js';
import { initializeShoppingStore, loadShopping } from '../../interface/shopping-store.js';
import { freshStore } from './db-scenarios.mjs';
import { at, iso, pinZone } from './pinned-zone.mjs';

pinZone('Asia/Jakarta');

const NOW = at('2026-03-10 08:00');
const ofKind = (items, kind) => items.filter((entry) => entry.kind === kind);
const byId = (items, id) => items.find((entry) => entry.id === id);

// Local storage as an older version left it; writing to it fails the test.
function legacyStorage(values) {
  const texts = Object.fromEntries(Object.entries(values).map(([key, value]) => [key, typeof value === 'string' ? value : JSON.stringify(value)]));
  return {
    getItem: (key) => texts[key] ?? null,
    setItem: () => assert.fail('the older lists are never written'),
    removeItem: () => assert.fail('the older lists are never removed'),
  };
}

// What an older version stored in the database: items and schedules of its single plan.
async function store(...drafts) {
  const items = drafts.map((draft) => ({ ...db.createItem(draft), ...(draft.id ? { id: draft.id } : {}) }));
  await db.transactItems(() => ({ put: items }));
  return items;
}

const SINGLE = {
  'pilvo-shopping-schedule': { title: 'Belanja dapur', date: '2026-03-12', time: '7:30', reminderId: 'old-reminder' },
  'pilvo-shopping-budget': '250000',
};
const oldReminder = () => ({ id: 'old-reminder', type: 'reminder', title: 'Belanja dapur', eventAt: iso('2026-03-12 07:30'), recurrence: { type: 'monthly', day: 12 } });
const oldItem = (title, fields = {}) => ({ type: 'shopping', title, quantity: 1, priceIdr: 10000, checked: false, ...fields });

let clock;
beforeEach(async () => {
  clock = await freshStore(db);
  clock.now = NOW;
});

test('the single plan of an older version becomes plan pilvo-shopping-plan with its items and schedule, once', async () => {
  await store(oldReminder(), oldItem('gula'), oldItem('garam', { checked: true }));
  const storage = legacyStorage(SINGLE);
  assert.equal(await initializeShoppingStore({ now: NOW, storage }), true);

  const items = await db.listItems();
  const { plans, items: entries } = await loadShopping();
  assert.equal(plans.length, 1);
  const [plan] = plans;
  assert.deepEqual(
    [plan.id, plan.title, plan.date, plan.time, plan.budget, plan.recurrence, plan.repeatDay, plan.reminderId],
    ['pilvo-shopping-plan', 'Belanja dapur', '2026-03-12', '07:30', 250000, 'once', 12, 'old-reminder'],
  );
  assert.deepEqual(entries.map((entry) => [entry.title, entry.shoppingPlanId]).sort(), [['garam', plan.id], ['gula', plan.id]]);
  const schedule = byId(items, 'old-reminder');
  assert.deepEqual(
    [schedule.title, schedule.subtitle, schedule.shoppingPlanId, schedule.recurrence, schedule.eventAt, schedule.icon],
    ['Belanja', 'Belanja dapur', plan.id, null, iso('2026-03-12 07:30'), 'cart'],
  );
  assert.deepEqual(byId(items, 'pilvo-shopping-archive-v2'), {
    id: 'pilvo-shopping-archive-v2', kind: 'migration', createdAt: new Date(NOW).toISOString(), ownerId: null, syncStatus: 'local',
  });

  assert.equal(await initializeShoppingStore({ now: NOW, storage }), false, 'converted once');
  assert.deepEqual(await db.listItems(), items);
});

test('plan and history lists convert with their items; shopping expenses without history get one rebuilt', async () => {
  clock.now = at('2026-02-01 10:00');
  const [paid, , , completedByOld, lostExpense, bareExpense, matched] = await store(
    oldItem('minyak', { id: 'paid-1', checked: true, expenseRecorded: true, actualPriceIdr: 30000 }),
    oldItem('sabun', { shoppingPlanId: 'plan-b' }),
    oldItem('teh'),
    { type: 'expense', amountIdr: 40000, description: 'Belanja lama', occurredAt: iso('2026-02-01 10:00'), shoppingPlanId: 'plan-a' },
    { type: 'expense', amountIdr: 30000, description: 'Belanja minyak', occurredAt: iso('2026-02-15 10:00'), sourceText: 'Belanja selesai', shoppingItemIds: ['paid-1'] },
    { type: 'expense', amountIdr: 70000, description: 'Belanja pasar', occurredAt: iso('2026-02-20 10:00'), shoppingPlanId: 'plan-b' },
    { type: 'expense', amountIdr: 55000, description: 'Belanja cocok', occurredAt: iso('2026-02-25 10:00'), sourceText: 'Belanja selesai' },
    { type: 'expense', amountIdr: 9000, description: 'kopi', occurredAt: iso('2026-02-25 11:00') },
  );
  const storage = legacyStorage({
    'pilvo-shopping-plans': [
      { id: 'plan-a', title: 'Bulanan', date: '2026-03-31', time: '25:00', recurrence: 'monthly', budget: 500000 },
      { id: 'plan-b', title: 'Pasar', date: 'besok', seriesId: 'plan-a', repeatDay: 40, budget: 'banyak' },
      'rusak',
    ],
    'pilvo-shopping-history': [
      { id: 'hist-1', title: 'Bulanan Februari', completedAt: iso('2026-02-01 10:00'), amountIdr: 40000, expenseId: completedByOld.id, shoppingPlanId: 'plan-a', items: [{ title: 'beras' }] },
      { id: 'hist-2', title: 'Cocok', completedAt: iso('2026-02-25 10:00'), amountIdr: 55000, nextPlanId: 'plan-a' },
    ],
    // A plan list makes the single plan's records irrelevant.
    ...SINGLE,
  });
  clock.now = NOW;
  await initializeShoppingStore({ now: NOW, storage });

  const items = await db.listItems();
  const a = byId(items, 'plan-a');
  const b = byId(items, 'plan-b');
  assert.deepEqual([a.title, a.date, a.time, a.recurrence, a.repeatDay, a.budget], ['Bulanan', '2026-03-31', '09:00', 'monthly', 31, 500000]);
  assert.deepEqual([b.date, b.time, b.seriesId, b.repeatDay, b.budget, b.recurrence], ['2026-03-10', '09:00', 'plan-a', 10, 0, 'once']);
  assert.equal(byId(items, 'pilvo-shopping-plan'), undefined);
  for (const plan of [a, b]) {
    const schedule = byId(items, plan.reminderId);
    assert.deepEqual([schedule.title, schedule.subtitle, schedule.shoppingPlanId], ['Belanja', plan.title, plan.id]);
  }
  assert.deepEqual(ofKind(items, 'shopping').map((entry) => [entry.title, entry.shoppingPlanId]).sort(),
    [['sabun', 'plan-b'], ['teh', 'plan-a']], 'the paid, recorded item is gone; one without a plan went to the first');
  assert.equal(byId(items, paid.id), undefined);

  const history = ofKind(items, 'shoppingHistory');
  const rebuilt = (expense) => history.find((entry) => entry.expenseId === expense.id);
  assert.deepEqual(history.map((entry) => entry.title).sort(), ['Belanja minyak', 'Belanja pasar', 'Bulanan Februari', 'Cocok']);
  assert.deepEqual(byId(items, 'hist-1').items, [{ title: 'beras' }]);
  assert.equal(byId(items, 'hist-2').nextPlanId, 'plan-a');
  const oil = rebuilt(lostExpense);
  assert.deepEqual([oil.completedAt, oil.amountIdr, oil.recovered, oil.items.map((entry) => [entry.title, entry.actualPriceIdr, entry.status])],
    [lostExpense.occurredAt, 30000, false, [['minyak', 30000, 'bought']]]);
  const market = rebuilt(bareExpense);
  assert.deepEqual([market.recovered, market.items, market.shoppingPlanId, market.seriesId], [true, [], 'plan-b', 'plan-b']);
  assert.equal(rebuilt(matched), undefined, 'an entry with its completion time and amount accounts for it');
});

test('plans and items of this version are no older data: without older lists only the marker is written', async () => {
  // Synced from another device before its marker arrived.
  const [plan] = await store({ id: 'p', type: 'shoppingPlan', title: 'Pasar', date: '2026-03-12', time: '09:00' });
  await store(oldItem('gula', { shoppingPlanId: plan.id }));
  const before = await db.listItems();
  assert.equal(await initializeShoppingStore({ now: NOW, storage: legacyStorage({}) }), true);
  const after = await db.listItems();
  assert.deepEqual(after.filter((entry) => entry.kind !== 'migration'), before);
  assert.deepEqual(ofKind(after, 'migration').map((entry) => entry.id), ['pilvo-shopping-archive-v2']);
});

test('plan schedules are repaired at every start, unless the page\'s list shows nothing to repair', async () => {
  await initializeShoppingStore({ now: NOW, storage: legacyStorage({}) });
  const [schedule] = await store({ type: 'reminder', title: 'Belanja', subtitle: 'Pasar pagi', shoppingPlanId: 'p', eventAt: iso('2026-03-12 09:00') });
  await store({ id: 'p', type: 'shoppingPlan', title: 'Pasar pagi', date: '2026-03-12', time: '09:00', reminderId: schedule.id });
  const fine = await db.listItems();
  await db.transactItems((items) => ({ put: [{ ...byId(items, schedule.id), title: 'Jalan', recurrence: { type: 'monthly', day: 12 } }] }));
  // The page's list decides whether the whole store is read for a repair.
  assert.equal(await initializeShoppingStore({ now: NOW, storage: legacyStorage({}), items: fine }), false);
  assert.equal(await initializeShoppingStore({ now: NOW, storage: legacyStorage({}), items: await db.listItems() }), true);
  const repaired = byId(await db.listItems(), schedule.id);
  assert.deepEqual([repaired.title, repaired.subtitle, repaired.recurrence], ['Belanja', 'Pasar pagi', null]);
  assert.equal(await initializeShoppingStore({ now: NOW, storage: legacyStorage({}) }), false);
});

test('a second account on the device converts the same older data under its own ids, refused nowhere', async () => {
  const storage = legacyStorage({ ...SINGLE, 'pilvo-shopping-history': [{ id: 'hist-1', title: 'Lama', completedAt: iso('2026-02-01 10:00'), amountIdr: 1000 }] });
  // Converted while nobody was signed in, then claimed by the first account at its sign-in.
  await store(oldReminder(), oldItem('gula'));
  await initializeShoppingStore({ now: NOW, storage });
  await db.configureOwner('user-a');
  assert.equal(await initializeShoppingStore({ now: NOW, storage }), false, 'the claimed marker counts');
  const first = await db.listItems();
  assert.ok(byId(first, 'pilvo-shopping-plan'));

  await db.configureOwner('user-b');
  await store(oldItem('kopi'));
  assert.equal(await initializeShoppingStore({ now: NOW, storage }), true);
  const second = await db.listItems();
  const plan = byId(second, 'pilvo-shopping-plan:user-b');
  assert.deepEqual([plan.title, plan.budget, plan.ownerId], ['Belanja dapur', 250000, 'user-b']);
  const schedule = byId(second, plan.reminderId);
  assert.notEqual(schedule.id, 'old-reminder', 'the first account keeps its schedule; this one gets its own');
  assert.deepEqual([schedule.subtitle, schedule.eventAt], ['Belanja dapur', iso('2026-03-12 07:30')]);
  assert.equal(byId(second, 'pilvo-shopping-archive-v2:user-b').kind, 'migration');
  assert.equal(byId(second, 'hist-1:user-b').title, 'Lama');
  assert.deepEqual(ofKind(second, 'shopping').map((entry) => entry.shoppingPlanId), [plan.id]);
  assert.equal(await initializeShoppingStore({ now: NOW, storage }), false);

  // The third account signs in first this time; the first account's records never moved.
  await db.configureOwner('user-c');
  await initializeShoppingStore({ now: NOW, storage });
  assert.ok(byId(await db.listItems(), 'pilvo-shopping-plan:user-c'));
  await db.configureOwner('user-a', { claimLocal: false });
  assert.deepEqual(await db.listItems(), first);
});
