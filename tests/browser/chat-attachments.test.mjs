// Files dropped into the conversation, in Chromium against `pilvo serve`: the
// page reads them through this machine's own `/api/document`: once for real,
// otherwise played by a route answering in the reader's shape (or failing the
// way it can fail). A
// receipt becomes one expense and is known again; a PDF becomes a note; the
// photo being read survives a reload and a second window; an account switch
// stores nothing; statement screenshots hold commands back only while read.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { at, draft, lastReply, ready, send, storedItems, usePilvo } from '../helpers/pilvo-page.mjs';
import { drawPictures } from '../helpers/statement-screens.mjs';

const pilvo = usePilvo();

const QUIET = { 'pilvo-ui-motion': 'off' };
// Sunday 20 December 2026, 09:00 WIB.
const NOW = at('2026-12-20 09:00');
const RECEIPT = Object.freeze({
  documentType: 'receipt',
  destination: 'expense',
  merchant: 'Kopi Kenangan',
  amountIdr: 47500,
  date: '2026-12-19',
  category: 'Belanja',
  text: 'KOPI KENANGAN\nKopi susu 2 x 23.750\nTOTAL 47.500\nTUNAI 50.000\nKEMBALI 2.500',
  items: [{ title: 'Kopi susu', quantity: 2, amountIdr: 47500 }],
});
const RECORDED = 'Sudah tercatat · tidak ditambah lagi';
const SAVED_RECEIPT = 'Pengeluaran tersimpan · Makanan · Rp\u00a047.500';

// A picture of `lines` (PNG bytes in base64), so every test's photo is a real image.
const drawPhoto = async (page, lines) => (await drawPictures(page, [lines]))[0];

const pdfBytes = (text) => Buffer.from(`%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n% ${text}\n%%EOF\n`).toString('base64');

// Drops files ({ name, type, data (base64) }) onto the conversation, as a person drags them there.
function drop(page, files) {
  return page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const file of list) {
      transfer.items.add(new File([Uint8Array.from(atob(file.data), (c) => c.charCodeAt(0))], file.name, { type: file.type }));
    }
    const target = document.getElementById('conversation');
    target.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    target.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files);
}

const pick = (page, selector, files) => page.setInputFiles(selector, files.map((file) => ({
  name: file.name, mimeType: file.type, buffer: Buffer.from(file.data, 'base64'),
})));

// The reader of this machine: every request's body is kept; `answer(body, n)` gives
// { status, body } or a promise of it (a held answer).
async function reader(context, answer) {
  const calls = [];
  const routes = [];
  await context.route('**/api/document', async (route) => {
    routes.push(route);
    const body = JSON.parse(route.request().postData());
    calls.push(body);
    const reply = await answer(body, calls.length);
    try {
      await route.fulfill({ status: reply.status ?? 200, contentType: 'application/json', body: JSON.stringify(reply.body) });
    } catch {
      // The page left (a reload) before the answer came.
    }
  });
  return calls;
}

const ok = (body) => ({ status: 200, body });

// Pilvo with the reader answering from the first load on (files the page takes at start are
// read at once): what `pilvo.open` gives, and the reader's calls.
async function openWithReader(answer, options = {}) {
  let calls;
  const opened = await pilvo.open({
    now: NOW,
    storage: QUIET,
    ...options,
    beforeGoto: async (context) => {
      calls = await reader(context, answer);
      await options.beforeGoto?.(context);
    },
  });
  return { ...opened, calls };
}

// Waits (in real time) until `check` holds: for what the route sees rather than the page.
async function until(check) {
  while (!check()) await new Promise((resolve) => setTimeout(resolve, 10));
}

// A promise and its resolver: an answer held until the test lets it go.
function held() {
  let release;
  const promise = new Promise((resolve) => { release = resolve; });
  return { promise, release };
}

