// Statement import in Chromium, read on the device from the program's own
// documents: a CSV reviewed and saved into the finance tab, the same file again
// adding nothing, a wrong file keeping the dialog, a text PDF and a scanned one,
// and two screenshots drawn here read by the OCR engine with progress.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

import { REPOSITORY } from '../helpers/browser.mjs';
import { at, reread, storedItems, toast, usePilvo } from '../helpers/pilvo-page.mjs';
import { drawStatementScreens } from '../helpers/statement-screens.mjs';

const pilvo = usePilvo();

const QUIET = { 'pilvo-ui-motion': 'off' };
// Sunday 20 December 2026, 09:00 WIB.
const NOW = at('2026-12-20 09:00');
const FIXTURES = path.join(REPOSITORY, 'tests/fixtures/statements');
const fixture = async (name) => ({ name, mimeType: 'application/octet-stream', buffer: await readFile(path.join(FIXTURES, name)) });

async function seed(page, drafts) {
  await page.evaluate(async (list) => {
    const db = await import('/db.js');
    await db.transactItems(() => ({ put: list.map((draft) => db.createItem(draft)) }));
  }, drafts);
  await reread(page);
}

const noon = (key) => new Date(at(`${key} 12:00`)).toISOString();
const stored = (type, description, amountIdr, key) => ({
  type, description, amountIdr, occurredAt: noon(key), category: 'Lainnya', account: 'Tunai', sourceText: description,
});

// The details dialog as a person meets it.
const dialog = (page) => page.evaluate(() => {
  const element = document.getElementById('detailDialog');
  const text = (selector) => element.querySelector(selector)?.textContent ?? null;
  return {
    open: element.open,
    title: text('#detailTitle'),
    subtitle: text('#detailSubtitle'),
    error: element.querySelector('#detailError').hidden ? null : text('#detailError'),
    summary: text('.statement-summary'),
    skipped: text('.statement-skipped'),
    entries: [...element.querySelectorAll('.statement-entry')].map((entry) => ({
      status: entry.dataset.status,
      description: entry.querySelector('.statement-description').textContent,
      meta: entry.querySelector('.statement-meta').textContent,
      match: entry.querySelector('.statement-match').textContent,
      amount: entry.querySelector('.statement-amount').textContent,
      tick: entry.querySelector('input[type="checkbox"]').disabled ? 'disabled' : entry.querySelector('input[type="checkbox"]').checked,
      category: entry.querySelector('select')?.value ?? null,
    })),
    markup: [...element.querySelectorAll('#detailBody b, #detailBody img')].length,
    actions: [...element.querySelectorAll('#detailActions button')].map((button) => button.textContent),
  };
});

async function openImport(page) {
  await page.click('#tab-finance');
  await page.click('#importStatement');
  await page.waitForSelector('#statementFile', { state: 'attached' });
}

async function choose(page, selector, files) {
  await page.setInputFiles(selector, files);
}

// Reading screenshots on two shared cores may take minutes: their waits are for the result, bounded generously.
const OCR_WAIT = { timeout: 600_000 };

const waitForTitle = (page, title, options = {}) => page.waitForFunction((wanted) => {
  const element = document.getElementById('detailDialog');
  return element?.open && document.getElementById('detailTitle').textContent === wanted;
}, title, options);

const waitForStatus = (page, id, pattern, options = {}) => page.waitForFunction(([element, source]) => new RegExp(source).test(document.getElementById(element)?.textContent ?? ''), [id, pattern.source], options);
// Waits for a status line to read `text`, and so for the reading to end.
const statusReads = (page, id, text, options = {}) => page.waitForFunction(([element, wanted]) => document.getElementById(element)?.textContent === wanted, [id, text], options);

