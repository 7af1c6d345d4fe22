import 'fake-indexeddb/auto';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { beforeEach, describe, test } from 'node:test';

import * as db from '../../interface/db.js';
import { findReceiptExpense, receiptFingerprint, saveReceiptExpense } from '../../interface/receipt-store.js';
import {
  completeShoppingPlan, createReceiptCheckout, removeShoppingPlan, saveShoppingEntry, saveShoppingPlan,
} from '../../interface/shopping-store.js';
import { financeSummary } from '../../interface/summary.js';
import { freshStore } from './db-scenarios.mjs';
import { at, iso, pinZone } from './pinned-zone.mjs';

pinZone('Asia/Jakarta');

const NOW = at('2026-03-10 08:00');
const photo = (text = 'struk toko maju') => new File([text], 'struk.jpg', { type: 'image/jpeg' });
const digestOf = (text) => createHash('sha256').update(text).digest('hex');
const refusal = (promise) => promise.then(() => assert.fail('expected a refusal'), (error) => error);
const ofKind = (items, kind) => items.filter((entry) => entry.kind === kind);
const rowsOf = async (planId) => ofKind(await db.listItems(), 'shopping')
  .filter((entry) => entry.shoppingPlanId === planId)
  .sort((a, b) => a.createdAt.localeCompare(b.createdAt))
  .map((entry) => [entry.title, entry.actualPriceIdr, entry.notes]);
const attachment = (file) => db.createItem({ type: 'attachment', name: file.name, blob: file });
const receipt = (fields = {}) => ({ merchant: 'Toko Maju', amountIdr: 50000, date: '2026-03-09', category: 'Belanja', text: 'TOKO MAJU\nTOTAL 50.000', ...fields });
const monthExpense = async () => financeSummary(await db.listItems(), '2026-03').expense;

let clock;
beforeEach(async () => {
  clock = await freshStore(db);
  clock.now = NOW;
});

test('the fingerprint is the lower-case hexadecimal SHA-256 of the file bytes', async () => {
  assert.equal(await receiptFingerprint(photo('abc')), digestOf('abc'));
  assert.match(await receiptFingerprint(new Blob([])), /^[0-9a-f]{64}$/);
});

describe('checkout into a new plan', () => {
  const checkout = async (values) => {
    const made = await createReceiptCheckout({ amountIdr: 50000, date: '2026-03-09', ...values }, { now: NOW });
    return { plan: made, rows: await rowsOf(made.id) };
  };

  test('the title is the store, else the title, else a fallback, cut to 120 characters', async () => {
    const long = `${'Toko '.repeat(30)}ujung`;
    const cases = [
      [{ merchant: ' Toko Maju ', title: 'Struk' }, 'Toko Maju'],
      [{ title: 'Belanja pasar' }, 'Belanja pasar'],
      [{}, 'Belanja dari struk'],
      [{ merchant: long }, long.slice(0, 120).trim()],
    ];
    for (const [values, title] of cases) {
      const { plan } = await checkout(values);
      assert.equal(plan.title, title);
    }
    assert.equal((await refusal(checkout({ merchant: '   ' }))).userMessage, 'Nama toko atau judul struk belum terisi.');
    for (const amountIdr of [0, -1, 10.5, '50000', undefined]) {
      assert.equal((await refusal(checkout({ amountIdr }))).userMessage, 'Periksa total struk, harus lebih dari nol.', String(amountIdr));
    }
  });

  test('a new plan is a one-time plan without a schedule, budgeted at the total, dated by the receipt or today', async () => {
    const { plan } = await checkout({ merchant: 'Toko Maju', date: 'kemarin', text: 'x'.repeat(12_000) });
    assert.deepEqual(
      [plan.date, plan.time, plan.budget, plan.recurrence, plan.category, plan.reminderId, plan.sourceText.length],
      ['2026-03-10', '08:00', 50000, 'once', 'Lainnya', null, 10_000],
    );
    assert.deepEqual(ofKind(await db.listItems(), 'reminder'), []);
  });

  test('rows add up to the total: lines above it are zeroed, a shortfall gets an adjustment row', async () => {
    const cases = [
      ['lines that match the total', [{ title: 'Beras', amountIdr: 30000 }, { name: 'Telur', totalIdr: 20000, quantity: 2, unit: 'pack' }],
        [['Beras', 30000, ''], ['Telur', 20000, '2 pack pada struk']]],
      ['lines short of the total', [{ title: 'Beras', priceIdr: 30000, notes: 'pulen' }, { title: 'Bonus', amountIdr: 'gratis' }],
        [['Beras', 30000, 'pulen'], ['Bonus', 0, ''], ['Penyesuaian total struk', 20000, 'Selisih antara rincian terbaca dan total struk.']]],
      ['lines above the total', [{ title: 'Beras', amountIdr: 40000 }, { title: 'Minyak', amountIdr: 30000 }],
        [['Beras', 0, ''], ['Minyak', 0, ''], ['Total struk', 50000, 'Total pembayaran pada struk.']]],
      ['no line with a name', [{ amountIdr: 50000 }, { title: '  ' }],
        [['Toko Maju', 50000, 'TOKO MAJU']]],
    ];
    for (const [name, items, rows] of cases) {
      const made = await checkout({ merchant: 'Toko Maju', text: 'TOKO MAJU', items });
      assert.deepEqual(made.rows, rows, name);
    }
    const [row] = ofKind(await db.listItems(), 'shopping');
    assert.deepEqual([row.quantity, row.status, row.checked], [1, 'bought', true]);
  });
});