const panel = (page) => page.evaluate(() => {
  const element = document.getElementById('chatAttachmentPanel');
  const part = (name) => element.querySelector(`[data-panel="${name}"]`);
  return {
    shown: !element.hidden,
    state: element.dataset.state,
    kind: part('kind').textContent,
    name: part('name').textContent,
    status: part('status').textContent,
    note: part('note').hidden ? null : part('note').textContent,
    read: part('read').textContent,
    readEnabled: !part('read').disabled,
    manual: !part('manual').hidden,
    next: part('next').hidden ? null : part('next').textContent,
  };
});

const statusReads = (page, text) => page.waitForFunction(
  (wanted) => document.querySelector('#chatAttachmentPanel [data-panel="status"]')?.textContent === wanted,
  text,
);

const expenses = async (page) => (await storedItems(page)).filter((item) => item.kind === 'finance');
const attachmentItems = async (page) => (await storedItems(page)).filter((item) => item.kind === 'attachment');

// Every snapshot the chat attachments publish, kept in the page from the start.
const RECORD_SNAPSHOTS = () => {
  window.snapshots = [];
  window.addEventListener('pilvo:attachment', (event) => window.snapshots.push(event.detail));
};

describe('a receipt read by this machine\'s own reader', () => {
  test('a drawn receipt becomes one expense of its total, with its shop and date', async () => {
    const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
    try {
      const photo = {
        name: 'struk-toko.png',
        type: 'image/png',
        data: await drawPhoto(page, ['TOKO SUMBER REJEKI', 'Jl. Merdeka 12', '16/12/2026 10:24', 'Beras 5 kg 65.000', 'Minyak goreng 2L 35.000', 'TOTAL 100.000', 'TUNAI 150.000', 'KEMBALI 50.000']),
      };
      await drop(page, [photo]);
      await page.waitForFunction(() => /^Pengeluaran tersimpan/.test(document.querySelector('#chatAttachmentPanel [data-panel="status"]')?.textContent ?? ''),
        null, { timeout: 120_000 });
      const saved = await expenses(page);
      assert.equal(saved.length, 1);
      assert.equal(saved[0].amountIdr, 100000);
      assert.match(saved[0].description, /sumber rejeki/i);
      assert.equal(saved[0].receiptDate, '2026-12-16');
      assert.deepEqual(errors.map(String), []);
    } finally {
      await context.close();
    }
  });
});

