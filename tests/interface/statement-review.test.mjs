// The review's rules that need no page: the proposed category of a row, the
// counts and states the review shows, statement text kept as text, and the
// screenshot reader refusing what it cannot read before loading anything.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { OCR_TEXT, readStatementScreenshots } from '../../interface/statement-ocr.js';
import { initialChoice, proposedCategory, reviewMarkup } from '../../interface/statement-review.js';
import { pinZone } from './pinned-zone.mjs';

pinZone('Asia/Jakarta');

describe('proposedCategory', () => {
  const cases = [
    ['income', 'GAJI PT MAJU', 'Gaji'], ['income', 'Payroll Desember', 'Gaji'], ['income', 'UPAH HARIAN', 'Gaji'],
    ['income', 'Refund kopi', 'Pemasukan lain'], ['expense', 'GOFOOD Nasi Goreng', 'Makanan & minuman'],
    ['expense', 'GrabFood', 'Makanan & minuman'], ['expense', 'GRAB RIDE', 'Transportasi'], ['expense', 'Pertamina SPBU', 'Transportasi'],
    ['expense', 'Token PLN', 'Tagihan'], ['expense', 'Telkomsel wifi', 'Tagihan'], ['expense', 'Klinik Sehat', 'Kesehatan'],
    ['expense', 'Apotik K24', 'Kesehatan'], ['expense', 'INDOMARET', 'Belanja'], ['expense', 'Superindo', 'Belanja'],
    ['expense', 'Transfer ke Budi', 'Lainnya'], ['expense', '', 'Lainnya'],
    // Substrings, in rule order: "tol" in "stola" is transport, "mart" in "Martabak" is shopping.
    ['expense', 'Stola batik', 'Transportasi'], ['expense', 'Martabak manis', 'Belanja'],
  ];
  for (const [type, description, category] of cases) {
    test(`${type} "${description}" is proposed as ${category}`, () => assert.equal(proposedCategory({ type, description }), category));
  }
});

describe('reviewMarkup', () => {
  const rows = [
    { date: '2026-12-15', type: 'expense', amountIdr: 25000, description: '<img src=x onerror=alert(1)> & "Kopi"', status: 'missing', match: null, category: 'Lainnya' },
    { date: '2026-12-15', type: 'expense', amountIdr: 10000, description: 'Parkir', status: 'review', match: { description: '<b>Parkir</b>' }, category: 'Transportasi' },
    { date: '2026-12-16', type: 'income', amountIdr: 5000000, description: 'GAJI', status: 'matched', match: { description: 'GAJI' }, category: 'Gaji' },
  ];
  const markup = reviewMarkup(rows, rows.map(initialChoice), { skipped: 2 });

  test('counts the rows by state and says how many were skipped', () => {
    assert.match(markup, /1 belum dicatat · 1 perlu diperiksa · 1 sudah dicatat\. Centang transaksi yang benar-benar belum ada, lalu periksa kategori dan toko\./);
    assert.match(markup, /2 baris dilewati karena tanggal atau nominalnya tidak terbaca\./);
    assert.doesNotMatch(reviewMarkup(rows, rows.map(initialChoice)), /dilewati/);
  });

  test('statement and stored texts stay text', () => {
    assert.doesNotMatch(markup, /<img|<b>/);
    assert.match(markup, /&lt;img src=x onerror=alert\(1\)&gt; &amp; &quot;Kopi&quot;/);
    assert.match(markup, /mirip dengan “&lt;b&gt;Parkir&lt;\/b&gt;”/);
  });

  test('missing rows start ticked, rows to review unticked, recorded rows cannot be ticked and get no fields', () => {
    const entries = markup.split('<li ').slice(1);
    assert.match(entries[0], /type="checkbox"[^>]* checked/);
    assert.doesNotMatch(entries[1], /checked/);
    assert.match(entries[2], /disabled/);
    assert.match(entries[0], /<option value="Lainnya" selected>/);
    assert.match(entries[1], /<option value="Transportasi" selected>/);
    assert.doesNotMatch(entries[2], /<select|Toko \(opsional\)/);
    assert.match(entries[2], /Sudah dicatat/);
    assert.match(entries[0], /Belum dicatat/);
  });
});

describe('readStatementScreenshots refuses before loading the reader', () => {
  const image = (type = 'image/png', size = 1000) => ({ type, size, name: 'mutasi.png' });
  const cases = [
    ['no images', [], OCR_TEXT.count],
    ['six images', Array.from({ length: 6 }, () => image()), OCR_TEXT.count],
    ['a GIF', [image('image/gif')], OCR_TEXT.type],
    ['a PDF among images', [image(), image('application/pdf')], OCR_TEXT.type],
    ['an image over 8 MiB', [image('image/jpeg', 8 * 1024 * 1024 + 1)], OCR_TEXT.type],
  ];
  for (const [name, files, message] of cases) {
    test(name, async () => {
      const calls = [];
      await assert.rejects(readStatementScreenshots(files, (...args) => calls.push(args)), { message, userMessage: message });
      assert.deepEqual(calls, []);
    });
  }

  test('a signal that has fired already cancels before anything starts', async () => {
    const calls = [];
    await assert.rejects(readStatementScreenshots([image('image/webp')], (...args) => calls.push(args), AbortSignal.abort()), { name: 'AbortError', message: 'Dibatalkan' });
    assert.deepEqual(calls, []);
  });
});
