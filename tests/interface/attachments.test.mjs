// Attachments and read documents on fake-indexeddb: the attach field's limits,
// the document job slot per account, document notes kept once per file, and the
// rules of files dropped into the conversation (what a sentence asks, recent
// dates, categories, when a receipt is saved without asking, failure texts).
import 'fake-indexeddb/auto';
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { attachmentItems } from '../../interface/attachments.js';
import {
  attachmentCommandIntent, categoryFor, isRecentTransactionDate, readingErrorText, resultOfExpense, savesAutomatically,
  suggestedDestination,
} from '../../interface/chat-attachment-rules.js';
import { readReview, reviewDestination } from '../../interface/chat-attachment-review.js';
import * as db from '../../interface/db.js';
import { documentJob } from '../../interface/document-jobs.js';
import { NOTES_KEY, saveDocumentNote } from '../../interface/document-notes.js';
import { reducedSize } from '../../interface/document-upload.js';
import { createReceiptCheckout } from '../../interface/receipt-checkout.js';
import { receiptFingerprint, saveReceiptExpense } from '../../interface/receipt-store.js';
import { fileSize } from '../../interface/formats.js';
import { freshStore } from './db-scenarios.mjs';
import { pinZone } from './pinned-zone.mjs';

pinZone('Asia/Jakarta');

const MIB = 1024 * 1024;
const file = (size, name = 'berkas.jpg', type = 'image/jpeg') => new File([new Uint8Array(size)], name, { type });
const refusal = (run) => {
  try {
    run();
  } catch (error) {
    return error;
  }
  return assert.fail('expected a refusal');
};
const attachmentsStored = async () => (await db.listItems()).filter((item) => item.kind === 'attachment');

beforeEach(async () => {
  await freshStore(db);
});

describe('the attach field', () => {
  test('up to five files of 10 MB together become attachment items with references; empty files do not count', () => {
    const cases = [
      { title: 'five small files', files: [1, 2, 3, 4, 5].map((n) => file(n * 100, `f${n}.jpg`)), made: 5 },
      { title: 'exactly 10 MB', files: [file(5 * MIB, 'a.pdf', 'application/pdf'), file(5 * MIB, 'b.pdf', 'application/pdf')], made: 2 },
      { title: 'empty files left out', files: [file(0), file(0), file(10, 'isi.jpg'), file(0), file(0), file(0)], made: 1 },
      { title: 'no file at all', files: [file(0)], made: 0 },
      { title: 'six files', files: [1, 2, 3, 4, 5, 6].map((n) => file(n)), refused: true },
      { title: 'two files of 6 MB', files: [file(6 * MIB), file(6 * MIB)], refused: true },
    ];
    for (const c of cases) {
      if (c.refused) {
        assert.equal(refusal(() => attachmentItems(c.files)).userMessage, 'Pilih maksimal 5 berkas dengan total 10 MB.', c.title);
        continue;
      }
      const { items, references } = attachmentItems(c.files);
      assert.equal(items.length, c.made, c.title);
      for (const [index, item] of items.entries()) {
        assert.equal(item.kind, 'attachment', c.title);
        assert.ok(item.blob.size > 0, c.title);
        assert.deepEqual(references[index], { id: item.id, name: item.name, size: item.blob.size }, c.title);
      }
    }
  });
});

describe('the document job slot', () => {
  const photo = file(20, 'struk.jpg');

  test('one job per account: put replaces, get reads, a delete for an older job leaves the newer one', async () => {
    assert.equal(await documentJob('get'), null);
    await documentJob('put', { id: 'pertama', file: photo, monthlyPlanId: null, result: null });
    const newer = await documentJob('put', { id: 'kedua', file: photo, monthlyPlanId: 'rencana', result: { amountIdr: 5 } });
    assert.equal(newer.owner, 'local');
    assert.deepEqual((await documentJob('get')).result, { amountIdr: 5 });
    assert.equal((await documentJob('delete', 'pertama'))?.id, 'kedua', 'the late delete leaves the newer job');
    const stored = await documentJob('get');
    assert.equal(stored.id, 'kedua');
    assert.equal(stored.monthlyPlanId, 'rencana');
    assert.equal(await stored.file.text(), await photo.text(), 'the photo itself is kept');
    assert.equal(await documentJob('delete', 'kedua'), null);
    assert.equal(await documentJob('get'), null);
  });

  test('jobs of two accounts on one device do not see each other; a put for an account no longer active is refused', async () => {
    await db.configureOwner('akun-a', { claimLocal: false });
    await documentJob('put', { id: 'milik-a', file: photo });
    await db.configureOwner('akun-b', { claimLocal: false });
    assert.equal(await documentJob('get'), null);
    await documentJob('put', { id: 'milik-b', file: photo });
    await assert.rejects(documentJob('put', { id: 'salah', file: photo }, { owner: 'akun-a' }),
      { message: 'Akun berubah. Pilih ulang foto pada akun yang benar.' });
    assert.equal((await documentJob('delete', 'milik-a')).id, 'milik-b', 'an id of another account removes nothing here');
    await db.configureOwner('akun-a', { claimLocal: false });
    assert.equal((await documentJob('get')).id, 'milik-a');
  });
});