describe('a receipt dropped into the conversation', () => {
  test('becomes one expense of its amount with the photo attached; the same photo again is known and not added', async () => {
    const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET, initScript: RECORD_SNAPSHOTS });
    const calls = await reader(context, () => ok(RECEIPT));
    const photo = { name: 'struk-kopi.png', type: 'image/png', data: await drawPhoto(page, ['KOPI KENANGAN', 'TOTAL 47.500']) };

    await drop(page, [photo]);
    await statusReads(page, SAVED_RECEIPT);
    assert.deepEqual(await panel(page), {
      shown: true, state: 'ready', kind: 'Hasil pembacaan siap', name: 'struk-kopi.png', status: SAVED_RECEIPT,
      note: 'Dibaca di perangkat ini · tidak perlu masuk akun', read: 'Periksa hasil', readEnabled: true, manual: true, next: null,
    });
    assert.equal(calls.length, 1);
    assert.deepEqual(calls[0], { mime: 'image/png', data: photo.data, summary: true }, 'a small photo goes as it is');

    const [expense] = await expenses(page);
    assert.equal((await expenses(page)).length, 1);
    assert.equal(expense.type, 'expense');
    assert.equal(expense.amountIdr, 47500);
    assert.equal(expense.description, 'Kopi Kenangan');
    assert.equal(expense.category, 'Makanan', 'the store\'s words decide the category');
    assert.equal(expense.receiptDate, '2026-12-19');
    assert.equal(expense.occurredAt, new Date(at('2026-12-19 12:00')).toISOString());
    assert.equal(expense.receiptAutomatic, true);
    const files = await attachmentItems(page);
    assert.deepEqual(expense.attachments, [{ id: files[0].id, name: 'struk-kopi.png', size: Buffer.from(photo.data, 'base64').length }]);

    // The reading went through its phases, the upload to its end before the answer was read.
    const phases = await page.evaluate(() => window.snapshots.map((snapshot) => snapshot.phase).filter((phase, index, all) => phase && phase !== all[index - 1]));
    assert.deepEqual(phases, ['preparing', 'uploading', 'reading', 'saving']);
    const progress = await page.evaluate(() => window.snapshots.filter((s) => s.phase === 'uploading').map((s) => s.progress));
    assert.equal(progress[0], 0);
    assert.deepEqual(progress, [...progress].sort((a, b) => a - b), 'the upload only moves forward');
    assert.equal((await page.evaluate(() => window.snapshots.at(-1))).savedId, expense.id);

    // The finance tab shows the expense with its photo, which opens in the preview.
    assert.equal(await page.getAttribute('#tab-finance', 'aria-selected'), 'true');
    await page.click(`[data-transaction-id="${expense.id}"] [data-attachment-id]`);
    await page.waitForSelector('#detailDialog[open] .attachment-preview img');
    assert.equal(await page.textContent('#detailTitle'), 'struk-kopi.png');
    assert.match(await page.getAttribute('#detailDialog .attachment-preview img', 'src'), /^blob:/);
    assert.deepEqual(await page.$$eval('#detailActions button', (buttons) => buttons.map((b) => b.textContent)), ['Unduh']);
    await page.click('#detailDialog [data-dialog-close]');

    // The same photo again, through the camera button this time.
    await pick(page, '#chatAttachment', [photo]);
    await statusReads(page, RECORDED);
    assert.equal(calls.length, 1, 'a receipt known by its fingerprint is not read again');
    assert.equal((await expenses(page)).length, 1);
    assert.equal((await attachmentItems(page)).length, 1);
    assert.deepEqual(errors.map(String), []);
    await context.close();
  });

  test('seven photos at once: five are taken, one is read while four wait, and the next comes once it is saved', async () => {
    const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
    const calls = await reader(context, (body, n) => ok({ ...RECEIPT, merchant: `Toko ${n}`, amountIdr: 1000 * n, text: `TOKO ${n}` }));
    const photos = [];
    for (let n = 1; n <= 7; n += 1) photos.push({ name: `struk-${n}.png`, type: 'image/png', data: await drawPhoto(page, [`TOKO ${n}`]) });

    await drop(page, photos);
    await statusReads(page, 'Pengeluaran tersimpan · Belanja · Rp\u00a01.000');
    assert.equal((await panel(page)).next, 'Berikutnya (4)');
    await page.click('#chatAttachmentPanel [data-panel="next"]');
    await statusReads(page, 'Pengeluaran tersimpan · Belanja · Rp\u00a02.000');
    assert.equal((await panel(page)).name, 'struk-2.png');
    assert.equal((await panel(page)).next, 'Berikutnya (3)');
    assert.equal(calls.length, 2);
    assert.deepEqual((await expenses(page)).map((item) => item.description).sort(), ['Toko 1', 'Toko 2']);

    // Removing the file empties the queue too.
    await page.click('#chatAttachmentPanel [data-panel="clear"]');
    assert.equal((await panel(page)).shown, false);
    assert.deepEqual(errors.map(String), []);
    await context.close();
  });

  test('a receipt dated long ago, a file of another type, and a PDF over 8 MB are not saved on their own', async () => {
    const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
    await reader(context, () => ok({ ...RECEIPT, date: '2026-05-01' }));
    const photo = { name: 'struk-lama.png', type: 'image/png', data: await drawPhoto(page, ['STRUK LAMA']) };

    await drop(page, [photo]);
    await statusReads(page, 'Periksa tanggal transaksi sebelum menyimpan.');
    await page.waitForSelector('#appDialog[open]');
    assert.equal(await page.textContent('#dialogTitle'), 'Periksa hasil struk');
    assert.equal(await page.inputValue('#field-documentDestination'), 'expense');
    assert.equal(await page.inputValue('#field-documentAmount'), '47500');
    assert.equal(await page.inputValue('#field-documentDate'), '2026-05-01');
    assert.equal(await page.inputValue('#field-category'), 'Makanan');
    assert.deepEqual(await expenses(page), []);
    // The user corrects the date and saves: one expense, then the panel is done.
    await page.fill('#field-documentDate', '2026-12-18');
    await page.click('#dialogSave');
    await lastReply(page, 'Transaksi dari dokumen tersimpan di Keuangan.');
    const [expense] = await expenses(page);
    assert.equal(expense.receiptDate, '2026-12-18');
    assert.equal((await panel(page)).shown, false);

    // Made in the page: 9 MB need not cross from the test.
    const cases = [
      { name: 'catatan.txt', type: 'text/plain', size: 10 },
      { name: 'besar.pdf', type: 'application/pdf', size: 9 * 1024 * 1024 },
    ];
    for (const file of cases) {
      await page.evaluate(({ name, type, size }) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(size).fill(0x25)], name, { type }));
        document.getElementById('conversation').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, file);
      assert.deepEqual(await panel(page), {
        shown: true, state: 'error', kind: file.type === 'application/pdf' ? 'Dokumen PDF' : 'Foto terlampir', name: file.name,
        status: 'Pilih JPEG, PNG, WebP atau PDF, maksimal 8 MB.', note: null, read: 'Coba baca lagi', readEnabled: false, manual: true, next: null,
      }, file.name);
    }
    assert.equal((await expenses(page)).length, 1);
    assert.deepEqual(errors.map(String), []);
    await context.close();
  });
});