test('a CSV is reviewed against the stored transactions and the ticked rows land in the finance tab once', async () => {
  const vendor = [];
  const { context, page, errors } = await pilvo.open({
    now: NOW,
    storage: QUIET,
    beforeGoto: (browserContext) => browserContext.on('request', (request) => {
      if (new URL(request.url()).pathname.startsWith('/vendor/')) vendor.push(request.url());
    }),
  });
  try {
    await seed(page, [
      stored('income', 'GAJI PT MAJU JAYA', 12500000, '2026-12-01'),
      stored('expense', 'Transfer Budi', 1250000, '2026-12-05'),
    ]);
    await openImport(page);
    assert.deepEqual(await page.evaluate(() => [document.getElementById('detailTitle').textContent, document.getElementById('detailSubtitle').textContent]),
      ['Cocokkan e-statement', 'Berkas dibaca di perangkat ini. Periksa sebelum menyimpan.']);

    await choose(page, '#statementFile', await fixture('semicolon-debit-kredit.csv'));
    await waitForTitle(page, 'Cocokkan transaksi');
    const review = await dialog(page);
    assert.equal(review.subtitle, 'semicolon-debit-kredit.csv · Diproses lokal · Periksa sebelum menyimpan');
    assert.equal(review.summary, '2 belum dicatat · 1 perlu diperiksa · 1 sudah dicatat. Centang transaksi yang benar-benar belum ada, lalu periksa kategori dan toko.');
    assert.equal(review.skipped, '3 baris dilewati karena tanggal atau nominalnya tidak terbaca.');
    assert.deepEqual(review.entries, [
      { status: 'matched', description: 'GAJI PT MAJU JAYA', meta: '1 Des 2026 · Pemasukan', match: 'Sudah dicatat', amount: '+Rp\u00a012.500.000', tick: 'disabled', category: null },
      { status: 'missing', description: 'INDOMARET; CABANG "SUDIRMAN"', meta: '3 Des 2026 · Pengeluaran', match: 'Belum dicatat', amount: '\u2212Rp\u00a0125.000', tick: true, category: 'Belanja' },
      { status: 'review', description: 'TRANSFER KE BUDI', meta: '5 Des 2026 · Pengeluaran', match: 'Perlu diperiksa · mirip dengan “Transfer Budi”', amount: '\u2212Rp\u00a01.250.000', tick: false, category: 'Lainnya' },
      { status: 'missing', description: '<b>GOFOOD</b> NASI GORENG', meta: '7 Des 2026 · Pengeluaran', match: 'Belum dicatat', amount: '\u2212Rp\u00a045.000', tick: true, category: 'Makanan & minuman' },
    ]);
    assert.equal(review.markup, 0, 'markup in a cell stays text');
    assert.deepEqual(review.actions, ['Tambahkan yang dipilih']);

    await page.selectOption('#field-statement-category-1', 'Lainnya');
    await page.fill('#field-statement-merchant-1', '  Indomaret Sudirman  ');
    // Meanwhile the sync brings the GoFood row in from another device.
    await page.evaluate(async (draft) => {
      const db = await import('/db.js');
      await db.saveItem(db.createItem(draft));
    }, stored('expense', '<b>GOFOOD</b> NASI GORENG', 45000, '2026-12-07'));
    await page.dblclick('#detailActions button');
    await page.waitForFunction(() => document.getElementById('toast').textContent.includes('ditambahkan'));
    assert.equal(await toast(page), '1 transaksi ditambahkan · 1 sudah tercatat.');

    const items = await storedItems(page);
    const added = items.filter((item) => item.importSource === 'local-statement');
    assert.equal(added.length, 1);
    assert.deepEqual(
      (({ type, amountIdr, description, merchant, category, occurredAt, account, sourceText, issues, kind }) => ({ type, amountIdr, description, merchant, category, occurredAt, account, sourceText, issues, kind }))(added[0]),
      { type: 'expense', amountIdr: 125000, description: 'INDOMARET; CABANG "SUDIRMAN"', merchant: 'Indomaret Sudirman', category: 'Lainnya', occurredAt: noon('2026-12-03'), account: 'E-statement', sourceText: 'INDOMARET; CABANG "SUDIRMAN"', issues: [], kind: 'finance' },
    );
    assert.equal(items.length, 4);
    const rows = await page.$$eval('#financeList .transaction-title', (titles) => titles.map((title) => title.textContent));
    assert.ok(rows.includes('INDOMARET; CABANG "SUDIRMAN"'), rows.join(' | '));

    // The same statement again: everything saved is recorded, nothing is ticked, nothing is added.
    await page.click('#importStatement');
    await choose(page, '#statementFile', await fixture('semicolon-debit-kredit.csv'));
    await waitForTitle(page, 'Cocokkan transaksi');
    const again = await dialog(page);
    assert.equal(again.summary, '0 belum dicatat · 1 perlu diperiksa · 3 sudah dicatat. Centang transaksi yang benar-benar belum ada, lalu periksa kategori dan toko.');
    assert.deepEqual(again.entries.map((entry) => entry.tick), ['disabled', 'disabled', false, 'disabled']);
    await page.click('#detailActions button');
    await page.waitForFunction(() => document.getElementById('detailDialog').open && !document.getElementById('detailError').hidden);
    assert.equal((await dialog(page)).error, 'Pilih minimal satu transaksi.');
    assert.equal((await storedItems(page)).length, 4);
    assert.deepEqual(vendor, [], 'neither start-up nor a CSV loads the PDF reader or the OCR engine');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('rows ticked for one account are never saved into another that becomes active during the save', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  try {
    await openImport(page);
    await choose(page, '#statementFile', await fixture('semicolon-debit-kredit.csv'));
    await waitForTitle(page, 'Cocokkan transaksi');
    // Another account becomes active right after the press, before the rows are written.
    await page.evaluate(async () => {
      // The page's own store module, whose active account the save works for.
      const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
      document.addEventListener('click', (event) => {
        if (event.target.closest('#detailActions button')) db.configureOwner('8c3f1e2a-5b7d-4e9f-a1c2-3d4e5f6a7b8c', { claimLocal: false });
      }, { once: true });
    });
    await page.click('#detailActions button');
    // The save is either refused in the dialog or reported done; only the first is right.
    await page.waitForFunction(() => (document.getElementById('detailDialog').open && !document.getElementById('detailError').hidden)
      || document.getElementById('toast').textContent.includes('ditambahkan'));
    assert.equal((await dialog(page)).error, 'Akun berubah. Buka kembali mutasi agar data tidak tercampur.');
    // Every record in the store, whoever owns it.
    const everyRecord = await page.evaluate(() => new Promise((resolve, reject) => {
      const opening = indexedDB.open('pilvo-local');
      opening.onerror = () => reject(opening.error);
      opening.onsuccess = () => {
        const reading = opening.result.transaction('items').objectStore('items').getAll();
        reading.onsuccess = () => resolve(reading.result);
        reading.onerror = () => reject(reading.error);
      };
    }));
    assert.deepEqual(everyRecord, []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a wrong file keeps the dialog with its message; a text PDF is read, a scanned one has no transactions', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  try {
    await openImport(page);
    const fileStatus = async (file, text) => {
      await choose(page, '#statementFile', file);
      await statusReads(page, 'statementFileStatus', text);
      assert.equal((await dialog(page)).title, 'Cocokkan e-statement');
    };
    await fileStatus({ name: 'mutasi.xlsx', mimeType: 'application/vnd.ms-excel', buffer: Buffer.from('PK') },
      'Pilih e-statement CSV, TSV, atau PDF berbasis teks.');
    await fileStatus({ name: 'rusak.csv', mimeType: 'text/csv', buffer: Buffer.from('Tanggal;Keterangan;Debit\n31/02/2026;Kopi;1.000\n') },
      'Transaksi belum terbaca. Coba CSV dari bank atau PDF yang teksnya bisa disalin. 1 baris dilewati karena tanggal atau nominalnya tidak terbaca.');
    await fileStatus({ name: 'kosong.csv', mimeType: 'text/csv', buffer: Buffer.from('Waktu;Keterangan\n') },
      'Kolom tanggal tidak ditemukan. Gunakan CSV dengan tanggal, keterangan, dan debit/kredit.');
    await fileStatus(await fixture('scanned.pdf'), 'Transaksi belum terbaca. Coba CSV dari bank atau PDF yang teksnya bisa disalin.');
    await fileStatus({ name: 'rusak.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4 bukan pdf') }, 'Berkas belum berhasil dibaca.');

    await choose(page, '#statementFile', await fixture('estatement.pdf'));
    await waitForTitle(page, 'Cocokkan transaksi');
    const review = await dialog(page);
    assert.equal(review.subtitle, 'estatement.pdf · Diproses lokal · Periksa sebelum menyimpan');
    assert.deepEqual(review.entries.map(({ description, meta, amount }) => [description, meta, amount]), [
      ['GAJI PT MAJU JAYA', '1 Des 2026 · Pemasukan', '+Rp\u00a012.500.000'],
      ['INDOMARET SUDIRMAN', '3 Des 2026 · Pengeluaran', '\u2212Rp\u00a0125.000'],
      ['KOPI KENANGAN & CO', '4 Des 2026 · Pengeluaran', '\u2212Rp\u00a045.000'],
      ['TRANSFER KE BUDI', '5 Des 2026 · Pengeluaran', '\u2212Rp\u00a01.250.000'],
      ['TOKEN PLN 123456', '6 Des 2026 · Pengeluaran', '\u2212Rp\u00a0200.000'],
      ['GRAB RIDE', '8 Des 2026 · Pengeluaran', '\u2212Rp\u00a032.000'],
      ['BUNGA TABUNGAN', '10 Des 2026 · Pemasukan', '+Rp\u00a01.235'],
      ['APOTIK SEHAT', '12 Des 2026 · Pengeluaran', '\u2212Rp\u00a087.500'],
    ]);
    assert.deepEqual(review.entries.map((entry) => entry.category),
      ['Gaji', 'Belanja', 'Makanan & minuman', 'Lainnya', 'Tagihan', 'Transportasi', 'Pemasukan lain', 'Kesehatan']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('two screenshots are read on the device with progress, can be cancelled, and their text is corrected and reviewed', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  try {
    // The OCR engine's own timers run on real time.
    await page.clock.resume();
    const screenshots = (await drawStatementScreens(page)).map((data, index) => ({ name: `mutasi-${index + 1}.png`, mimeType: 'image/png', buffer: Buffer.from(data, 'base64') }));
    await openImport(page);
    // Every text the status line shows and every value the bar takes, including those a task replaces at once.
    await page.evaluate(() => {
      const status = document.getElementById('statementOcrStatus');
      const bar = document.getElementById('statementOcrBar');
      window.progressSeen = { texts: [], values: [], bar };
      new MutationObserver((records) => {
        for (const record of records) window.progressSeen.texts.push(...[...record.addedNodes].map((node) => node.textContent));
      }).observe(status, { childList: true });
      new MutationObserver((records) => {
        for (const record of records) window.progressSeen.values.push(Number(record.oldValue));
      }).observe(bar, { attributeFilter: ['value'], attributeOldValue: true });
    });
    await choose(page, '#statementScreens', screenshots);
    await waitForStatus(page, 'statementOcrStatus', /^(Membaca gambar 1|Menyiapkan)/, OCR_WAIT);
    assert.equal(await page.isVisible('#statementOcrProgress'), true);
    await page.click('#statementOcrCancel');
    await statusReads(page, 'statementOcrStatus', 'Pembacaan dibatalkan.', OCR_WAIT);
    assert.equal(await page.isVisible('#statementOcrProgress'), false);

    await page.evaluate(() => Object.assign(window.progressSeen, { texts: [], values: [] }));
    await choose(page, '#statementScreens', screenshots);
    await waitForTitle(page, 'Periksa teks mutasi', OCR_WAIT);
    const { texts, values, last, max } = await page.evaluate(() => ({ ...window.progressSeen, last: window.progressSeen.bar.value, max: window.progressSeen.bar.max }));
    const steps = texts.filter((text) => !/ · \d+%$/.test(text));
    assert.deepEqual(steps, ['Membaca 2 gambar di perangkat…', 'Menyiapkan pembaca lokal…', 'Membaca gambar 1 dari 2…', 'Selesai 1 dari 2', 'Membaca gambar 2 dari 2…', 'Selesai 2 dari 2']);
    for (const image of [1, 2]) {
      assert.ok(texts.some((text) => new RegExp(`^Membaca gambar ${image} dari 2 · \\d{1,3}%$`).test(text)), texts.join(' | '));
    }
    // The bar's values in order (each change gives the one before it), ending with both images read.
    const overall = [...values.slice(1), last];
    assert.deepEqual(overall.toSorted((a, b) => a - b), overall, 'overall progress never goes back');
    assert.ok(overall.some((value) => value > 0 && value < 1), `a fraction while the first image is read: ${overall}`);
    assert.deepEqual([last, max], [2, 2]);

    assert.equal(await page.textContent('#detailSubtitle'), '2 foto mutasi · Dibaca di perangkat');
    const recognised = await page.inputValue('#statementOcrText');
    assert.match(recognised, /Indomaret Sudirman/);
    assert.match(recognised, /Gaji Desember/);

    // The OCR worker compiled its WebAssembly under its own policy; the page may not.
    assert.equal(await page.evaluate(() => WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0])).then(() => 'compiled', (error) => error.name)), 'CompileError');

    await page.click('#detailActions button');
    await waitForTitle(page, 'Cocokkan transaksi');
    const review = await dialog(page);
    assert.equal(review.subtitle, '2 foto mutasi · Periksa sebelum menyimpan');
    assert.deepEqual(review.entries.map(({ description, meta, amount, tick }) => [description, meta, amount, tick]), [
      ['Indomaret Sudirman', '15 Des 2026 · Pengeluaran', '\u2212Rp\u00a025.000', true],
      ['Gaji Desember', '16 Des 2026 · Pemasukan', '+Rp\u00a05.000.000', true],
    ]);
    await page.click('#detailActions button');
    await page.waitForFunction(() => document.getElementById('toast').textContent.includes('ditambahkan'));
    assert.equal(await toast(page), '2 transaksi ditambahkan.');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('corrected text without transactions brings the correction back as edited', async () => {
  const { context, page } = await pilvo.open({ now: NOW, storage: QUIET });
  try {
    await page.evaluate(async () => {
      const { showStatementScreenshotReview } = await import('/statement-import.js');
      showStatementScreenshotReview('Mutasi\n15/12/2026\nKopi 25.000');
    });
    await waitForTitle(page, 'Periksa teks mutasi');
    assert.equal(await page.textContent('#detailSubtitle'), 'Screenshot mutasi · Dibaca di perangkat');
    await page.fill('#statementOcrText', '15/12/2026\nKopi <script>x</script> 25.000');
    await page.click('#detailActions button');
    await page.waitForFunction(() => !document.getElementById('detailError').hidden);
    assert.equal(await page.textContent('#detailError'), 'Baris belum terbaca. Perbaiki teks: tanggal, toko, dan nominal bertanda -/+ atau DB/CR.');
    assert.equal(await page.inputValue('#statementOcrText'), '15/12/2026\nKopi <script>x</script> 25.000');
    await page.fill('#statementOcrText', '15/12/2026\nKopi <script>x</script> -25.000');
    await page.click('#detailActions button');
    await waitForTitle(page, 'Cocokkan transaksi');
    assert.deepEqual((await dialog(page)).entries.map((entry) => entry.description), ['Kopi <script>x</script>']);
  } finally {
    await context.close();
  }
});
