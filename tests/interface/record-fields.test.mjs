import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { fieldLabel, fieldValue } from '../../interface/record-fields.js';
import { iso, pinZone } from './pinned-zone.mjs';

const zone = pinZone('Asia/Jakarta');
// The Indonesian currency format puts a no-break space after "Rp".
const rupiah = (digits) => `Rp\u00a0${digits}`;

describe('fieldLabel', () => {
  const cases = [
    ['title', undefined, 'Judul'],
    ['eventAt', 'reminder', 'Waktu'],
    ['amountIdr', 'finance', 'Jumlah'],
    ['category', 'finance', 'Kategori'],
    ['category', 'goal', 'Bidang'],
    ['name', 'attachment', 'Nama berkas'],
    ['name', 'account', 'Nama rekening'],
    ['name', 'financeChoice', 'Nama'],
    ['note', undefined, 'Catatan'],
    ['done', 'todo', 'Selesai'],
    ['ringAt', 'alarm', 'Waktu alarm'],
    ['openingBalanceIdr', 'account', 'Saldo awal'],
    ['attachments', 'shoppingPlan', 'Lampiran'],
    // Unknown fields, also names that exist on every object, are named as such.
    ['lastSeenBy', 'reminder', 'Bagian lain (lastSeenBy)'],
    ['toString', undefined, 'Bagian lain (toString)'],
    ['constructor', 'goal', 'Bagian lain (constructor)'],
    ['__proto__', 'attachment', 'Bagian lain (__proto__)'],
  ];
  for (const [field, kind, label] of cases) {
    test(`${field}${kind ? ` of ${kind}` : ''} reads "${label}"`, () => assert.equal(fieldLabel(field, kind), label));
  }
});

describe('fieldValue', () => {
  // Each case: field, stored value, text shown (in WIB).
  const cases = [
    ['eventAt', iso('2026-12-16 10:00'), '16 Des 2026, 10.00'],
    ['remindAt', iso('2026-12-16 00:30'), '16 Des 2026, 00.30'],
    ['occurredAt', '2026-12-15T23:59:00+07:00', '15 Des 2026, 23.59'],
    ['amountIdr', 1250000, rupiah('1.250.000')],
    ['totalIdr', '75000', rupiah('75.000')],
    ['amountIdr', null, 'kosong'],
    ['done', true, 'Ya'],
    ['enabled', false, 'Tidak'],
    ['day', '2026-12-16', '16 Des 2026'],
    ['month', '2026-12', 'Desember 2026'],
    ['day', '2026-02-30', '2026-02-30'],
    ['recurrence', null, 'Sekali'],
    ['recurrence', { type: 'monthly', day: 31 }, 'Setiap bulan, tanggal 31'],
    ['recurrence', { type: 'daily', hour: 6, minute: 0 }, 'Setiap hari'],
    ['durationMinutes', 90, '90 menit'],
    ['targetValue', 1234.5, '1.234,5'],
    ['attachments', [{ id: 'a', name: 'nota.jpg', size: 10 }, { id: 'b', name: 'ktp.png', size: 20 }], 'nota.jpg, ktp.png'],
    ['completedOccurrences', ['2026-12-16', '2027-01-16', '2027-02-16', '2027-03-16', '2027-04-16'], '16 Des 2026, 16 Jan 2027, 16 Feb 2027 dan 2 lainnya'],
    ['steps', [], 'kosong'],
    ['plan', { title: 'Belanja bulanan', budget: 500000 }, 'Belanja bulanan'],
    ['plan', { budget: 500000, items: [] }, '2 isian'],
    ['items', [[1, 2], { x: 1 }], '2 isian, 1 isian'],
    ['title', '', 'kosong'],
    ['title', undefined, 'kosong'],
    ['title', '  rapat\n\ttim  ', 'rapat tim'],
    ['title', 'a'.repeat(100), `${'a'.repeat(79)}…`],
    ['logoDataUrl', 'data:image/png;base64,iVBORw0KGgo=', 'gambar'],
    // Whatever a field holds comes out as plain text (the caller escapes it), never JSON.
    ['note', '<img src=x onerror=alert(1)>', '<img src=x onerror=alert(1)>'],
    ['lastSeenBy', { device: 'laptop', at: 3 }, '2 isian'],
    ['confidence', Number.NaN, 'kosong'],
  ];
  for (const [field, value, shown] of cases) {
    test(`${field} ${JSON.stringify(value) ?? 'undefined'} reads "${shown}"`, () => assert.equal(fieldValue(field, value), shown));
  }

  test('an instant is told in the chosen zone, not the device\'s', () => {
    const instant = iso('2026-12-16 23:30');
    assert.equal(fieldValue('eventAt', instant), '16 Des 2026, 23.30');
    zone.zone = 'Asia/Jayapura';
    try {
      assert.equal(fieldValue('eventAt', instant), '17 Des 2026, 01.30');
      // A day is a day wherever it is read.
      assert.equal(fieldValue('day', '2026-12-16'), '16 Des 2026');
    } finally {
      zone.zone = 'Asia/Jakarta';
    }
  });
});
