import 'fake-indexeddb/auto';
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import * as db from '../../interface/db.js';
import {
  actualPrice, completeShoppingPlan, loadShopping, nextShoppingDate, reactivateShopping, removeShoppingEntry, removeShoppingPlan,
  saveShoppingEntry, saveShoppingPlan, shoppingAmount, shoppingEstimate,
} from '../../interface/shopping-store.js';
import { financeSummary, localDate } from '../../interface/summary.js';
import { freshStore } from './db-scenarios.mjs';
import { at, iso, pinZone } from './pinned-zone.mjs';

pinZone('Asia/Jakarta');

const NOW = at('2026-03-10 08:00');
const plan = (fields = {}) => ({ title: 'Belanja bulanan', date: '2026-03-14', time: '09:00', budget: 300000, recurrence: 'once', ...fields });
const item = (fields = {}) => ({ title: 'beras', quantity: 2, unit: 'kg', estimatedPriceIdr: 15000, priceIdr: 15000, actualPriceIdr: null, ...fields });
const refusal = (promise) => promise.then(() => assert.fail('expected a refusal'), (error) => error);
const ofKind = (items, kind) => items.filter((entry) => entry.kind === kind);

describe('sums and the next trip', () => {
  test('each line is rounded to whole rupiah before the sum; an explicit null actual price hides an older price', () => {
    const lines = [
      { quantity: 1.5, estimatedPriceIdr: 3333, actualPriceIdr: 3333 },
      { quantity: 2, priceIdr: 1000 },
      { quantity: 1, priceIdr: 7000, actualPriceIdr: null },
      { priceIdr: 500 },
    ];
    assert.equal(shoppingEstimate(lines), 5000 + 2000 + 7000);
    assert.equal(shoppingAmount(lines), 5000 + 2000);
    assert.equal(actualPrice(lines[2]), null);
    assert.equal(actualPrice(lines[1]), 1000);
  });

  test('the next trip keeps the preferred day, capped at the month, and is always after today', () => {
    const cases = [
      ['2026-01-31', '2026-01-31', undefined, '2026-02-28'],
      ['2028-01-31', '2028-01-31', undefined, '2028-02-29'],
      ['2026-01-10', '2026-03-15', undefined, '2026-04-10'],
      ['2026-03-05', '2026-03-02', undefined, '2026-04-05'],
      ['2026-03-14', '2026-03-20', 31, '2026-04-30'],
      ['2026-02-28', '2026-03-31', 31, '2026-04-30'],
    ];
    for (const [date, today, day, expected] of cases) {
      assert.equal(nextShoppingDate(date, localDate(today, '10:00'), day), expected, `${date} on ${today}`);
    }
  });
});

