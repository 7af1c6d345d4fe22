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

  test('no more than 15 schedules of a day are sent', () => {
    const busy = Array.from({ length: 20 }, (_, index) => schedule(`x${index}`, `2026-12-15 ${String(index + 1).padStart(2, '0')}:00`));
    assert.equal(JSON.parse(buildContext('agenda hari ini', busy, now)).jadwalHariIni.length, 15);
  });
});