test('a receipt uploaded from a shopping plan is checked out into that plan', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  const calls = await reader(context, () => ok({ ...RECEIPT, merchant: 'Superindo', text: 'SUPERINDO\nBeras 5 kg 72.000\nTOTAL 72.000', amountIdr: 72000, items: [{ title: 'Beras', amountIdr: 72000 }] }));
  const photo = { name: 'struk-superindo.png', type: 'image/png', data: await drawPhoto(page, ['SUPERINDO', 'TOTAL 72.000']) };

  await page.click('#tab-shopping');
  await page.click('#addShoppingPlan');
  await page.fill('#field-shoppingPlanName', 'Belanja bulanan');
  await page.click('#dialogSave');
  await page.waitForSelector('[data-shopping-upload]');
  const chooser = page.waitForEvent('filechooser');
  await page.click('[data-shopping-upload]');
  await (await chooser).setFiles([{ name: photo.name, mimeType: photo.type, buffer: Buffer.from(photo.data, 'base64') }]);
  await page.waitForSelector('#appDialog[open]');
  assert.equal(calls[0].summary, false, 'a checkout asks for the lines, not a summary');
  assert.equal(await page.inputValue('#field-documentDestination'), 'checkout');
  const [plan] = (await storedItems(page)).filter((item) => item.kind === 'shoppingPlan');
  assert.equal(await page.inputValue('#field-documentPlan'), plan.id);
  await page.click('#dialogSave');
  await lastReply(page, 'Struk sudah masuk ke checkout belanja. Periksa barang dan selesaikan saat siap.');

  const stored = await storedItems(page);
  const checkedOut = stored.find((item) => item.id === plan.id);
  assert.equal(checkedOut.attachments.length, 1);
  assert.equal(checkedOut.receiptFingerprints.length, 1);
  assert.deepEqual(stored.filter((item) => item.kind === 'shopping').map((item) => [item.title, item.actualPriceIdr]), [['Beras', 72000]]);
  assert.deepEqual(await expenses(page), [], 'the plan records the spending once it is completed');
  assert.equal(await page.getAttribute('#tab-shopping', 'aria-selected'), 'true');
  assert.equal(await page.textContent('.shopping-plan-title'), 'Belanja bulanan');
  assert.equal(await page.textContent('.shopping-receipts [data-attachment-id]'), 'struk-superindo.png');
  assert.deepEqual(errors.map(String), []);
  await context.close();
});