describe('plans, items and completion', () => {
  let clock;
  beforeEach(async () => {
    clock = await freshStore(db);
    clock.now = NOW;
  });

  test('a plan is a schedule titled Belanja; a clash waits for consent; a plan that is gone cannot be edited', async () => {
    const saved = await saveShoppingPlan(plan({ durationMinutes: 60 }));
    const stored = await db.listItems();
    const schedule = stored.find((entry) => entry.id === saved.reminderId);
    assert.deepEqual(
      { title: schedule.title, subtitle: schedule.subtitle, icon: schedule.icon, shoppingPlanId: schedule.shoppingPlanId, recurrence: schedule.recurrence },
      { title: 'Belanja', subtitle: 'Belanja bulanan', icon: 'cart', shoppingPlanId: saved.id, recurrence: null },
    );
    assert.equal(schedule.eventAt, iso('2026-03-14 09:00'));
    assert.equal(schedule.remindAt, iso('2026-03-14 08:30'));
    assert.equal(saved.seriesId, saved.id);
    assert.equal(saved.repeatDay, 14);

    const clash = await refusal(saveShoppingPlan(plan({ title: 'Pasar', time: '09:30' })));
    assert.equal(clash.code, 'schedule_conflict');
    assert.equal((await db.listItems()).length, 2, 'nothing written');
    await saveShoppingPlan(plan({ title: 'Pasar', time: '09:30', conflictConsent: clash.conflictToken }));

    // Renaming without moving the trip asks nothing and rewrites the schedule in place.
    const renamed = await saveShoppingPlan(plan({ title: 'Belanja besar', durationMinutes: 60 }), saved.id);
    assert.equal(renamed.version, 2);
    const after = await db.listItems();
    assert.equal(after.find((entry) => entry.id === saved.reminderId).subtitle, 'Belanja besar');
    assert.equal(ofKind(after, 'reminder').length, 2);

    await removeShoppingPlan(saved.id);
    const gone = await refusal(saveShoppingPlan(plan(), saved.id));
    assert.equal(gone.userMessage, 'Rencana ini sudah selesai atau dihapus.');
  });

  test('the plan record refuses what is not a plan', async () => {
    const cases = [
      [plan({ title: '   ' }), 'Isi nama rencana.'],
      [plan({ date: '2026-02-30' }), 'Pilih tanggal dan waktu yang valid.'],
      [plan({ time: '24:00' }), 'Pilih tanggal dan waktu yang valid.'],
      [plan({ budget: 1500.5 }), 'Budget harus berupa Rupiah bulat.'],
      [plan({ budget: -1 }), 'Budget harus berupa Rupiah bulat.'],
      [plan({ budget: '50000' }), 'Budget harus berupa Rupiah bulat.'],
    ];
    for (const [values, text] of cases) {
      const error = await refusal(saveShoppingPlan(values));
      assert.equal(error.userMessage, text, JSON.stringify(values));
    }
    assert.deepEqual(await db.listItems(), []);
  });

  test('an item belongs to a live plan, has a name, a quantity and whole prices, and a bought one its actual price', async () => {
    const open = await saveShoppingPlan(plan());
    const rice = await saveShoppingEntry(open.id, item());
    assert.deepEqual([rice.status, rice.checked, rice.shoppingPlanId], ['pending', false, open.id]);
    const cases = [
      [item({ title: ' ' }), 'Isi nama dan jumlah barang yang valid.'],
      [item({ quantity: 0 }), 'Isi nama dan jumlah barang yang valid.'],
      [item({ quantity: Number.NaN }), 'Isi nama dan jumlah barang yang valid.'],
      [item({ estimatedPriceIdr: 10.5 }), 'Harga harus berupa Rupiah bulat nol atau lebih.'],
      [item({ priceIdr: -5 }), 'Harga harus berupa Rupiah bulat nol atau lebih.'],
      [item({ status: 'bought' }), 'Isi harga aktual untuk barang yang sudah dibeli.'],
    ];
    for (const [values, text] of cases) {
      const error = await refusal(saveShoppingEntry(open.id, values));
      assert.equal(error.userMessage, text, JSON.stringify(values));
    }
    const bought = await saveShoppingEntry(open.id, { status: 'bought', actualPriceIdr: 16000 }, rice.id);
    assert.deepEqual([bought.status, bought.checked, bought.version, bought.title], ['bought', true, 2, 'beras']);

    const other = await saveShoppingPlan(plan({ title: 'Lain', date: '2026-03-20' }));
    assert.equal((await refusal(saveShoppingEntry(other.id, {}, rice.id))).userMessage, 'Barang ini sudah dipindahkan ke riwayat.');
    await removeShoppingPlan(open.id);
    assert.equal((await refusal(saveShoppingEntry(open.id, item()))).userMessage, 'Rencana ini sudah selesai atau dihapus.');
  });

  test('completing turns the bought items into one expense and a history entry, and the schedule into a done history schedule', async () => {
    const trip = await saveShoppingPlan(plan());
    // Items are listed in the order they were added.
    for (const values of [
      item({ title: 'telur', category: 'Makanan', status: 'bought', actualPriceIdr: 28000, quantity: 1 }),
      item({ title: 'sabun', quantity: 1.5, status: 'bought', actualPriceIdr: 3333 }),
      item({ title: 'kopi', status: 'unavailable' }),
    ]) {
      clock.now += 1000;
      await saveShoppingEntry(trip.id, values);
    }
    const done = at('2026-03-14 10:15');
    const history = await completeShoppingPlan(trip.id, { now: done });

    const stored = await db.listItems();
    const [expense] = ofKind(stored, 'finance');
    assert.equal(ofKind(stored, 'finance').length, 1);
    assert.deepEqual(
      { type: expense.type, amountIdr: expense.amountIdr, description: expense.description, category: expense.category, account: expense.account, sourceText: expense.sourceText, occurredAt: expense.occurredAt },
      { type: 'expense', amountIdr: 33000, description: 'Belanja bulanan', category: 'Makanan', account: 'Tunai', sourceText: 'Belanja selesai', occurredAt: new Date(done).toISOString() },
    );
    assert.equal(expense.shoppingItemIds.length, 2);
    assert.equal(financeSummary(stored, '2026-03').expense, 33000);

    assert.equal(history.expenseId, expense.id);
    assert.deepEqual(history.items.map((entry) => [entry.title, entry.status]), [['telur', 'bought'], ['sabun', 'bought'], ['kopi', 'unavailable']]);
    assert.deepEqual(history.plan, { title: 'Belanja bulanan', date: '2026-03-14', time: '09:00', durationMinutes: null, recurrence: 'once', budget: 300000, repeatDay: 14 });
    assert.equal(history.nextPlanId, null);
    assert.deepEqual(ofKind(stored, 'shoppingPlan'), []);
    assert.deepEqual(ofKind(stored, 'shopping'), []);
    const [schedule] = ofKind(stored, 'reminder');
    assert.deepEqual(
      [schedule.shoppingPlanId, schedule.shoppingHistoryId, schedule.notified, schedule.completedOccurrences],
      [null, history.id, true, ['2026-03-14']],
    );
    assert.equal((await refusal(completeShoppingPlan(trip.id, { now: done }))).userMessage, 'Rencana ini sudah diselesaikan.');
  });

  test('completion refuses until something is bought with a price, and free shopping records no expense', async () => {
    const trip = await saveShoppingPlan(plan());
    const pending = await saveShoppingEntry(trip.id, item());
    assert.equal((await refusal(completeShoppingPlan(trip.id))).userMessage, 'Centang barang yang sudah dibeli.');
    // An older record checked as bought without any price.
    await db.transactItems((items) => ({ put: [{ ...items.find((entry) => entry.id === pending.id), status: undefined, checked: true, priceIdr: undefined, actualPriceIdr: undefined }] }));
    assert.equal((await refusal(completeShoppingPlan(trip.id))).userMessage, 'Isi harga beras terlebih dahulu.');
    await saveShoppingEntry(trip.id, { status: 'bought', actualPriceIdr: 0 }, pending.id);
    const history = await completeShoppingPlan(trip.id, { now: at('2026-03-14 10:00') });
    assert.deepEqual([history.expenseId, history.amountIdr], [null, 0]);
    assert.deepEqual(ofKind(await db.listItems(), 'finance'), []);
  });

  test('a monthly plan continues with its next trip and the same items to buy; buying a trip again reuses an open plan', async () => {
    const trip = await saveShoppingPlan(plan({ recurrence: 'monthly', date: '2026-01-31', durationMinutes: 45 }));
    await saveShoppingEntry(trip.id, item({ status: 'bought', actualPriceIdr: 16000, notes: 'pulen' }));
    const history = await completeShoppingPlan(trip.id, { now: at('2026-03-10 12:00') });
    const { plans, items, history: entries } = await loadShopping();
    assert.equal(plans.length, 1);
    const [next] = plans;
    assert.deepEqual(
      [next.id, next.date, next.time, next.seriesId, next.repeatDay, next.durationMinutes, next.budget, next.recurrence],
      [history.nextPlanId, '2026-03-31', '09:00', trip.id, 31, 45, 300000, 'monthly'],
    );
    assert.deepEqual(items.map((entry) => [entry.title, entry.status, entry.checked, entry.actualPriceIdr, entry.estimatedPriceIdr, entry.notes]),
      [['beras', 'pending', false, null, 15000, 'pulen']]);
    assert.equal(entries[0].id, history.id);
    const schedules = ofKind(await db.listItems(), 'reminder').filter((entry) => entry.shoppingPlanId === next.id);
    assert.equal(schedules.length, 1);
    assert.equal(schedules[0].eventAt, iso('2026-03-31 09:00'));

    const before = await db.listItems();
    const again = await reactivateShopping(history.id, plan({ date: '2026-04-01' }));
    assert.equal(again.id, next.id, 'the open plan of the series is given back');
    assert.deepEqual(await db.listItems(), before, 'nothing is written');
    assert.equal((await refusal(reactivateShopping('nope', plan()))).userMessage, 'Riwayat tidak ditemukan.');
  });

  test('buying a finished trip again makes a monthly plan with the history items to buy', async () => {
    const trip = await saveShoppingPlan(plan());
    await saveShoppingEntry(trip.id, item({ status: 'bought', actualPriceIdr: 16000 }));
    const history = await completeShoppingPlan(trip.id, { now: at('2026-03-14 10:00') });
    const made = await reactivateShopping(history.id, plan({ title: 'Belanja rutin', date: '2026-04-14' }));
    assert.deepEqual([made.recurrence, made.seriesId, made.date], ['monthly', trip.id, '2026-04-14']);
    const stored = await db.listItems();
    assert.deepEqual(ofKind(stored, 'shopping').map((entry) => [entry.title, entry.status, entry.actualPriceIdr, entry.estimatedPriceIdr]),
      [['beras', 'pending', null, 15000]]);
    assert.equal(stored.find((entry) => entry.id === history.id).nextPlanId, made.id);
    assert.ok(ofKind(stored, 'reminder').some((entry) => entry.shoppingPlanId === made.id));
  });

  test('an item is deleted only from its plan while that plan is open', async () => {
    const trip = await saveShoppingPlan(plan());
    const rice = await saveShoppingEntry(trip.id, item());
    const eggs = await saveShoppingEntry(trip.id, item({ title: 'telur', status: 'bought', actualPriceIdr: 28000 }));
    const other = await saveShoppingPlan(plan({ title: 'Lain', date: '2026-03-20' }));
    assert.equal((await refusal(removeShoppingEntry(other.id, rice.id))).userMessage, 'Barang ini sudah dipindahkan ke riwayat.');
    await removeShoppingEntry(trip.id, rice.id);
    assert.deepEqual(ofKind(await db.listItems(), 'shopping').map((entry) => entry.title), ['telur']);

    // Completed in another window meanwhile: the item lives on in the history, not deleted here.
    await completeShoppingPlan(trip.id, { now: at('2026-03-14 10:00') });
    const before = await db.listItems();
    assert.equal((await refusal(removeShoppingEntry(trip.id, eggs.id))).userMessage, 'Rencana ini sudah selesai atau dihapus.');
    assert.deepEqual(await db.listItems(), before);
  });

  test('a write refused because the account changed meanwhile writes nothing', async () => {
    const trip = await saveShoppingPlan(plan());
    await saveShoppingEntry(trip.id, item({ status: 'bought', actualPriceIdr: 16000 }));
    const before = await db.listItems();
    const pending = completeShoppingPlan(trip.id);
    await db.configureOwner('someone-else', { claimLocal: false });
    const error = await refusal(pending);
    assert.equal(error.message, 'Akun berubah saat menyimpan catatan. Coba lagi.');
    await db.configureOwner(null, { claimLocal: false });
    assert.deepEqual(await db.listItems(), before);
  });
});
