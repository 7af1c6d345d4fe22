// The finance tab in Chromium: a transaction saved through the command line shows up with
// its totals and charts, month navigation on the chosen zone, the history filter, editing
// and deleting, the charts' text alternatives, and typed markup shown as text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { REPOSITORY } from '../helpers/browser.mjs';
import { at, failListReads, lastReply, saveForm, seed, send, storedItems, toast, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();

// Motion off keeps Playwright from waiting on entry animations.
const QUIET = { 'pilvo-ui-motion': 'off' };
// Wednesday 18 March 2026, 09:00 WIB.
const NOW = at('2026-03-18 09:00');
const iso = (text, offset) => new Date(at(text, offset)).toISOString();

const spend = (description, amountIdr, when, extra = {}) => ({
  type: 'expense', amountIdr, description, occurredAt: iso(when), category: 'Belanja', account: 'Tunai', accountId: '', sourceText: description, ...extra,
});
const earn = (description, amountIdr, when, extra = {}) => spend(description, amountIdr, when, { type: 'income', category: 'Gaji', ...extra });

const openFinance = (options = {}) => pilvo.open({ now: NOW, storage: QUIET, ...options });

// What the tab shows, read the way a person (or a screen reader) meets it.
const financeView = (page) => page.evaluate(() => {
  const text = (id) => document.getElementById(id)?.textContent ?? null;
  return {
    month: document.querySelector('#panel-finance .month-current')?.textContent,
    monthInput: document.getElementById('financeMonth').value,
    income: text('monthIncome'),
    expense: text('monthExpense'),
    balance: text('monthBalance'),
    captions: [text('incomeCaption'), text('expenseCaption')],
    count: text('financeCount'),
    accounts: [text('totalAccountsBalance'), text('totalAccountsCaption')],
    chartTitle: text('cashChartTitle'),
    period: text('cashChartPeriod'),
    reportsHidden: document.getElementById('financeReports').hidden,
    rows: [...document.querySelectorAll('#financeList .transaction-row')].map((row) => [
      row.querySelector('.transaction-title').textContent,
      row.querySelector('.transaction-meta').textContent,
      row.querySelector('.transaction-amount').textContent,
    ]),
    empty: document.querySelector('#financeList .empty-state')?.textContent ?? null,
  };
});

// The cash-flow chart's table for screen readers: caption and rows of cells.
const cashTable = (page) => page.$eval('#cashChart', (chart) => {
  const table = chart.querySelector('table');
  if (!table) return { quiet: chart.textContent };
  return {
    caption: table.caption.textContent,
    rows: [...table.rows].map((row) => [...row.cells].map((cell) => cell.textContent)),
    axis: [...chart.querySelectorAll('.cash-axis span')].map((span) => span.textContent.replace(/\s/g, ' ')),
    weeks: [...chart.querySelectorAll('.cash-week')].map((week) => week.getAttribute('aria-label')),
  };
});

const pressed = (page, group) => page.$$eval(`#${group} [aria-pressed="true"]`, (buttons) => buttons.map((button) => button.textContent));

test('a transaction saved through the command line shows up at once, revealed, with its totals and charts', async () => {
  const { context, page, errors } = await openFinance();
  try {
    await send(page, 'beli kopi 25 ribu');
    await lastReply(page, /^Aku siapkan pengeluaran/);
    await page.click('#saveDraft');
    await lastReply(page, /^Sudah kusimpan/);
    await page.waitForSelector('#financeList .transaction-revealed');

    assert.equal(await page.evaluate(() => document.documentElement.dataset.activeTab), 'finance');
    const [saved] = await storedItems(page);
    assert.deepEqual(await financeView(page), {
      month: 'Maret 2026',
      monthInput: '2026-03',
      income: 'Rp\u00a00',
      expense: 'Rp\u00a025.000',
      balance: '-Rp\u00a025.000',
      captions: ['0 transaksi masuk', '1 transaksi keluar'],
      count: '1',
      accounts: ['Rp\u00a00', 'Tambahkan rekening'],
      chartTitle: 'Arus kas',
      period: 'Maret 2026 · pemasukan dan pengeluaran per pekan',
      reportsHidden: false,
      rows: [['beli kopi', 'Belanja · 18 Mar · Tunai', '\u2212Rp\u00a025.000']],
      empty: null,
    });
    // The revealed row is brought into view and focused on the next frame.
    await page.clock.runFor(20);
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.transactionId), saved.id);

    assert.deepEqual(await cashTable(page), {
      caption: 'Pemasukan dan pengeluaran per pekan',
      rows: [
        ['Tanggal', 'Pemasukan', 'Pengeluaran'],
        ['1–7', 'Rp\u00a00', 'Rp\u00a00'],
        ['8–14', 'Rp\u00a00', 'Rp\u00a00'],
        ['15–18', 'Rp\u00a00', 'Rp\u00a025.000'],
      ],
      axis: ['Rp 50 rb', 'Rp 25 rb', 'Rp 0'],
      weeks: [
        'Tanggal 1–7. Pemasukan Rp\u00a00. Pengeluaran Rp\u00a00.',
        'Tanggal 8–14. Pemasukan Rp\u00a00. Pengeluaran Rp\u00a00.',
        'Tanggal 15–18. Pemasukan Rp\u00a00. Pengeluaran Rp\u00a025.000.',
      ],
    });
    assert.deepEqual(await page.$$eval('#categoryChart progress', (bars) => bars.map((bar) => [bar.value, bar.getAttribute('aria-label')])),
      [[100, 'Belanja · 100% dari total pengeluaran']]);

    // The assistant now answers with the month's money: locally, and through the local server.
    await send(page, 'berapa pengeluaran bulan ini?');
    assert.equal(await lastReply(page, /^Pengeluaran bulan ini/), 'Pengeluaran bulan ini Rp\u00a025.000.');
    await send(page, 'bagaimana keuangan bulan ini?');
    assert.match(await lastReply(page, /^Bulan ini/), /^Bulan ini pemasukan Rp.0, pengeluaran Rp.25\.000, dan selisih -?Rp.-?25\.000\./);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('months follow the chosen zone: steps, the month dialog, an empty month and an emptied input', async () => {
  // The device runs in New York; Pilvo's zone is WIB.
  const { context, page, errors } = await openFinance({ timezoneId: 'America/New_York', storage: { ...QUIET, 'pilvo-time-zone': 'Asia/Jakarta' } });
  try {
    await seed(page, [
      spend('Larut malam', 40_000, '2026-01-31 23:30'),
      spend('Awal Februari', 10_000, '2026-02-01 00:15'),
      earn('Gaji', 5_000_000, '2026-03-01 08:00'),
    ]);
    await page.click('#tab-finance');
    assert.equal((await financeView(page)).month, 'Maret 2026');
    assert.equal(await page.getAttribute('#panel-finance .month-current', 'aria-label'), 'Pilih bulan, sekarang Maret 2026');

    await page.click('#panel-finance [aria-label="Bulan sebelumnya"]');
    let view = await financeView(page);
    assert.deepEqual([view.month, view.monthInput, view.rows.map(([title]) => title), view.expense], ['Februari 2026', '2026-02', ['Awal Februari'], 'Rp\u00a010.000']);

    // The dialog: previous year, back again, January; focus returns to the month button.
    await page.click('#panel-finance .month-current');
    assert.deepEqual(await page.$$eval('.month-dialog [aria-pressed="true"]', (buttons) => buttons.map((button) => button.textContent)), ['Februari']);
    await page.click('.month-dialog [aria-label="Tahun sebelumnya"]');
    assert.equal(await page.textContent('.month-dialog .month-year'), '2025');
    assert.equal(await page.$$eval('.month-dialog [aria-pressed="true"]', (buttons) => buttons.length), 0);
    await page.click('.month-dialog [aria-label="Tahun berikutnya"]');
    await page.click('.month-dialog .month-choice:text-is("Januari")');
    assert.equal(await page.$$eval('.month-dialog', (dialogs) => dialogs.length), 0, 'the dialog leaves the page when it closes');
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'month-current');
    view = await financeView(page);
    assert.deepEqual([view.month, view.rows.map(([title, meta]) => `${title}: ${meta}`)], ['Januari 2026', ['Larut malam: Belanja · 31 Jan · Tunai']]);
    assert.deepEqual((await cashTable(page)).rows.at(-1), ['29–31', 'Rp\u00a00', 'Rp\u00a040.000']);

    // A later month has no weeks and no transactions; the breakdown is hidden.
    for (let step = 0; step < 3; step += 1) await page.click('#panel-finance [aria-label="Bulan berikutnya"]');
    view = await financeView(page);
    assert.deepEqual([view.month, view.reportsHidden, view.empty, view.count], ['April 2026', true,
      'Belum ada transaksi di siniCatat pemasukan atau pengeluaran untuk bulan yang dipilih.', '0']);
    assert.deepEqual(await cashTable(page), { quiet: 'Belum ada transaksi pada bulan ini.' });

    // A month input emptied by hand falls back to this month.
    await page.evaluate(() => {
      const input = document.getElementById('financeMonth');
      input.value = '';
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    view = await financeView(page);
    assert.deepEqual([view.month, view.monthInput, view.income], ['Maret 2026', '2026-03', 'Rp\u00a05.000.000']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the filter, the chart views and a category\'s transactions', async () => {
  const { context, page, errors } = await openFinance();
  try {
    await seed(page, [
      earn('Gaji Maret', 8_500_000, '2026-03-01 08:00'),
      spend('Belanja mingguan', 350_000, '2026-03-04 10:00', { merchant: 'Superindo' }),
      spend('Listrik', 450_000, '2026-03-09 10:00', { category: 'Tagihan', merchant: 'PLN' }),
      spend('Belanja bulanan', 350_000, '2026-03-17 10:00', { merchant: 'indomaret' }),
      spend('indomaret', 110_000, '2026-03-16 10:00', { merchant: 'Indomaret', category: '' }),
    ]);
    await page.click('#tab-finance');
    const titles = async () => (await financeView(page)).rows.map(([title]) => title);
    assert.deepEqual(await titles(), ['Belanja bulanan', 'indomaret', 'Listrik', 'Belanja mingguan', 'Gaji Maret']);
    // A store that repeats the description is not shown twice; no category reads Lainnya.
    assert.equal((await financeView(page)).rows[1][1], 'Lainnya · 16 Mar · Tunai');

    await page.click('#financeFilters [data-filter="income"]');
    assert.deepEqual([await titles(), await pressed(page, 'financeFilters')], [['Gaji Maret'], ['Masuk']]);
    await page.click('#financeFilters [data-filter="expense"]');
    assert.deepEqual(await titles(), ['Belanja bulanan', 'indomaret', 'Listrik', 'Belanja mingguan']);
    await page.click('#financeFilters [data-filter="all"]');
    assert.equal((await titles()).length, 5);

    // Breakdown: shares with one decimal and a decimal comma, bars with the unrounded share.
    assert.deepEqual(await page.$$eval('#categoryChart .breakdown-row', (rows) => rows.map((row) => [
      row.querySelector('.breakdown-name').textContent, row.querySelector('.breakdown-share').textContent,
      row.querySelector('button').getAttribute('aria-label'), Number(row.querySelector('progress').value).toFixed(4),
    ])), [
      ['Belanja', '55,6%', 'Lihat transaksi Belanja', '55.5556'],
      ['Tagihan', '35,7%', 'Lihat transaksi Tagihan', '35.7143'],
      ['Lainnya', '8,7%', 'Lihat transaksi Lainnya', '8.7302'],
    ]);
    await page.click('#financeCategoryFilters [data-category-type="income"]');
    assert.equal(await page.textContent('#categoryChart .breakdown-total'), 'Total pemasukanRp\u00a08.500.000');

    // The category's transactions, largest first, newest first on a tie.
    await page.click('#categoryChart [data-finance-category="Gaji"]');
    assert.equal(await page.textContent('#detailSubtitle'), 'Pemasukan · Maret 2026 · 1 transaksi');
    await page.keyboard.press('Escape');
    await page.click('#financeCategoryFilters [data-category-type="expense"]');
    await page.click('#categoryChart [data-finance-category="Belanja"]');
    assert.deepEqual(await page.evaluate(() => ({
      title: document.getElementById('detailTitle').textContent,
      subtitle: document.getElementById('detailSubtitle').textContent,
      rows: [...document.querySelectorAll('#detailBody .category-transaction')].map((row) => row.textContent),
    })), {
      title: 'Belanja',
      subtitle: 'Pengeluaran · Maret 2026 · 2 transaksi',
      rows: ['Belanja bulanan17 Mar 2026 · indomaret · TunaiRp\u00a0350.000', 'Belanja mingguan4 Mar 2026 · Superindo · TunaiRp\u00a0350.000'],
    });
    await page.keyboard.press('Escape');

    // The composition view: both rings with their text alternatives and lists.
    await page.click('#financeChartViews [data-chart-view="composition"]');
    assert.deepEqual(await page.evaluate(() => ({
      title: document.getElementById('cashChartTitle').textContent,
      period: document.getElementById('cashChartPeriod').textContent,
      rings: [...document.querySelectorAll('#cashChart .ratio-ring')].map((ring) => [ring.getAttribute('role'), ring.getAttribute('aria-label')]),
      items: [...document.querySelectorAll('#cashChart .ratio-item')].map((item) => item.getAttribute('aria-label')),
      shares: [...document.querySelectorAll('#cashChart .ratio-share')].map((share) => share.textContent),
    })), {
      title: 'Komposisi keuangan',
      period: 'Maret 2026 · berdasarkan kategori',
      rings: [['img', 'Rasio pengeluaran menurut kategori. Total Rp\u00a01.260.000'], ['img', 'Rasio pemasukan menurut kategori. Total Rp\u00a08.500.000']],
      items: ['Lihat transaksi Belanja, Rp\u00a0700.000', 'Lihat transaksi Tagihan, Rp\u00a0450.000', 'Lihat transaksi Lainnya, Rp\u00a0110.000', 'Lihat transaksi Gaji, Rp\u00a08.500.000'],
      shares: ['56%', '36%', '9%', '100%'],
    });
    await page.click('#cashChart [data-finance-category="Tagihan"]');
    assert.equal(await page.textContent('#detailTitle'), 'Tagihan');
    await page.keyboard.press('Escape');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('editing keeps the stored time, the lists follow the type, and deleting asks first', async () => {
  const { context, page, errors } = await openFinance();
  try {
    await seed(page, [
      spend('Makan siang', 35_000, '2026-03-10 12:47', { category: 'Makanan & minuman', merchant: 'Warteg' }),
      spend('Parkir', 5_000, '2026-03-11 08:00', { category: 'Transportasi' }),
    ]);
    await page.click('#tab-finance');
    await page.click('[aria-label="Ubah Makan siang"]');
    const form = () => page.evaluate(() => ({
      values: Object.fromEntries(new FormData(document.getElementById('dialogForm'))),
      title: document.getElementById('dialogTitle').textContent,
      storeLabel: document.querySelector('#field-merchant').closest('label').querySelector('.field-label').textContent,
      categories: [...document.querySelectorAll('#field-category option')].map((option) => option.value),
      marks: ['merchant', 'category'].map((name) => {
        const select = document.getElementById(`field-${name}`);
        return `${select.dataset.financeChoice}/${select.dataset.financeTransactionType}`;
      }),
    }));
    assert.deepEqual(await form(), {
      values: { type: 'expense', amount: '35000', description: 'Makan siang', merchant: 'Warteg', category: 'Makanan & minuman', accountId: '', date: '2026-03-10' },
      title: 'Ubah transaksi',
      storeLabel: 'Toko',
      categories: ['Belanja', 'Makanan & minuman', 'Transportasi', 'Tagihan', 'Lainnya'],
      marks: ['merchant/expense', 'category/expense'],
    });

    // Switching to income reloads both lists; the store's label follows the category.
    await page.selectOption('#field-type', 'income');
    let shown = await form();
    assert.deepEqual([shown.values.category, shown.values.merchant, shown.storeLabel, shown.categories, shown.marks],
      ['Gaji', '', 'Nama perusahaan', ['Gaji', 'Pemasukan lain', 'Lainnya'], ['merchant/income', 'category/income']]);
    await page.selectOption('#field-category', 'Pemasukan lain');
    assert.equal((await form()).storeLabel, 'Sumber pemasukan');
    await page.selectOption('#field-type', 'expense');
    shown = await form();
    assert.deepEqual([shown.values.category, shown.values.merchant, shown.storeLabel], ['Belanja', '', 'Toko']);
    await page.selectOption('#field-merchant', 'Warteg');

    // A description of blanks is refused with the form's own sentence; the input stays.
    await page.selectOption('#field-category', 'Makanan & minuman');
    await page.fill('#field-description', '   ');
    await page.click('#dialogSave');
    assert.equal(await page.textContent('#dialogError'), 'Isi keterangan transaksi terlebih dahulu.');
    await page.fill('#field-description', 'Makan siang tim');
    await page.fill('#field-amount', '60000');
    await page.click('#dialogSave');
    await page.waitForSelector('#appDialog', { state: 'hidden' });
    assert.equal(await toast(page), 'Transaksi diperbarui.');
    const edited = (await storedItems(page)).find((item) => item.description === 'Makan siang tim');
    assert.deepEqual([edited.amountIdr, edited.merchant, edited.occurredAt, edited.version, edited.sourceText],
      [60_000, 'Warteg', iso('2026-03-10 12:47'), 2, 'Makan siang tim']);
    assert.equal((await financeView(page)).expense, 'Rp\u00a065.000');

    // A new date is noon of that day on the chosen zone.
    await page.click('[aria-label="Ubah Parkir"]');
    await page.fill('#field-date', '2026-03-12');
    await page.click('#dialogSave');
    await page.waitForSelector('#appDialog', { state: 'hidden' });
    assert.equal((await storedItems(page)).find((item) => item.description === 'Parkir').occurredAt, iso('2026-03-12 12:00'));

    // Deleting asks first; "Batal" keeps the transaction.
    await page.click('[aria-label="Hapus Parkir"]');
    assert.equal(await page.textContent('#detailTitle'), 'Hapus transaksi?');
    await page.click('#detailActions button:text-is("Batal")');
    assert.equal((await financeView(page)).rows.length, 2);
    await page.click('[aria-label="Hapus Parkir"]');
    await page.click('#detailActions button:text-is("Hapus transaksi")');
    await page.waitForFunction(() => document.querySelectorAll('#financeList .transaction-row').length === 1);
    assert.equal(await toast(page), 'Transaksi dihapus.');
    assert.deepEqual((await financeView(page)).captions, ['0 transaksi masuk', '1 transaksi keluar']);
    assert.deepEqual((await storedItems(page)).map((item) => item.description), ['Makan siang tim']);

    // A new transaction: today in this month, "Belanja" by default, saved and revealed.
    await page.click('#addFinance');
    shown = await form();
    assert.deepEqual([shown.title, shown.values.date, shown.values.category, shown.values.merchant], ['Catat transaksi', '2026-03-18', 'Belanja', '']);
    await page.fill('#field-amount', '120000');
    await page.fill('#field-description', 'Sepatu');
    await page.click('#dialogSave');
    await page.waitForSelector('#financeList .transaction-revealed');
    assert.deepEqual((await financeView(page)).rows[0], ['Sepatu', 'Belanja · 18 Mar · Tunai', '\u2212Rp\u00a0120.000']);
    assert.equal(await toast(page), 'Sudah disimpan di perangkat ini');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('typed markup is shown as text, and invalid rows are ignored without breaking the tab', async () => {
  const PAYLOAD = '<img src=x onerror="window.injected=1">';
  const { context, page, errors } = await openFinance();
  try {
    await seed(page, [
      spend(`${PAYLOAD} kopi`, 25_000, '2026-03-05 10:00', { merchant: `"><b>${PAYLOAD}`, category: `<script>window.injected=2</script>` }),
      spend('Nol', 0, '2026-03-05 10:00'),
      spend('Pecahan', 1.5, '2026-03-05 10:00'),
      spend('Tanpa tanggal', 5_000, '2026-03-05 10:00', { fixed: { occurredAt: 'kemarin' } }),
      spend('Transfer', 5_000, '2026-03-05 10:00', { type: 'transfer' }),
    ]);
    await page.click('#tab-finance');
    const view = await financeView(page);
    assert.deepEqual(view.rows, [[`${PAYLOAD} kopi`, `"><b>${PAYLOAD} · <script>window.injected=2</script> · 5 Mar · Tunai`, '\u2212Rp\u00a025.000']]);
    assert.deepEqual([view.expense, view.count], ['Rp\u00a025.000', '1']);
    assert.equal(await page.textContent('#categoryChart .breakdown-name'), '<script>window.injected=2</script>');

    await page.click('#financeChartViews [data-chart-view="composition"]');
    assert.equal(await page.textContent('#cashChart .ratio-name'), '<script>window.injected=2</script>');
    await page.click('#cashChart .ratio-item');
    assert.equal(await page.textContent('#detailTitle'), '<script>window.injected=2</script>');
    assert.match(await page.textContent('#detailBody'), /<img src=x onerror="window.injected=1"> kopi/);
    await page.keyboard.press('Escape');

    await page.click('#financeList [data-finance-edit]');
    assert.deepEqual(await page.evaluate(() => [
      document.getElementById('field-description').value,
      document.getElementById('field-merchant').value,
      document.getElementById('field-category').value,
    ]), [`${PAYLOAD} kopi`, `"><b>${PAYLOAD}`, '<script>window.injected=2</script>']);
    await page.keyboard.press('Escape');

    assert.deepEqual(await page.evaluate(() => ({
      injected: window.injected ?? null,
      images: document.querySelectorAll('#panel-finance img, #detailDialog img, #appDialog img').length,
      bold: document.querySelectorAll('#panel-finance b').length,
    })), { injected: null, images: 0, bold: 0 });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a new transaction stored before the list fails to re-read is reported saved, and a second Simpan cannot follow', async () => {
  const { context, page, errors } = await openFinance();
  try {
    await page.click('#tab-finance');
    await page.click('#addFinance');
    await page.fill('#field-amount', '120000');
    await page.fill('#field-description', 'Sepatu');
    const restoreReads = await failListReads(page);
    assert.deepEqual(await saveForm(page), { open: false, error: null, toast: 'Sudah disimpan di perangkat ini' });
    await restoreReads();
    assert.deepEqual((await storedItems(page)).map((item) => item.description), ['Sepatu']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('review screenshots of a month with data on a phone and a desktop', async () => {
  for (const [name, viewport] of [['phone', { width: 390, height: 844 }], ['desktop', { width: 1280, height: 820 }]]) {
    const { context, page } = await openFinance({ viewport });
    try {
      await seed(page, [
        earn('Gaji Maret', 8_500_000, '2026-03-01 08:00', { merchant: 'PT Kalvero' }),
        spend('beli kopi', 25_000, '2026-03-03 08:10', { category: 'Makanan & minuman', merchant: 'Kopi Kenangan' }),
        spend('Belanja mingguan', 350_000, '2026-03-04 10:00', { merchant: 'Superindo' }),
        spend('Bensin', 120_000, '2026-03-06 17:00', { category: 'Transportasi' }),
        spend('Listrik', 450_000, '2026-03-09 10:00', { category: 'Tagihan', merchant: 'PLN' }),
        spend('Makan siang tim', 160_000, '2026-03-11 12:30', { category: 'Makanan & minuman' }),
        earn('Jual barang bekas', 750_000, '2026-03-13 19:00', { category: 'Pemasukan lain', merchant: 'Tokopedia' }),
        spend('Hadiah ulang tahun', 200_000, '2026-03-15 15:00', { category: 'Lainnya' }),
        spend('Belanja bulanan', 1_275_000, '2026-03-17 10:00', { merchant: 'Indomaret' }),
      ]);
      await page.click('#tab-finance');
      await page.mouse.move(0, 0);
      const out = (file) => path.join(REPOSITORY, 'tests/output', `finance-${name}-${file}.png`);
      await page.locator('#workspace').screenshot({ path: out('month') });
      await page.click('#financeChartViews [data-chart-view="composition"]');
      await page.locator('.finance-cash-card').screenshot({ path: out('composition') });
      await page.click('[aria-label="Ubah beli kopi"]');
      await page.screenshot({ path: out('editor') });
    } finally {
      await context.close();
    }
  }
});