describe('checkout into a chosen plan', () => {
  test('rows take over unbought items of the same title; the same receipt again changes nothing; another plan refuses it', async () => {
    const plan = await saveShoppingPlan({ title: 'Mingguan', date: '2026-03-14', time: '09:00', budget: 100000 });
    await saveShoppingEntry(plan.id, { title: 'beras ', quantity: 2, unit: 'kg', estimatedPriceIdr: 15000, actualPriceIdr: null });
    clock.now += 1000;
    await saveShoppingEntry(plan.id, { title: 'Sabun', quantity: 1, status: 'bought', actualPriceIdr: 8000 });
    const file = photo();
    const fingerprint = await receiptFingerprint(file);
    const values = { ...receipt(), items: [{ title: 'Beras', amountIdr: 32000 }, { title: 'sabun', amountIdr: 18000 }], planId: plan.id, fingerprint, attachment: attachment(file) };
    clock.now += 1000;
    const checked = await createReceiptCheckout(values, { now: NOW });
    assert.deepEqual(checked.receiptFingerprints, [fingerprint]);
    assert.deepEqual(checked.attachments, [{ id: values.attachment.id, name: 'struk.jpg', size: file.size }]);
    assert.deepEqual(await rowsOf(plan.id), [['Beras', 32000, ''], ['Sabun', 8000, undefined], ['sabun', 18000, '']],
      'the unbought rice took the row; the bought soap stayed and the row was added');

    const before = await db.listItems();
    const again = await createReceiptCheckout({ ...values, attachment: attachment(file) }, { now: NOW });
    assert.equal(again.id, plan.id);
    assert.deepEqual(await db.listItems(), before, 'the same plan is given back unchanged');

    const other = await saveShoppingPlan({ title: 'Lain', date: '2026-03-20', time: '09:00' });
    const refused = await refusal(createReceiptCheckout({ ...values, planId: other.id }, { now: NOW }));
    assert.equal(refused.userMessage, 'Struk ini sudah ada pada rencana lain.');
    assert.equal((await refusal(createReceiptCheckout({ ...values, planId: undefined }, { now: NOW }))).userMessage,
      'Struk ini sudah ada pada rencana lain.');
    assert.equal((await refusal(createReceiptCheckout({ ...values, planId: 'gone' }, { now: NOW }))).userMessage,
      'Pilih rencana belanja yang masih aktif.');

    await completeShoppingPlan(plan.id, { now: at('2026-03-14 10:00') });
    assert.equal((await refusal(createReceiptCheckout({ ...values, planId: other.id }, { now: NOW }))).userMessage,
      'Struk ini sudah tersimpan pada belanja bulanan.', 'a completed receipt is not counted by a second plan');
  });
});

