import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { buildContext } from '../../interface/assistant-context.js';
import { durationMinutes } from '../../interface/command-pipeline.js';
import { greetingFor } from '../../interface/greeting.js';
import { localAnswer } from '../../interface/local-answers.js';
import { at, iso, pinZone, schedule } from './pinned-zone.mjs';

pinZone('Asia/Jakarta');

describe('greetingFor', () => {
  const expected = [
    [[0, 1, 2, 3, 4], 'Selamat malam'],
    [[5, 6, 7, 8, 9, 10], 'Selamat pagi'],
    [[11, 12, 13, 14], 'Selamat siang'],
    [[15, 16, 17, 18], 'Selamat sore'],
    [[19, 20, 21, 22, 23], 'Selamat malam'],
  ];
  for (const [hours, greeting] of expected) {
    test(`${hours.join(', ')}: ${greeting}`, () => {
      for (const hour of hours) assert.equal(greetingFor(hour), greeting, String(hour));
    });
  }
});

describe('durationMinutes', () => {
  const cases = [
    ['rapat tim besok jam 10 selama 2 jam', 120],
    ['rapat tim besok jam 10 selama 0 menit', 1],
    ['rapat tim besok jam 10 selama 30 jam', 1440],
    ['rapat tim besok jam 10 selama 1441 menit', 1440],
    ['rapat tim besok jam 10 SELAMA 45 Menit', 45],
    ['rapat selama  3jam', 180],
    ['rapat selama\t15 menit lalu makan selama 2 jam', 15],
    ['rapat tim besok jam 10', null],
    ['rapat selama dua jam', null],
    ['rapat selama 2 hari', null],
  ];
  for (const [command, minutes] of cases) {
    test(JSON.stringify(command), () => assert.equal(durationMinutes(command), minutes));
  }
});