test('a PDF is kept as a document note, one note however often it is saved', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  const calls = await reader(context, () => ok({
    documentType: 'document', destination: 'note', title: 'Kontrak sewa rumah', text: 'Pihak pertama menyewakan rumah selama satu tahun.',
  }));
  const contract = { name: 'kontrak.pdf', type: 'application/pdf', data: pdfBytes('kontrak sewa') };
  const notes = () => page.evaluate(() => JSON.parse(localStorage.getItem('pilvo-feature-notes-notes') ?? '[]'));

  await pick(page, '#chatAttachment', [contract]);
  await page.waitForSelector('#appDialog[open]');
  assert.equal((await panel(page)).status, 'Dokumen siap disimpan.');
  assert.equal((await panel(page)).kind, 'Dokumen PDF');
  assert.equal(await page.textContent('#dialogTitle'), 'Periksa hasil dokumen');
  assert.equal(await page.inputValue('#field-documentDestination'), 'note');
  assert.equal(await page.inputValue('#field-documentTitle'), 'Kontrak sewa rumah');
  assert.equal(await page.isVisible('#field-documentAmount'), false, 'a note has no amount');
  assert.equal(calls[0].mime, 'application/pdf');
  assert.equal(calls[0].data, contract.data, 'a PDF goes as it is');
  await page.click('#dialogSave');
  await lastReply(page, 'Dokumen tersimpan di Catatan & Dokumen.');
  assert.equal((await panel(page)).shown, false);

  // The same file again: the note keeps its place and takes the new title.
  await pick(page, '#chatAttachment', [contract]);
  await page.waitForSelector('#appDialog[open]');
  await page.fill('#field-documentTitle', 'Kontrak sewa 2027');
  await page.click('#dialogSave');
  await page.waitForFunction(() => document.querySelectorAll('#chatMessages [data-role="assistant"]').length === 2);
  const [note, ...others] = await notes();
  assert.deepEqual(others, []);
  assert.equal(note.fields.title, 'Kontrak sewa 2027');
  assert.equal(note.fields.note, 'Pihak pertama menyewakan rumah selama satu tahun.');
  const files = await attachmentItems(page);
  assert.deepEqual(note.fields.attachments, [{ id: files[0].id, name: 'kontrak.pdf', size: Buffer.from(contract.data, 'base64').length }]);
  assert.equal(files.length, 1);
  assert.deepEqual(await expenses(page), []);
  assert.deepEqual(errors.map(String), []);
  await context.close();
});

test('without the reader on this machine its answer is shown, the file stays, and commands go on as usual', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  const unavailable = 'Pembaca dokumen belum tersedia di perangkat ini.';
  await reader(context, () => ({ status: 503, body: { message: unavailable } }));
  const photo = { name: 'struk.png', type: 'image/png', data: await drawPhoto(page, ['STRUK']) };

  await drop(page, [photo]);
  await statusReads(page, unavailable);
  assert.deepEqual(await panel(page), {
    shown: true, state: 'error', kind: 'Foto terlampir', name: 'struk.png', status: unavailable,
    note: 'Dibaca di perangkat ini · tidak perlu masuk akun', read: 'Coba baca lagi', readEnabled: true, manual: true, next: null,
  });
  await send(page, 'beli kopi 25 ribu');
  await page.waitForSelector('#draftSection:not([hidden])');
  assert.equal((await draft(page)).badge, 'Pengeluaran');

  // Filled in by hand instead: the review opens empty, as a note unless asked otherwise.
  await page.click('#chatAttachmentPanel [data-panel="manual"]');
  await page.waitForSelector('#appDialog[open]');
  assert.equal((await panel(page)).status, 'Isi rincian secara manual sebelum menyimpan.');
  assert.equal(await page.inputValue('#field-documentDestination'), 'note');
  assert.equal(await page.inputValue('#field-documentTitle'), 'struk.png');
  assert.deepEqual(errors.map(String), []);
  await context.close();
});