describe('a document kept as a note', () => {
  // Local storage as the page has it, failing writes when `full`.
  const storage = () => {
    const values = new Map();
    return {
      full: false,
      getItem: (key) => values.get(key) ?? null,
      setItem(key, value) {
        if (this.full) throw new DOMException('penuh', 'QuotaExceededError');
        values.set(key, String(value));
      },
      removeItem: (key) => values.delete(key),
    };
  };
  const notesIn = (store) => JSON.parse(store.getItem(NOTES_KEY));
  const pdf = (text = '%PDF-1.4 kontrak sewa') => new File([text], 'kontrak.pdf', { type: 'application/pdf' });
  const options = (store, iso) => ({ storage: store, now: () => new Date(iso), doc: null });

  test('the same file twice is one note with the latest title and text and one attachment item; other notes stay as they were', async () => {
    const store = storage();
    store.setItem(NOTES_KEY, JSON.stringify([{ fields: { title: 'Ide lama', note: 'tetap' }, createdAt: '2026-01-01T00:00:00.000Z' }]));
    const first = await saveDocumentNote(pdf(), { title: 'Kontrak', text: 'versi satu' }, options(store, '2026-03-01T02:00:00.000Z'));
    const second = await saveDocumentNote(pdf(), { title: 'Kontrak sewa', text: 'versi dua' }, options(store, '2026-03-02T02:00:00.000Z'));
    const notes = notesIn(store);
    assert.equal(notes.length, 2);
    assert.deepEqual(notes[0], { fields: { title: 'Ide lama', note: 'tetap' }, createdAt: '2026-01-01T00:00:00.000Z' });
    assert.deepEqual(notes[1], second);
    assert.deepEqual(second.fields.attachments, first.fields.attachments);
    assert.equal(second.fields.title, 'Kontrak sewa');
    assert.equal(second.fields.note, 'versi dua');
    assert.equal(second.fields.documents, '');
    assert.equal(second.createdAt, '2026-03-01T02:00:00.000Z');
    assert.equal(second.updatedAt, '2026-03-02T02:00:00.000Z');
    assert.match(second.documentFingerprint, /^[0-9a-f]{64}$/);
    const files = await attachmentsStored();
    assert.deepEqual(files.map((item) => item.id), [second.fields.attachments[0].id]);
    assert.equal(second.fields.attachments[0].size, pdf().size);
    // Another file is another note.
    await saveDocumentNote(pdf('%PDF-1.4 lain'), { title: 'Lain', text: '' }, options(store, '2026-03-03T02:00:00.000Z'));
    assert.equal(notesIn(store).length, 3);
  });

  test('an unreadable list is left as it is; a full storage keeps no attachment item behind', async () => {
    for (const text of ['{"bukan":"daftar"}', 'bukan json']) {
      const store = storage();
      store.setItem(NOTES_KEY, text);
      await assert.rejects(saveDocumentNote(pdf(), { title: 'Kontrak', text: '' }, options(store, '2026-03-01T02:00:00.000Z')),
        { userMessage: 'Catatan lama belum dapat dibaca; tidak diubah.' });
      assert.equal(store.getItem(NOTES_KEY), text);
    }
    const store = storage();
    store.full = true;
    await assert.rejects(saveDocumentNote(pdf(), { title: 'Kontrak', text: '' }, options(store, '2026-03-01T02:00:00.000Z')),
      { userMessage: 'Penyimpanan penuh. Catatan belum disimpan.' });
    assert.deepEqual(await attachmentsStored(), []);
  });
});

