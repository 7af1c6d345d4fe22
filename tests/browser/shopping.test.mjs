// The shopping tab in Chromium: a plan made in the tab is a schedule of the day; its
// schedule opens it; items get their prices as they are bought; the plan is completed into
// one expense and a history entry, which its schedule then opens. Typed markup stays text.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { at, failListReads, saveForm, storedItems, toast, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();

// Motion off keeps Playwright from waiting on entry animations.
const QUIET = { 'pilvo-ui-motion': 'off' };
// Wednesday 18 March 2026, 08:00 WIB.
const NOW = at('2026-03-18 08:00');

async function submitForm(page, fields) {
  for (const [selector, value] of Object.entries(fields)) await page.fill(selector, value);
  await page.click('#dialogSave');
  await page.waitForSelector('#appDialog', { state: 'hidden' });
}

const planView = (page) => page.evaluate(() => ({
  title: document.querySelector('.shopping-plan-title')?.textContent,
  rows: [...document.querySelectorAll('.shopping-item')].map((row) => [
    row.querySelector('.shopping-item-title').textContent,
    row.querySelector('.shopping-item-meta').textContent,
    row.querySelector('.shopping-price').textContent,
    row.querySelector('.check-box').getAttribute('aria-checked'),
  ]),
  summary: [...document.querySelectorAll('.shopping-budget div')].map((line) => line.textContent),
  notes: [...document.querySelectorAll('.shopping-budget-note')].map((note) => note.textContent),
  paid: document.querySelector('.shopping-plan-footer')?.textContent,
  completeEnabled: !document.querySelector('[data-complete-plan]')?.disabled,
}));