test('files arrive pasted into the command line and shared by the Android host, before start and after', async () => {
  const shared = Buffer.from('%PDF-1.4 dari host').toString('base64');
  const { context, page, errors, calls } = await openWithReader(() => ({ status: 503, body: { message: 'Belum tersedia.' } }), {
    initScript: `window.__PILVO_NATIVE_SHARE = [{ mime: 'application/pdf', data: '${shared}', name: 'dari-host.pdf' }];`,
  });
  // Shared before the page was ready: taken once it is, the global emptied.
  await statusReads(page, 'Belum tersedia.');
  assert.equal((await panel(page)).name, 'dari-host.pdf');
  assert.equal(await page.evaluate(() => window.__PILVO_NATIVE_SHARE), null);
  assert.equal(calls[0].data, shared);

  const photo = await drawPhoto(page, ['TEMPEL']);
  await page.focus('#commandInput');
  await page.evaluate((data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], 'tempel.png', { type: 'image/png' }));
    document.getElementById('commandInput').dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
  }, photo);
  await page.waitForFunction(() => document.querySelector('#chatAttachmentPanel [data-panel="name"]').textContent === 'tempel.png');
  assert.equal(await page.inputValue('#commandInput'), '', 'the file is taken, nothing is pasted');

  await page.evaluate(() => window.dispatchEvent(new CustomEvent('pilvo:native-share', { detail: { mime: 'image/png', data: '%%%' } })));
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'Foto dari perangkat belum dapat dibuka.');
  await page.evaluate((data) => window.dispatchEvent(new CustomEvent('pilvo:native-share', { detail: [{ mime: 'image/png', data }] })), photo);
  await page.waitForFunction(() => document.querySelector('#chatAttachmentPanel [data-panel="name"]').textContent === 'foto-pilvo');
  assert.equal(await page.evaluate(() => window.__PILVO_ATTACHMENTS_READY), true);
  assert.deepEqual(errors.map(String), []);
  await context.close();
});

test('a file shared to the installed app arrives once, named as the share target stored it', async () => {
  const shared = Buffer.from('%PDF-1.4 kuitansi').toString('base64');
  const { context, page, errors, calls } = await openWithReader(() => ({ status: 503, body: { message: 'Belum tersedia.' } }), {
    path: '/?shared=1',
    beforeGoto: (opened) => opened.route('**/__pilvo_shared', (route) => route.fulfill({
      status: 200,
      headers: { 'content-type': 'application/pdf', 'content-disposition': 'attachment; filename="kuitansi listrik.pdf"' },
      body: Buffer.from(shared, 'base64'),
    })),
  });
  await statusReads(page, 'Belum tersedia.');
  assert.equal((await panel(page)).name, 'kuitansi listrik.pdf');
  assert.equal(calls[0].data, shared);
  assert.equal(new URL(page.url()).search, '', 'the query is gone, so a reload takes nothing again');
  assert.deepEqual(errors.map(String), []);
  await context.close();
});

