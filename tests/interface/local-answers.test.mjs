import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { localAnswer } from '../../interface/local-answers.js';

// A wall-clock date in the browser's own date-string form, as the page sends it.
const NOW = new Date(2026, 11, 15, 9, 5).toString();
const entries = (count, prefix = 'Kegiatan') => Array.from({ length: count }, (_, index) => ({ judul: `${prefix} ${index + 1}`, waktu: `Sen, 15 Des, 0${index}.00` }));

describe('localAnswer', () => {
  const cases = [
    ['halo', {}, 'Halo! Aku siap membantu jadwal, catatan, keuangan, dan pertanyaanmu.'],
    ['  Selamat Pagi!! ', {}, 'Halo! Aku siap membantu jadwal, catatan, keuangan, dan pertanyaanmu.'],
    ['hai pilvo', {}, null],
    ['jam berapa sekarang?', { waktuLokal: NOW }, 'Sekarang Selasa, 15 Desember 2026 pukul 09.05.'],
    ['tanggal berapa hari ini', { waktuLokal: NOW }, 'Sekarang Selasa, 15 Desember 2026 pukul 09.05.'],
    ['jam berapa sekarang?', { waktuLokal: 'bukan waktu' }, null],
    ['total uang saya berapa?', {}, 'Belum ada rekening yang ditambahkan. Tambahkan rekening atau dompet di Keuangan untuk melihat total uangmu.'],
    ['saldo semua', { rekening: [] }, 'Belum ada rekening yang ditambahkan. Tambahkan rekening atau dompet di Keuangan untuk melihat total uangmu.'],
    ['uang saya sekarang', { rekening: [{ nama: 'BCA', saldo: 1500000 }, { nama: 'Tunai', saldo: 25000 }] },
      'Total uang di 2 rekening dan dompet yang kamu catat adalah Rp\u00a01.525.000. Transaksi lama yang belum ditautkan ke rekening tidak mengubah angka ini.'],
    ['berapa pengeluaran bulan ini', { keuanganBulanIni: { pemasukan: 5000000, pengeluaran: 1250000, sisaBulan: 3750000 } }, 'Pengeluaran bulan ini Rp\u00a01.250.000.'],
    ['pemasukan bulan ini', { keuanganBulanIni: { pemasukan: 5000000, pengeluaran: 1250000, sisaBulan: 3750000 } }, 'Pemasukan bulan ini Rp\u00a05.000.000.'],
    ['cek selisih', { keuanganBulanIni: { pemasukan: 5000000, pengeluaran: 1250000, sisaBulan: 3750000 } },
      'Bulan ini pemasukan Rp\u00a05.000.000, pengeluaran Rp\u00a01.250.000, dan selisih Rp\u00a03.750.000.'],
    ['berapa pengeluaran bulan ini', {}, null],
    ['apa jadwal hari ini?', { jadwalHariIni: [], jadwalBesok: [] }, 'Belum ada agenda hari ini.'],
    ['agenda besok apa saja', { jadwalHariIni: [], jadwalBesok: [] }, 'Belum ada agenda besok.'],
    ['apa jadwal hari ini?', { jadwalHariIni: [{ judul: 'Rapat tim', waktu: 'Sel, 15 Des, 10.00' }, { judul: 'Olahraga' }] },
      'Jadwal hari ini: Rapat tim (Sel, 15 Des, 10.00); Olahraga.'],
    ['apa jadwal hari ini?', { jadwalHariIni: entries(7) },
      'Jadwal hari ini: Kegiatan 1 (Sen, 15 Des, 00.00); Kegiatan 2 (Sen, 15 Des, 01.00); Kegiatan 3 (Sen, 15 Des, 02.00); Kegiatan 4 (Sen, 15 Des, 03.00); Kegiatan 5 (Sen, 15 Des, 04.00); dan 2 lainnya.'],
    ['apa jadwal hari ini?', { jadwalHariIni: entries(5) },
      'Jadwal hari ini: Kegiatan 1 (Sen, 15 Des, 00.00); Kegiatan 2 (Sen, 15 Des, 01.00); Kegiatan 3 (Sen, 15 Des, 02.00); Kegiatan 4 (Sen, 15 Des, 03.00); Kegiatan 5 (Sen, 15 Des, 04.00).'],
    ['apa jadwal besok?', { jadwalHariIni: [] }, null],
    ['target bulan ini apa', { targetBulanIni: [{ judul: 'Baca', progres: 2, target: 4, satuan: 'buku' }, { judul: 'Lari', target: 20, satuan: 'km' }] },
      'Target bulan ini: Baca 2 dari 4 buku; Lari 0 dari 20 km.'],
    ['progres berapa', { targetBulanIni: [] }, 'Belum ada target bulanan yang dicatat.'],
    ['alarm apa yang aktif', { alarm: [{ judul: 'Bangun', waktu: 'Rab, 16 Des, 05.00' }] }, 'Alarm aktif: Bangun (Rab, 16 Des, 05.00).'],
    ['ada alarm?', { alarm: [] }, null],
    ['alarm kapan', { alarm: [] }, 'Belum ada alarm aktif.'],
    ['siapa presiden pertama?', { jadwalHariIni: [] }, null],
    ['', {}, null],
    ['   ', {}, null],
  ];
  for (const [question, context, expected] of cases) {
    test(`${JSON.stringify(question)} with ${Object.keys(context).join(', ') || 'an empty context'}`, () => {
      assert.equal(localAnswer(question, JSON.stringify(context)), expected);
      // The context may also come as the object itself.
      assert.equal(localAnswer(question, context), expected);
    });
  }

  test('a context that is not JSON gives no answer, even to a greeting', () => {
    for (const context of ['{', 'halo', undefined]) assert.equal(localAnswer('halo', context), null);
  });

  test('without a time in the context the clock answer uses now', () => {
    assert.match(localAnswer('jam berapa', '{}'), /^Sekarang \S+, \d{1,2} \S+ \d{4} pukul \d{2}\.\d{2}\.$/);
  });

  test('rules are tried in order: the clock question wins over the agenda', () => {
    assert.equal(localAnswer('jam berapa jadwal hari ini', { waktuLokal: NOW, jadwalHariIni: [] }), 'Sekarang Selasa, 15 Desember 2026 pukul 09.05.');
  });

  test('stored titles pass through as text', () => {
    const title = '<img src=x onerror="alert(1)">';
    assert.equal(localAnswer('apa jadwal hari ini', { jadwalHariIni: [{ judul: title }] }), `Jadwal hari ini: ${title}.`);
  });
});