describe('receipt expense', () => {
  test('one expense per receipt: a second save is marked receiptAlreadySaved, an edit rewrites it and keeps its file', async () => {
    const file = photo();
    const saved = await saveReceiptExpense(file, receipt());
    assert.deepEqual(
      [saved.type, saved.amountIdr, saved.description, saved.merchant, saved.category, saved.receiptDate, saved.occurredAt, saved.receiptAutomatic],
      ['expense', 50000, 'Toko Maju', 'Toko Maju', 'Belanja', '2026-03-09', iso('2026-03-09 12:00'), true],
    );
    assert.equal(saved.receiptFingerprint, await receiptFingerprint(file));
    const [stored] = ofKind(await db.listItems(), 'attachment');
    assert.deepEqual(saved.attachments, [{ id: stored.id, name: 'struk.jpg', size: file.size }]);
    assert.equal(await stored.blob.text(), 'struk toko maju');

    const twice = await saveReceiptExpense(photo(), receipt({ amountIdr: 99000 }));
    assert.equal(twice.receiptAlreadySaved, true);
    assert.equal(twice.id, saved.id);
    assert.equal(twice.amountIdr, 50000);

    const edited = await saveReceiptExpense(photo(), receipt({ merchant: 'Toko Maju Jaya', amountIdr: 55000, category: '' }), { edit: true });
    assert.deepEqual([edited.id, edited.amountIdr, edited.description, edited.category, edited.version], [saved.id, 55000, 'Toko Maju Jaya', 'Belanja', 2]);
    assert.deepEqual(edited.attachments, saved.attachments);
    const items = await db.listItems();
    assert.equal(ofKind(items, 'finance').length, 1);
    assert.equal(ofKind(items, 'attachment').length, 1);
    assert.equal((await findReceiptExpense(photo())).id, saved.id);
    assert.equal(await findReceiptExpense(photo('lain')), null);
  });

  test('an incomplete receipt, a receipt in a plan and an account switch are refused with their texts', async () => {
    for (const fields of [{ merchant: ' ', title: '' }, { amountIdr: 0 }, { amountIdr: 1.5 }, { date: '' }, { date: '2026-02-30' }]) {
      assert.equal((await refusal(saveReceiptExpense(photo(), receipt(fields)))).message, 'Periksa toko, total, dan tanggal struk.');
    }
    const file = photo();
    await createReceiptCheckout({ ...receipt(), fingerprint: await receiptFingerprint(file) }, { now: NOW });
    assert.equal((await refusal(saveReceiptExpense(file, receipt()))).message, 'Struk ini sudah tersimpan pada belanja bulanan.');

    const before = await db.listItems();
    const pending = saveReceiptExpense(photo('baru'), receipt());
    await db.configureOwner('user-b', { claimLocal: false });
    assert.equal((await refusal(pending)).message, 'Akun berubah. Pilih ulang struk pada akun yang benar.');
    const finding = findReceiptExpense(photo('baru'));
    await db.configureOwner(null, { claimLocal: false });
    assert.equal((await refusal(finding)).message, 'Akun berubah. Pilih ulang foto pada akun yang benar.');
    assert.deepEqual(await db.listItems(), before);
  });
});

describe('a receipt saved as an expense and then checked out into a plan is counted once', () => {
  async function checkedOut() {
    const file = photo();
    const expense = await saveReceiptExpense(file, receipt());
    const plan = await saveShoppingPlan({ title: 'Mingguan', date: '2026-03-14', time: '09:00' });
    clock.now += 1000;
    const bread = await saveShoppingEntry(plan.id, { title: 'roti', quantity: 1, status: 'bought', actualPriceIdr: 12000 });
    const fingerprint = await receiptFingerprint(file);
    clock.now += 1000;
    await createReceiptCheckout({ ...receipt(), items: [{ title: 'Beras', amountIdr: 50000 }], planId: plan.id, fingerprint, attachment: attachment(file) }, { now: NOW });
    return { expense, plan, bread, fingerprint };
  }

  test('between checkout and completion the receipt expense still counts, holding the only copy of the file', async () => {
    const { expense, plan } = await checkedOut();
    const items = await db.listItems();
    assert.equal(await monthExpense(), 50000);
    assert.deepEqual(items.find((entry) => entry.id === plan.id).attachments, expense.attachments);
    assert.equal(ofKind(items, 'attachment').length, 1, 'the plan refers to the file the expense holds');
  });

  test('completing the plan records the trip once, with the receipt file and fingerprint on its expense', async () => {
    const { expense, plan, fingerprint } = await checkedOut();
    const history = await completeShoppingPlan(plan.id, { now: at('2026-03-14 10:00') });
    const items = await db.listItems();
    const expenses = ofKind(items, 'finance');
    assert.deepEqual(expenses.map((entry) => entry.id), [history.expenseId]);
    assert.equal(await monthExpense(), 62000, 'the bread and the receipt, the receipt once');
    assert.deepEqual(expenses[0].attachments, expense.attachments);
    assert.deepEqual(expenses[0].receiptFingerprints, [fingerprint]);
    assert.equal((await findReceiptExpense(photo())).id, history.expenseId);
    assert.deepEqual(history.receiptFingerprints, [fingerprint]);
  });

  test('removing the plan leaves the receipt expense with its file', async () => {
    const { expense, plan } = await checkedOut();
    await removeShoppingPlan(plan.id);
    const items = await db.listItems();
    assert.deepEqual(ofKind(items, 'finance').map((entry) => entry.id), [expense.id]);
    assert.equal(await monthExpense(), 50000);
    assert.equal(ofKind(items, 'attachment').length, 1);
    assert.deepEqual(ofKind(items, 'shoppingPlan'), []);
  });
});