describe('the photo being read', () => {
  test('survives a reload mid-reading and is read again by itself, recorded once; a result already read is not asked for again', async () => {
    const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
    const first = held();
    const calls = await reader(context, (body, n) => (n === 1 ? first.promise : ok(n === 2 ? RECEIPT : { ...RECEIPT, date: '2026-05-01' })));
    const photo = { name: 'struk-kopi.png', type: 'image/png', data: await drawPhoto(page, ['KOPI']) };

    await drop(page, [photo]);
    await until(() => calls.length === 1);
    await page.reload();
    await ready(page);
    first.release(ok(RECEIPT));
    await statusReads(page, SAVED_RECEIPT);
    assert.equal((await panel(page)).name, 'struk-kopi.png');
    assert.equal((await expenses(page)).length, 1);
    assert.equal(calls.length, 2);

    // Another photo whose result needs a look: after a reload the review comes back without a new reading.
    const old = { name: 'struk-lama.png', type: 'image/png', data: await drawPhoto(page, ['LAMA']) };
    await drop(page, [old]);
    await page.waitForSelector('#appDialog[open]');
    assert.equal(calls.length, 3);
    await page.reload();
    await ready(page);
    await statusReads(page, 'Periksa tanggal transaksi sebelum menyimpan.');
    await page.waitForSelector('#appDialog[open]');
    assert.equal(await page.inputValue('#field-documentDate'), '2026-05-01');
    assert.equal(calls.length, 3, 'the stored result is used');
    assert.equal((await expenses(page)).length, 1);
    assert.deepEqual(errors.map(String), []);
    await context.close();
  });

  test('read in two windows at once is recorded once', async () => {
    const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
    const second = await context.newPage();
    await second.goto(page.url());
    await ready(second);
    const both = held();
    const calls = await reader(context, async (body, n) => {
      if (n === 2) both.release();
      await both.promise;
      return ok(RECEIPT);
    });
    const photo = { name: 'struk-kopi.png', type: 'image/png', data: await drawPhoto(page, ['KOPI']) };

    await drop(page, [photo]);
    await drop(second, [photo]);
    const settled = (target) => target.waitForFunction(() => document.getElementById('chatAttachmentPanel').dataset.state === 'ready');
    await Promise.all([settled(page), settled(second)]);
    assert.equal(calls.length, 2, 'both windows asked before either saved');
    assert.deepEqual([(await panel(page)).status, (await panel(second)).status].sort(), [SAVED_RECEIPT, RECORDED].sort());
    assert.equal((await expenses(page)).length, 1);
    assert.equal((await attachmentItems(page)).length, 1);
    assert.deepEqual(errors.map(String), []);
    await context.close();
  });

  test('an account switch while it is read stores nothing, in either account', async () => {
    const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
    const answer = held();
    const calls = await reader(context, () => answer.promise);
    const photo = { name: 'struk.png', type: 'image/png', data: await drawPhoto(page, ['STRUK']) };
    const switchTo = (owner) => page.evaluate(async (id) => {
      const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
      await db.configureOwner(id, { claimLocal: false });
    }, owner);

    await drop(page, [photo]);
    await until(() => calls.length === 1);
    await switchTo('akun-lain');
    answer.release(ok(RECEIPT));
    await statusReads(page, 'Akun berubah. Pilih ulang foto pada akun yang benar.');
    assert.deepEqual(await expenses(page), []);
    await switchTo(null);
    assert.deepEqual(await expenses(page), []);
    assert.deepEqual(errors.map(String), []);
    await context.close();
  });

  test('belongs to its account: it leaves the view when another account becomes active and comes back with its own', async () => {
    const { context, page, errors, calls } = await openWithReader(() => ok({ ...RECEIPT, date: '2026-05-01' }));
    // The session changing as a sign-in or a sign-out changes it: the account, then the cloud's word.
    const becomeActive = (owner) => page.evaluate(async (id) => {
      const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
      await db.configureOwner(id, { claimLocal: false });
      window.dispatchEvent(new CustomEvent('pilvo:cloud', { detail: {} }));
    }, owner);
    const photo = { name: 'struk-lama.png', type: 'image/png', data: await drawPhoto(page, ['LAMA']) };

    await becomeActive('akun-a');
    await drop(page, [photo]);
    await page.waitForSelector('#appDialog[open]');
    await page.click('#dialogCancel');
    await statusReads(page, 'Periksa tanggal transaksi sebelum menyimpan.');

    await becomeActive(null);
    await page.waitForFunction(() => document.getElementById('chatAttachmentPanel').hidden);
    await becomeActive('akun-a');
    await statusReads(page, 'Periksa tanggal transaksi sebelum menyimpan.');
    assert.equal((await panel(page)).name, 'struk-lama.png');
    assert.equal(calls.length, 1, 'its stored result is used');
    assert.deepEqual(errors.map(String), []);
    await context.close();
  });
});