describe('buildContext and the local answers it feeds', () => {
  const now = new Date(at('2026-12-15 08:00'));
  const today = ['06:00', '07:00', '09:00', '10:00', '12:00', '15:00', '19:30'].map((time, index) => schedule(`s${index}`, `2026-12-15 ${time}`, { title: `Kegiatan ${index + 1}` }));
  const items = [
    ...today,
    schedule('b1', '2026-12-16 10:00', { title: 'Rapat tim', subtitle: 'anggaran', details: 'bawa laptop', documents: ['a.pdf'] }),
    schedule('m1', '2026-11-15 07:30', { title: 'Bayar listrik', recurrence: { type: 'monthly', day: 15 } }),
    { id: 'a1', kind: 'alarm', type: 'alarm', title: 'Bangun', ringAt: iso('2026-12-16 05:00'), enabled: true, recurrence: { type: 'daily', hour: 5, minute: 0 } },
    { id: 'a2', kind: 'alarm', type: 'alarm', title: 'Mati', ringAt: iso('2026-12-16 06:00'), enabled: false },
    { id: 'e1', kind: 'finance', type: 'expense', amountIdr: 1000, description: 'kopi', occurredAt: iso('2026-12-15 07:00') },
  ];

  test('a greeting carries only the wall-clock time', () => {
    assert.deepEqual(JSON.parse(buildContext('halo', items, now)), { waktuLokal: new Date(2026, 11, 15, 8, 0).toString() });
  });

  test('a question about the agenda carries today and tomorrow', () => {
    const context = JSON.parse(buildContext('apa jadwal hari ini?', items, now));
    assert.deepEqual(Object.keys(context), ['waktuLokal', 'jadwalHariIni', 'jadwalBesok']);
    assert.deepEqual(context.jadwalHariIni.map((entry) => entry.judul), [
      'Kegiatan 1', 'Kegiatan 2', 'Bayar listrik', 'Kegiatan 3', 'Kegiatan 4', 'Kegiatan 5', 'Kegiatan 6', 'Kegiatan 7',
    ]);
    assert.deepEqual(context.jadwalBesok, [
      { judul: 'Rapat tim', subKegiatan: 'anggaran', detail: 'bawa laptop', dokumen: ['a.pdf'], waktu: 'Rab, 16 Des, 10.00' },
    ]);
    assert.equal(
      localAnswer('apa jadwal hari ini?', JSON.stringify(context)),
      'Jadwal hari ini: Kegiatan 1 (Sel, 15 Des, 06.00); Kegiatan 2 (Sel, 15 Des, 07.00); Bayar listrik (Sel, 15 Des, 07.30); '
        + 'Kegiatan 3 (Sel, 15 Des, 09.00); Kegiatan 4 (Sel, 15 Des, 10.00); dan 3 lainnya.',
    );
  });

  test('a question about alarms carries the enabled ones only', () => {
    const context = JSON.parse(buildContext('alarm apa yang aktif?', items, now));
    assert.deepEqual(context.alarm, [{ judul: 'Bangun', waktu: 'Rab, 16 Des, 05.00', pengulangan: 'setiap hari' }]);
    assert.equal(localAnswer('alarm apa yang aktif?', JSON.stringify(context)), 'Alarm aktif: Bangun (Rab, 16 Des, 05.00).');
  });

  test('a question about money carries this month\'s valid totals and the open accounts', () => {
    const money = [
      ...items,
      { id: 'e2', kind: 'finance', type: 'expense', amountIdr: 24_000, occurredAt: iso('2026-12-01 00:00'), accountId: 'acc' },
      { id: 'i1', kind: 'finance', type: 'income', amountIdr: 5_000_000, occurredAt: iso('2026-12-10 09:00'), accountId: 'acc' },
      // 30 November 23:30 WIB belongs to November, however the device's own zone reads it.
      { id: 'e3', kind: 'finance', type: 'expense', amountIdr: 90_000, occurredAt: iso('2026-11-30 23:30') },
      { id: 'bad', kind: 'finance', type: 'expense', amountIdr: 1.5, occurredAt: iso('2026-12-02 09:00') },
      { id: 'acc', kind: 'account', type: 'account', name: 'BCA', openingBalanceIdr: 100_000 },
      { id: 'old', kind: 'account', type: 'account', name: 'Lama', openingBalanceIdr: 5, archived: true },
    ];
    const context = JSON.parse(buildContext('berapa pengeluaran bulan ini?', money, now));
    assert.deepEqual(Object.keys(context), ['waktuLokal', 'keuanganBulanIni', 'rekening']);
    assert.deepEqual(context.keuanganBulanIni, { bulan: '2026-12', pemasukan: 5_000_000, pengeluaran: 25_000, sisaBulan: 4_975_000 });
    assert.deepEqual(context.rekening, [{ nama: 'BCA', saldo: 5_076_000 }]);
    assert.equal(localAnswer('berapa pengeluaran bulan ini?', JSON.stringify(context)), 'Pengeluaran bulan ini Rp\u00a025.000.');
    assert.equal(localAnswer('saldo total berapa?', JSON.stringify(context)),
      'Total uang di 1 rekening dan dompet yang kamu catat adalah Rp\u00a05.076.000. Transaksi lama yang belum ditautkan ke rekening tidak mengubah angka ini.');
  });

  test('a question about goals carries this month\'s goals in due-date order, a checklist counted from its steps', () => {
    const goals = [
      { id: 'g1', kind: 'goal', type: 'goal', title: 'Lari', targetValue: 50, currentValue: 20, unit: 'km', month: '2026-12', dueDate: '2026-12-31', createdAt: '2026-12-01T00:00:00.000Z' },
      { id: 'g2', kind: 'goal', type: 'goal', title: 'Baca', targetValue: 4, currentValue: 4, unit: 'buku', month: '2026-12', dueDate: '2026-12-20' },
      { id: 'g3', kind: 'goal', type: 'goal', title: 'Lalu', targetValue: 1, unit: 'tugas', month: '2026-11', dueDate: '2026-11-30' },
      // Counts saved beside the steps went stale: another device added two steps since.
      {
        id: 'g4', kind: 'goal', type: 'goal', title: 'Pindahan', period: 'month', month: '2026-12', dueDate: '2026-12-31', createdAt: '2026-12-02T00:00:00.000Z',
        steps: [{ id: 's1', title: 'Kardus', done: true }, { id: 's2', title: 'Truk', done: false }, { id: 's3', title: 'Kunci', done: false }],
        targetValue: 1, currentValue: 1, unit: 'langkah',
      },
    ];
    const context = JSON.parse(buildContext('bagaimana progres target?', goals, now));
    assert.deepEqual(context.targetBulanIni, [
      { judul: 'Baca', target: 4, progres: 4, satuan: 'buku', tenggat: '2026-12-20' },
      { judul: 'Lari', target: 50, progres: 20, satuan: 'km', tenggat: '2026-12-31' },
      { judul: 'Pindahan', target: 3, progres: 1, satuan: 'langkah', tenggat: '2026-12-31' },
    ]);
    assert.equal(localAnswer('bagaimana progres target bulan ini?', JSON.stringify(context)),
      'Target bulan ini: Baca 4 dari 4 buku; Lari 20 dari 50 km; Pindahan 1 dari 3 langkah.');
    assert.equal('keuanganBulanIni' in context, false);
  });

  test('no more than 15 schedules of a day are sent', () => {
    const busy = Array.from({ length: 20 }, (_, index) => schedule(`x${index}`, `2026-12-15 ${String(index + 1).padStart(2, '0')}:00`));
    assert.equal(JSON.parse(buildContext('agenda hari ini', busy, now)).jadwalHariIni.length, 15);
  });
});