test('a reviewed file is saved for the account it was read under: once another is active, no destination stores anything', async () => {
  const photo = new File(['struk kopi'], 'struk.png', { type: 'image/png' });
  const values = { title: 'Kopi Kenangan', text: 'TOTAL 47.500', amountIdr: 47500, date: '2026-03-01', category: 'Makanan' };
  await db.configureOwner('akun-b', { claimLocal: false });
  const store = new Map();
  const storage = { getItem: (key) => store.get(key) ?? null, setItem: (key, value) => store.set(key, value), removeItem: (key) => store.delete(key) };
  const saves = {
    expense: () => saveReceiptExpense(photo, values, { owner: 'akun-a' }),
    checkout: async () => createReceiptCheckout({ ...values, planId: null, fingerprint: await receiptFingerprint(photo) }, { owner: 'akun-a' }),
    note: () => saveDocumentNote(photo, values, { owner: 'akun-a', storage, doc: null }),
  };
  for (const [destination, save] of Object.entries(saves)) {
    await assert.rejects(save(), { code: 'owner_changed' }, destination);
  }
  assert.deepEqual(await db.listItems(), [], 'nothing in the active account');
  assert.equal(store.size, 0, 'no note');
  await db.configureOwner('akun-a', { claimLocal: false });
  assert.deepEqual(await db.listItems(), [], 'nor in the account it was read under');
});

describe('what a sentence asks of an attached file', () => {
  test('the first matching rule decides', () => {
    const cases = [
      ['tolong checkout belanja bulanan', 'checkout'],
      ['Struk bulanan ini', 'checkout'],
      ['catat sebagai pemasukan', 'income'],
      ['ini pendapatan bulan ini', 'income'],
      ['masukkan ke pengeluaran', 'expense'],
      ['expense please', 'expense'],
      ['tambah ke daftar belanja', 'checkout'],
      ['simpan sebagai catatan', 'note'],
      ['simpan catatan', 'note'],
      ['catat dokumen ini', 'note'],
      ['  BACA ini  ', 'auto'],
      ['periksa nota', 'auto'],
      ['invoice', 'auto'],
      ['pemasukan dari struk', 'income'],
      ['rapat besok jam 10', null],
      ['bacaan', null],
      ['', null],
    ];
    for (const [text, intent] of cases) assert.equal(attachmentCommandIntent(text), intent, text);
  });
});

describe('reading results', () => {
  test('a recent transaction date lies from 180 days before today to one day after', () => {
    const today = '2026-12-20';
    const cases = [
      ['2026-12-20', true], ['2026-12-21', true], ['2026-12-22', false],
      ['2026-06-23', true], ['2026-06-22', false], ['2026-06-04', false],
      ['2026-02-30', false], ['20-12-2026', false], ['', false], [undefined, false],
    ];
    for (const [key, recent] of cases) assert.equal(isRecentTransactionDate(key, today), recent, String(key));
  });

  test('the category follows the words of the result, then its own category', () => {
    const cases = [
      [{ merchant: 'Kopi Kenangan' }, 'Makanan'],
      [{ title: 'Apotek K-24', category: 'Belanja' }, 'Kesehatan'],
      [{ text: 'SALON CANTIK' }, 'Perawatan'],
      [{ merchant: 'Ace Hardware' }, 'Rumah'],
      [{ merchant: 'Toko Maju', category: 'Olahraga' }, 'Olahraga'],
      [{ merchant: 'Toko Maju', category: 'Elektronik' }, 'Lainnya'],
      [{}, 'Lainnya'],
    ];
    for (const [result, category] of cases) assert.equal(categoryFor(result), category, JSON.stringify(result));
  });

  test('a receipt is saved without asking only when it is clear and asked for as an expense or nothing', () => {
    const receipt = { documentType: 'receipt', merchant: 'Toko Maju', amountIdr: 50000, date: '2026-12-19' };
    const cases = [
      [receipt, null, true],
      [receipt, 'auto', true],
      [receipt, 'expense', true],
      [receipt, 'income', false],
      [receipt, 'note', false],
      [{ ...receipt, documentType: 'document', destination: 'expense' }, null, true],
      [{ ...receipt, documentType: 'document' }, null, false],
      [{ ...receipt, merchant: '', title: 'Belanja' }, null, true],
      [{ ...receipt, merchant: ' ' }, null, false],
      [{ ...receipt, amountIdr: 0 }, null, false],
      [{ ...receipt, amountIdr: 12.5 }, null, false],
      [{ ...receipt, amountIdr: '50000' }, null, false],
      [{ ...receipt, date: '2026-06-01' }, null, false],
      [{ ...receipt, date: '' }, null, false],
    ];
    for (const [result, preferred, saved] of cases) {
      assert.equal(savesAutomatically(result, preferred, '2026-12-20'), saved, `${JSON.stringify(result)} ${preferred}`);
    }
  });

  test('where a result goes: what was asked, a receipt to expenses, else its own destination, else a note', () => {
    const cases = [
      ['income', { documentType: 'receipt' }, 'income', 'income'],
      ['auto', { documentType: 'receipt' }, 'expense', 'expense'],
      [null, { destination: 'income' }, 'income', 'income'],
      [null, { destination: 'archive' }, 'archive', 'note'],
      [null, {}, 'note', 'note'],
    ];
    for (const [preferred, result, suggested, reviewed] of cases) {
      assert.equal(suggestedDestination(preferred, result), suggested);
      assert.equal(reviewDestination(preferred, result), reviewed, 'the review offers only its four destinations');
    }
  });

  test('an expense recorded before stands for its receipt', () => {
    const expense = {
      type: 'expense', description: 'Toko Maju', amountIdr: 50000, category: 'Belanja', sourceText: 'TOTAL 50.000',
      occurredAt: '2026-12-19T05:00:00.000Z',
    };
    assert.deepEqual(resultOfExpense({ ...expense, receiptDate: '2026-12-18' }), {
      documentType: 'receipt', destination: 'expense', merchant: 'Toko Maju', amountIdr: 50000, category: 'Belanja',
      date: '2026-12-18', text: 'TOTAL 50.000', items: [],
    });
    assert.equal(resultOfExpense(expense).date, '2026-12-19', 'without a receipt date, the day it occurred');
  });

  test('failure texts: a time-out, the network (online or not), the reader\'s own message, else a general one', () => {
    const timeout = new DOMException('Waktu permintaan habis.', 'TimeoutError');
    const cases = [
      [timeout, true, 'Pembacaan terlalu lama. Foto tetap terlampir; coba lagi atau isi manual.'],
      [new TypeError('Pembaca foto tidak dapat dihubungi. Coba lagi.'), true, 'Pembaca struk belum dapat dihubungi. Foto tetap terlampir; coba lagi atau isi manual.'],
      [new Error('Failed to fetch'), false, 'Perangkat sedang offline. Foto tetap terlampir; coba lagi setelah terhubung.'],
      [new Error('NetworkError when attempting to fetch resource.'), true, 'Pembaca struk belum dapat dihubungi. Foto tetap terlampir; coba lagi atau isi manual.'],
      [new Error('Pembaca dokumen sedang sibuk.'), true, 'Pembaca dokumen sedang sibuk.'],
      [new Error(''), true, 'Berkas belum dapat dibaca. Coba lagi atau isi manual.'],
    ];
    for (const [error, online, text] of cases) assert.equal(readingErrorText(error, { online }), text, error.message);
  });
});