test('a plan is made, opened from its schedule, bought item by item and completed into one expense', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  try {
    await page.click('#tab-shopping');
    assert.equal(await page.textContent('#shoppingBody .empty-state strong'), 'Belum ada rencana belanja.');

    await page.click('#addShoppingPlan');
    assert.equal(await page.textContent('#dialogTitle'), 'Rencana belanja baru');
    await page.fill('#field-shoppingPlanName', '   ');
    await page.click('#dialogSave');
    assert.equal(await page.textContent('#dialogError'), 'Isi nama rencana belanja terlebih dahulu.');
    await submitForm(page, { '#field-shoppingPlanName': '<b>Mingguan</b>', '#field-time': '10:00', '#field-budget': '60000' });
    assert.equal(await toast(page), 'Rencana tersimpan di Jadwal.');
    assert.equal((await planView(page)).title, '<b>Mingguan</b>');

    // The trip is a schedule of today; its check box opens the plan instead of ticking it.
    await page.click('#tab-schedule');
    const checkBox = page.locator('#reminderList [aria-label="Buka belanja Belanja"]');
    assert.equal(await page.textContent('#reminderList .agenda-subtitle'), '<b>Mingguan</b>');
    await page.click('#tab-finance');
    await page.click('#tab-schedule');
    await checkBox.click();
    await page.waitForFunction(() => document.documentElement.dataset.activeTab === 'shopping');
    assert.equal((await planView(page)).title, '<b>Mingguan</b>');

    for (const [name, quantity, estimate] of [['beras', '2', '15000'], ['telur', '1', '28000']]) {
      await page.click('[data-add-item]');
      await submitForm(page, { '#field-title': name, '#field-quantity': quantity, '#field-estimate': estimate });
      assert.equal(await toast(page), 'Barang tersimpan.');
      // Items are listed in the order they were added, a moment apart.
      await page.clock.runFor(1000);
    }
    let view = await planView(page);
    assert.deepEqual(view.rows, [
      ['beras', '2 Pcs · Est. Rp\u00a015.000', 'Isi harga', 'false'],
      ['telur', '1 Pcs · Est. Rp\u00a028.000', 'Isi harga', 'false'],
    ]);
    assert.deepEqual(view.notes, ['Sisa budget Rp\u00a060.000']);
    assert.equal(view.completeEnabled, false);

    // Ticking asks for the price paid per unit.
    await page.click('[aria-label="Tandai beras sudah dibeli"]');
    assert.equal(await page.textContent('#dialogTitle'), 'Harga aktual');
    assert.equal(await page.textContent('#dialogDescription'), 'beras · 2 Pcs');
    await submitForm(page, { '#field-price': '16000' });
    assert.equal(await toast(page), 'Harga aktual tersimpan.');
    await page.click('[aria-label="Harga aktual telur"]');
    await submitForm(page, { '#field-price': '30000' });
    view = await planView(page);
    assert.deepEqual(view.rows.map((row) => [row[0], row[2], row[3]]), [['beras', 'Rp\u00a032.000', 'true'], ['telur', 'Rp\u00a030.000', 'true']]);
    assert.deepEqual(view.summary, ['Budget belanjaRp\u00a060.000', 'Estimasi belanjaRp\u00a058.000', 'Harga aktualRp\u00a062.000']);
    assert.deepEqual(view.notes, ['Melebihi budget Rp\u00a02.000']);
    assert.equal(view.paid, 'Total dibayar · 2 barangRp\u00a062.000Belanja selesai');

    // Unticking puts an item back on the list; ticking it again asks for its price again.
    await page.click('[aria-label="Tandai telur sudah dibeli"]');
    await page.waitForFunction(() => document.querySelectorAll('.shopping-item .check-box[aria-checked="true"]').length === 1);
    await page.click('[aria-label="Tandai telur sudah dibeli"]');
    await submitForm(page, { '#field-price': '30000' });

    await page.click('[data-complete-plan]');
    await page.waitForFunction(() => document.querySelector('#shoppingView-history')?.getAttribute('aria-selected') === 'true');
    assert.equal(await toast(page), 'Belanja selesai · Rp\u00a062.000 masuk ke Keuangan.');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'shoppingView-history');
    assert.deepEqual(await page.$$eval('.shopping-history-row', (rows) => rows.map((row) => row.textContent)),
      ['<b>Mingguan</b>18 Maret 2026 · 2 dibeliRp\u00a062.000']);

    const items = await storedItems(page);
    const expenses = items.filter((item) => item.kind === 'finance');
    const [history] = items.filter((item) => item.kind === 'shoppingHistory');
    assert.deepEqual(expenses.map((item) => [item.type, item.amountIdr, item.description, item.account, item.sourceText]),
      [['expense', 62000, '<b>Mingguan</b>', 'Tunai', 'Belanja selesai']]);
    assert.equal(history.expenseId, expenses[0].id);
    assert.deepEqual(items.filter((item) => item.kind === 'shoppingPlan' || item.kind === 'shopping'), []);

    await page.click('#tab-finance');
    assert.equal(await page.textContent('#monthExpense'), 'Rp\u00a062.000');

    // The finished trip's schedule now opens its history.
    await page.click('#tab-schedule');
    await page.click('#reminderList .agenda-done summary');
    await page.click('#reminderList [aria-label="Tandai selesai Belanja"]');
    await page.waitForSelector('#detailDialog[open]');
    assert.equal(await page.textContent('#detailTitle'), '<b>Mingguan</b>');
    assert.equal(await page.textContent('#detailSubtitle'), 'Rabu, 18 Maret 2026');
    assert.deepEqual(await page.$$eval('#detailBody .category-transaction', (rows) => rows.map((row) => row.textContent)),
      ['beras2 Pcs · Sudah dibeliRp\u00a032.000', 'telur1 Pcs · Sudah dibeliRp\u00a030.000']);
    assert.deepEqual(await page.$$eval('#detailActions button', (buttons) => buttons.map((button) => button.textContent)), ['Jadikan bulanan']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a store start that failed is tried again by the next write, which waits for it', async () => {
  const older = [{ id: 'plan-lama', title: 'Belanja lama', date: '2026-03-20', time: '09:00', recurrence: 'once', budget: 0 }];
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: { ...QUIET, 'pilvo-shopping-plans': JSON.stringify(older) } });
  try {
    // The start converts the older lists in a write that reads the whole store: that read fails once.
    await page.evaluate(() => {
      const readAll = IDBObjectStore.prototype.getAll;
      IDBObjectStore.prototype.getAll = function failOnce() {
        IDBObjectStore.prototype.getAll = readAll;
        throw new DOMException('Pembacaan gagal', 'UnknownError');
      };
    });
    await page.click('#tab-shopping');
    await page.waitForFunction(() => document.getElementById('shoppingStatus').textContent === 'Belanja belum berhasil dimuat.');

    await page.click('#addShoppingPlan');
    await submitForm(page, { '#field-shoppingPlanName': 'Mingguan', '#field-time': '10:00' });
    assert.equal(await toast(page), 'Rencana tersimpan di Jadwal.');
    const plans = (await storedItems(page)).filter((item) => item.kind === 'shoppingPlan').map((item) => item.title).sort();
    assert.deepEqual(plans, ['Belanja lama', 'Mingguan']);
    assert.equal(await page.isVisible('#shoppingStatus'), false);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a plan stored before the list fails to re-read closes its form, so a second Simpan cannot store it twice', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  try {
    await page.click('#tab-shopping');
    await page.click('#addShoppingPlan');
    await page.fill('#field-shoppingPlanName', 'Mingguan');
    const restoreReads = await failListReads(page);
    assert.deepEqual(await saveForm(page), { open: false, error: null, toast: 'Rencana tersimpan di Jadwal.' });
    await restoreReads();
    assert.deepEqual((await storedItems(page)).filter((item) => item.kind === 'shoppingPlan').map((item) => item.title), ['Mingguan']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