describe('statement screenshots', () => {
  test('read on the device, their text goes to the statement review and the panel is done', async () => {
    const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET, initScript: RECORD_SNAPSHOTS });
    // The recogniser itself is the statement import's to test: here a stand-in answers each image.
    await context.route('**/vendor/tesseract/tesseract.esm.min.js', (route) => route.fulfill({
      contentType: 'text/javascript',
      body: `export default {
        OEM: { LSTM_ONLY: 1 },
        createWorker: async (language, engine, { logger }) => ({
          async recognize() {
            logger({ status: 'recognizing text', progress: 0.5 });
            return { data: { text: '15/12/2026 Indomaret Sudirman -25.000' } };
          },
          async terminate() {},
        }),
      };`,
    }));
    const screens = [
      { name: 'mutasi-1.png', type: 'image/png', data: await drawPhoto(page, ['15/12/2026 Indomaret -25.000']) },
      { name: 'mutasi-2.png', type: 'image/png', data: await drawPhoto(page, ['16/12/2026 Gaji 5.000.000 CR']) },
    ];
    const chooser = page.waitForEvent('filechooser');
    await page.click('#chooseStatementScreenshots');
    await (await chooser).setFiles(screens.map((file) => ({ name: file.name, mimeType: file.type, buffer: Buffer.from(file.data, 'base64') })));
    await page.waitForFunction(() => document.getElementById('detailTitle')?.textContent === 'Periksa teks mutasi');
    assert.equal(await page.textContent('#detailSubtitle'), '2 foto mutasi · Dibaca di perangkat');
    assert.equal(await page.inputValue('#statementOcrText'), '15/12/2026 Indomaret Sudirman -25.000\n\n15/12/2026 Indomaret Sudirman -25.000');
    assert.equal((await panel(page)).shown, false);
    const lines = await page.evaluate(() => window.snapshots.map((s) => s.message).filter((m, i, all) => m && m !== all[i - 1]));
    assert.deepEqual(lines.slice(0, 4), [
      '2 gambar siap dibaca secara lokal.', 'Membaca 2 gambar di perangkat…', 'Menyiapkan pembaca lokal…', 'Membaca gambar 1 dari 2…',
    ]);
    assert.ok(lines.includes('Membaca gambar 1 dari 2 · 50%'), JSON.stringify(lines));
    assert.deepEqual(errors.map(String), []);
    await context.close();
  });

  test('commands are held back only while the screenshots are read; after a failed reading they go through', async () => {
    const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
    const engine = held();
    await context.route('**/vendor/tesseract/**', async (route) => {
      await engine.promise;
      await route.abort('failed').catch(() => {});
    });
    const screens = [
      { name: 'mutasi-1.png', type: 'image/png', data: await drawPhoto(page, ['15/12/2026 Indomaret -25.000']) },
      { name: 'mutasi-2.png', type: 'image/png', data: await drawPhoto(page, ['16/12/2026 Gaji 5.000.000 CR']) },
    ];

    await pick(page, '#statementScreenshots', screens);
    await page.waitForFunction(() => document.getElementById('chatAttachmentPanel').dataset.state === 'reading');
    assert.equal((await panel(page)).kind, 'Pembaca lokal');
    assert.equal((await panel(page)).name, '2 foto mutasi rekening');
    await send(page, 'beli kopi 25 ribu');
    await lastReply(page, 'Foto mutasi sedang dibaca di perangkat. Tunggu hasil peninjauannya.');
    assert.equal((await draft(page)).shown, false);
    await send(page, 'cek mutasi');
    await lastReply(page, 'Foto mutasi sedang kubaca di perangkat. Periksa hasilnya sebelum menyimpan.');

    engine.release();
    await statusReads(page, 'Foto belum dapat dibaca. Coba lagi.');
    assert.equal((await panel(page)).read, 'Coba lagi');
    await send(page, 'beli kopi 25 ribu');
    await lastReply(page, 'Aku siapkan pengeluaran Rp\u00a025.000. Tekan Simpan jika sudah sesuai.');
    assert.equal((await draft(page)).badge, 'Pengeluaran');
    assert.deepEqual(errors.map(String), []);
    await context.close();
  });
});