describe('the review form\'s values', () => {
  const form = (values) => new Map(Object.entries({
    documentDestination: 'expense', documentTitle: ' Toko Maju ', documentAmount: '50000', documentDate: '2026-12-19',
    category: 'Makanan', documentText: 'TOTAL 50.000', documentPlan: '', ...values,
  }));

  test('each destination asks for what it needs', () => {
    assert.deepEqual(readReview(form()), {
      destination: 'expense', title: 'Toko Maju', text: 'TOTAL 50.000', amountIdr: 50000, date: '2026-12-19', category: 'Makanan', planId: '',
    });
    assert.deepEqual(readReview(Object.fromEntries(form({ documentDestination: 'note', documentAmount: '' }))), {
      destination: 'note', title: 'Toko Maju', text: 'TOTAL 50.000',
    }, 'the popup view\'s plain values, a note needing no amount');
    const refusals = [
      [{ documentTitle: '   ' }, 'Isi judul.'],
      [{ documentAmount: '0' }, 'Periksa total Rupiah, harus lebih dari nol.'],
      [{ documentAmount: '12,5' }, 'Periksa total Rupiah, harus lebih dari nol.'],
      [{ documentAmount: '99999999999999999' }, 'Periksa total Rupiah, harus lebih dari nol.'],
      [{ documentDate: '2026-02-30' }, 'Isi tanggal transaksi yang benar.'],
      [{ documentDestination: 'checkout' }, 'Pilih rencana belanja untuk struk ini.'],
    ];
    for (const [values, text] of refusals) assert.equal(refusal(() => readReview(form(values))).userMessage, text, JSON.stringify(values));
  });
});

test('the copy sent for reading is at most 2048 pixels on its longer side, never enlarged', () => {
  const cases = [[4000, 3000, 2048, 1536], [3000, 4000, 1536, 2048], [1200, 900, 1200, 900], [5000, 1, 2048, 1], [2049, 2049, 2048, 2048]];
  for (const [width, height, w, h] of cases) assert.deepEqual(reducedSize(width, height), { width: w, height: h }, `${width}×${height}`);
});

test('file sizes are shown in B, KB and MB', () => {
  const cases = [[0, '0 B'], [512, '512 B'], [1024, '1 KB'], [98_304, '96 KB'], [1_572_864, '1,5 MB'], [10 * MIB, '10 MB']];
  for (const [bytes, text] of cases) assert.equal(fileSize(bytes), text, String(bytes));
});
