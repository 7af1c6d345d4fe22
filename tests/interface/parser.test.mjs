import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  EXPENSE_WORDS,
  INCOME_WORDS,
  MONTHS_ID,
  REMINDER_WORDS,
  cleanFinanceDescription,
  cleanReminderTitle,
  inferCategory,
  needsReminderClarification,
  normalizeText,
  parseAmount,
  parseClock,
  parseCommand,
  parseEventDate,
  setMonthlyOccurrence,
} from '../../interface/parser.js';

// Monday 14 December 2026, 17:30 on the wall clock. Expected times are built
// from local fields too, so the tables hold whatever zone the process runs in.
const NOW = new Date(2026, 11, 14, 17, 30);
const at = (year, month, day, hour = 0, minute = 0, second = 0) => new Date(year, month - 1, day, hour, minute, second);
const iso = (...fields) => at(...fields).toISOString();
const pick = (object, keys) => Object.fromEntries(keys.map((key) => [key, object[key]]));
const NO_CLOCK = 'Jam tidak disebutkan; sementara diatur pukul 09.00.';
const MEETING = 'Meeting-nya tentang apa? Sebutkan topik, orang, atau timnya supaya jadwalnya jelas.';
const NOTE = 'Pilvo belum menemukan tanggal atau nominal. Catatan umum belum disimpan pada versi ini.';

describe('keyword lists', () => {
  test('keep their entries and order', () => {
    assert.deepEqual(EXPENSE_WORDS, ['belanja', 'beli', 'bayar', 'keluar', 'pengeluaran', 'makan', 'minum', 'ongkir']);
    assert.deepEqual(INCOME_WORDS, ['gaji', 'pemasukan', 'pendapatan', 'terima', 'dapat bonus', 'dibayar']);
    assert.deepEqual(REMINDER_WORDS, ['ingatkan', 'jadwal', 'agenda', 'reminder', 'jangan lupa']);
    assert.equal(MONTHS_ID.length, 12);
    assert.equal(MONTHS_ID[0], 'januari');
    assert.equal(MONTHS_ID[4], 'mei');
    assert.equal(MONTHS_ID[11], 'desember');
  });
});

describe('normalizeText', () => {
  const cases = [
    ['  Beli   KOPI\t25 Ribu\n', 'beli kopi 25 ribu'],
    ['Rapat\u00a0Tim', 'rapat tim'],
    ['mau nge gym besok', 'mau nge-gym besok'],
    ['NGE   GYM', 'nge-gym'],
    ['nge\ngym lalu nge gym', 'nge-gym lalu nge-gym'],
    ['', ''],
    [' \t\n ', ''],
    [null, ''],
    [undefined, ''],
    [42, ''],
    [{ toString: () => 'alarm' }, ''],
  ];
  for (const [input, expected] of cases) {
    test(`${JSON.stringify(String(input))} -> ${JSON.stringify(expected)}`, () => {
      assert.equal(normalizeText(input), expected);
    });
  }
});

describe('parseAmount', () => {
  const cases = [
    // units and separators
    ['beli kopi 25 ribu', 25000],
    ['25rb', 25000],
    ['25.000', 25000],
    ['1,5 juta', 1500000],
    ['1.5 jt', 1500000],
    ['Rp250.000', 250000],
    ['rp 1.500.000', 1500000],
    ['Rp. 75.000', 75000],
    ['1.500,50', 1501],
    ['1.5', 2],
    ['2.5000', 3],
    ['0,5', 1],
    ['1,0005 ribu', 1001],
    // sentence punctuation after an amount keeps it whole
    ['beli kopi 25 ribu.', 25000],
    ['bayar listrik Rp250.000.', 250000],
    ['gaji 5 juta!', 5000000],
    ['beli roti 10rb, lalu pulang', 10000],
    ['berapa 20 ribu?', 20000],
    ['bayar kos Rp1.500.000,-', 1500000],
    ['bayar 25.000,-.', 25000],
    // clock times and dates are never money
    ['bayar jam 7', null],
    ['pukul 07.30 bayar parkir 5rb', 5000],
    ['jam 7 malam bayar 20 ribu', 20000],
    ['tanggal 5 desember 2026 bayar 50rb', 50000],
    ['setiap tanggal 12 bayar 300 ribu', 300000],
    ['bayar kos tanggal 5 sebesar 1500 ribu', 1500000],
    ['pinjam 50 ribu', 50000],
    // the first free-standing number decides
    ['beli 2 kopi 25 ribu', 2],
    ['kopi25 ribu', null],
    ['beli kopi', null],
    ['25.ribu', null],
    // zero, fractions of a rupiah and unsafe sizes give nothing
    ['0 ribu', null],
    ['0,4', null],
    ['9007199254740991', Number.MAX_SAFE_INTEGER],
    ['9007199254740992', null],
    ['99999999999999999999 juta', null],
    ['', null],
    [null, null],
  ];
  for (const [input, expected] of cases) {
    test(`${JSON.stringify(input)} -> ${expected}`, () => {
      assert.equal(parseAmount(input), expected);
    });
  }
});

describe('parseClock', () => {
  const cases = [
    ['jam 7', { hour: 7, minute: 0, dayOffset: 0 }],
    ['pukul 07.30', { hour: 7, minute: 30, dayOffset: 0 }],
    ['jam 7:05', { hour: 7, minute: 5, dayOffset: 0 }],
    ['jam7 pagi', { hour: 7, minute: 0, dayOffset: 0 }],
    ['jam 23.59', { hour: 23, minute: 59, dayOffset: 0 }],
    ['jam 0', { hour: 0, minute: 0, dayOffset: 0 }],
    // dayparts
    ['jam 12 pagi', { hour: 0, minute: 0, dayOffset: 0 }],
    ['jam 12 siang', { hour: 12, minute: 0, dayOffset: 0 }],
    ['jam 1 siang', { hour: 13, minute: 0, dayOffset: 0 }],
    ['jam 11 siang', { hour: 11, minute: 0, dayOffset: 0 }],
    ['jam 3 sore', { hour: 15, minute: 0, dayOffset: 0 }],
    ['jam 7.15 malam', { hour: 19, minute: 15, dayOffset: 0 }],
    ['jam 12 malam', { hour: 0, minute: 0, dayOffset: 1 }],
    ['jam 12.30 malam', { hour: 0, minute: 30, dayOffset: 1 }],
    ['jam 1 malam', { hour: 1, minute: 0, dayOffset: 1 }],
    ['jam 19 pagi', { hour: 19, minute: 0, dayOffset: 0 }],
    ['jam 15 sore', { hour: 15, minute: 0, dayOffset: 0 }],
    // no clock
    ['jam 24', null],
    ['jam 7.60', null],
    ['jam 25 lalu jam 7', null],
    ['jam 123', null],
    ['pinjam 5 juta', null],
    ['2 jam lagi', null],
    ['', null],
  ];
  for (const [input, expected] of cases) {
    test(`${JSON.stringify(input)}`, () => {
      assert.deepEqual(parseClock(input), expected);
    });
  }
});

describe('parseEventDate', () => {
  const cases = [
    ['rapat', at(2026, 12, 14, 9)],
    ['rapat besok', at(2026, 12, 15, 9)],
    ['rapat lusa jam 10', at(2026, 12, 16, 10)],
    ['besok atau lusa', at(2026, 12, 15, 9)],
    ['tanggal 20', at(2026, 12, 20, 9)],
    ['tanggal 20 mei', at(2026, 5, 20, 9)],
    ['tanggal 20 mei 2027 jam 8.45', at(2027, 5, 20, 8, 45)],
    ['tanggal 3 2027', at(2027, 12, 3, 9)],
    // a word that is not a month means the current month
    ['rapat tanggal 20 jam 9', at(2026, 12, 20, 9)],
    ['tanggal 20 bulan depan', at(2026, 12, 20, 9)],
    ['besok tanggal 2', at(2026, 12, 2, 9)],
    // day numbers past the month's end roll over
    ['tanggal 31 februari', at(2026, 3, 3, 9)],
    ['tanggal 31 november 2026', at(2026, 12, 1, 9)],
    ['tanggal 0', at(2026, 12, 14, 9)],
    ['tanggal 45 mei', at(2026, 12, 14, 9)],
    ['setiap tanggal 5 jam 7', at(2026, 12, 14, 7)],
    // midnight closes the day
    ['jam 12 malam', at(2026, 12, 15, 0)],
    ['besok jam 12 malam', at(2026, 12, 16, 0)],
    ['jam 12 pagi', at(2026, 12, 14, 0)],
    ['tanggal 31 desember jam 1 malam', at(2027, 1, 1, 1)],
  ];
  for (const [input, expected] of cases) {
    test(`${JSON.stringify(input)} -> ${expected.toString()}`, () => {
      const result = parseEventDate(input, NOW);
      assert.equal(result.getTime(), expected.getTime());
    });
  }

  test('does not change now', () => {
    const now = new Date(NOW);
    parseEventDate('besok tanggal 20 jam 7', now);
    assert.equal(now.getTime(), NOW.getTime());
  });
});

describe('setMonthlyOccurrence', () => {
  const cases = [
    ['later this month', at(2026, 12, 14, 8), 20, NOW, at(2026, 12, 20, 8)],
    ['passed this month', at(2026, 12, 14, 7), 5, NOW, at(2027, 1, 5, 7)],
    ['clamped to a 30-day month', at(2027, 4, 10, 9), 31, at(2027, 4, 1), at(2027, 4, 30, 9)],
    ['clamped in the following month', at(2027, 1, 31, 9), 31, at(2027, 1, 31, 12), at(2027, 2, 28, 9)],
    ['leap February', at(2028, 1, 31, 9), 30, at(2028, 1, 31, 12), at(2028, 2, 29, 9)],
    ['equal to now is not later', at(2026, 12, 1, 17, 30), 14, NOW, at(2027, 1, 14, 17, 30)],
    ['one minute after now', at(2026, 12, 1, 17, 31), 14, NOW, at(2026, 12, 14, 17, 31)],
    ['December into January', at(2026, 12, 31, 23, 59), 31, at(2027, 1, 1), at(2027, 1, 31, 23, 59)],
  ];
  for (const [name, target, day, after, expected] of cases) {
    test(name, () => {
      const result = setMonthlyOccurrence(target, day, after);
      assert.equal(result.getTime(), expected.getTime());
    });
  }
});

describe('cleanReminderTitle', () => {
  const cases = [
    ['ingatkan saya besok minum obat', 'minum obat'],
    ['ingatkan bayar listrik besok jam 7 malam 250 ribu', 'bayar listrik 250 ribu'],
    ['jadwal gym setiap tanggal 5 jam 7 pagi', 'gym'],
    ['rapat besok jam 10', 'rapat'],
    ['meeting pagi besok jam 9', 'meeting pagi'],
    ['saya akan rapat tim hari ini pukul 13.00', 'rapat tim'],
    ['aku mau jogging lusa', 'jogging'],
    ['aku ingin jadwalkan untuk potong rambut', 'potong rambut'],
    ['jangan lupa reminder agenda tanggal 20 mei', 'agenda tanggal 20 mei'],
    ['rapat besok jam 10.', 'rapat'],
    ['jam 7 malamnya makan', 'malamnya makan'],
    ['besok jam 9', ''],
  ];
  for (const [input, expected] of cases) {
    test(`${JSON.stringify(input)} -> ${JSON.stringify(expected)}`, () => {
      assert.equal(cleanReminderTitle(input), expected);
    });
  }
});

describe('needsReminderClarification', () => {
  const cases = [
    ['rapat', true],
    ['meeting', true],
    ['Rapat Pagi', true],
    ['meeting malam', true],
    ['rapat tim', false],
    ['meeting pagi besok', false],
    ['rapat  pagi siang', false],
    ['', false],
    [null, false],
  ];
  for (const [input, expected] of cases) {
    test(`${JSON.stringify(input)} -> ${expected}`, () => {
      assert.equal(needsReminderClarification(input), expected);
    });
  }
});

describe('cleanFinanceDescription', () => {
  const cases = [
    ['beli kopi 25 ribu', 'beli kopi'],
    ['makan siang 35rb kemarin', 'makan siang'],
    ['bayar listrik Rp250.000', 'bayar listrik'],
    ['hari ini beli 2 roti 10rb', 'beli roti'],
    ['bayar kos Rp1.500.000,- bulan ini', 'bayar kos bulan ini'],
    ['beli kopi 25 ribu.', 'beli kopi'],
    ['beli kopi 25 ribu, enak', 'beli kopi, enak'],
    ['terima transfer 1,5 juta', 'terima transfer'],
    ['25 ribu', ''],
  ];
  for (const [input, expected] of cases) {
    test(`${JSON.stringify(input)} -> ${JSON.stringify(expected)}`, () => {
      assert.equal(cleanFinanceDescription(input), expected);
    });
  }
});

describe('inferCategory', () => {
  const cases = [
    ['gaji bulan desember', 'income', 'Gaji'],
    ['terima transfer', 'income', 'Pemasukan lain'],
    ['dapat bonus beli kopi', 'income', 'Pemasukan lain'],
    ['belanja di supermarket', 'expense', 'Belanja'],
    ['beli kopi', 'expense', 'Belanja'],
    ['makan kopi', 'expense', 'Makanan & minuman'],
    ['ngopi di restoran', 'expense', 'Makanan & minuman'],
    ['isi bensin', 'expense', 'Transportasi'],
    ['bayar gojek', 'expense', 'Transportasi'],
    ['bayar listrik', 'expense', 'Tagihan'],
    ['bayar PDAM air', 'expense', 'Tagihan'],
    ['bayar kursus', 'expense', 'Lainnya'],
    ['', 'expense', 'Lainnya'],
  ];
  for (const [text, type, expected] of cases) {
    test(`${type}: ${JSON.stringify(text)} -> ${expected}`, () => {
      assert.equal(inferCategory(text, type), expected);
    });
  }
});

describe('parseCommand', () => {
  const cases = [
    // empty
    ['', { type: 'unknown', confidence: 0, issues: ['Perintah masih kosong.'] }],
    [' \n\t ', { type: 'unknown', confidence: 0, issues: ['Perintah masih kosong.'] }],

    // alarms are claimed first, and keep the raw sentence
    ['Alarm besok jam 7 pagi', { type: 'alarm', ringAt: iso(2026, 12, 15, 7), sourceText: 'Alarm besok jam 7 pagi', issues: [] }],
    ['bangunkan saya jam 5 maaf jam 6', { type: 'alarm', ringAt: iso(2026, 12, 15, 6), sourceText: 'bangunkan saya jam 5 maaf jam 6' }],
    ['rapat jam 5 maaf jam 6', { type: 'reminder', eventAt: iso(2026, 12, 14, 5) }],

    // monthly goals
    ['target baca 5 buku', {
      type: 'goal', confidence: 0.85, title: 'baca', targetValue: 5, currentValue: 0, unit: 'buku',
      month: '2026-12', dueDate: '2026-12-31', category: 'Belajar', issues: [],
    }],
    ['target menabung 2 juta bulan depan', {
      type: 'goal', title: 'menabung', targetValue: 2000000, unit: 'rupiah', month: '2027-01', dueDate: '2027-01-31', category: 'Keuangan',
    }],
    ['rencana bulan depan lari 50 km', { type: 'goal', title: 'lari', targetValue: 50, unit: 'km', month: '2027-01', category: 'Kesehatan' }],
    ['target olahraga', { type: 'goal', title: 'olahraga', targetValue: 1, unit: 'tugas', category: 'Kesehatan' }],
    ['Target belajar 20 jam bulan ini', { type: 'goal', title: 'belajar', targetValue: 20, unit: 'jam', month: '2026-12', category: 'Belajar' }],
    ['target tabungan rp 500.000.', { type: 'goal', title: 'tabungan', targetValue: 500000, unit: 'rupiah', category: 'Keuangan' }],
    ['target nge gym 12 kali', { type: 'goal', title: 'nge-gym', targetValue: 12, unit: 'kali', category: 'Kesehatan' }],
    ['target merapikan rumah', { type: 'goal', title: 'merapikan rumah', unit: 'tugas', category: 'Pribadi' }],
    ['target 3 tugas', { type: 'goal', title: 'Target bulanan', targetValue: 3, unit: 'tugas' }],
    ['targetnya beli sepatu 300rb', { type: 'expense', amountIdr: 300000 }],
    ['rencana liburan', { type: 'note' }],

    // money
    ['beli kopi 25 ribu', {
      type: 'expense', confidence: 0.92, amountIdr: 25000, description: 'beli kopi', category: 'Belanja',
      account: 'Tunai', occurredAt: iso(2026, 12, 14, 17, 30), issues: [],
    }],
    ['makan siang 35rb kemarin', {
      type: 'expense', amountIdr: 35000, description: 'makan siang', category: 'Makanan & minuman', occurredAt: iso(2026, 12, 13, 17, 30),
    }],
    ['gaji 5 juta', { type: 'income', amountIdr: 5000000, description: 'gaji', category: 'Gaji' }],
    ['terima transfer 1,5 juta', { type: 'income', amountIdr: 1500000, category: 'Pemasukan lain' }],
    ['bayar listrik Rp250.000', { type: 'expense', amountIdr: 250000, description: 'bayar listrik', category: 'Tagihan' }],
    ['beli kopi 25 ribu.', { type: 'expense', amountIdr: 25000, description: 'beli kopi' }],
    ['bayar listrik Rp250.000.', { type: 'expense', amountIdr: 250000, description: 'bayar listrik' }],
    ['Makan bakso 15RB!', { type: 'expense', amountIdr: 15000, description: 'makan bakso', category: 'Makanan & minuman' }],
    ['dibayar klien 2 juta', { type: 'income', amountIdr: 2000000, description: 'dibayar klien' }],
    ['terima kasih sudah bayar 50rb', { type: 'income', amountIdr: 50000 }],
    ['jangan lupa beli susu 20rb', { type: 'expense', amountIdr: 20000, description: 'jangan lupa beli susu' }],
    ['jadwal bayar 50rb', { type: 'expense', amountIdr: 50000 }],
    ['beli kopi besok 25 ribu', { type: 'expense', amountIdr: 25000, description: 'beli kopi besok', occurredAt: iso(2026, 12, 14, 17, 30) }],

    // an explicit reminder wins over an amount
    ['ingatkan bayar listrik besok jam 7 malam 250 ribu', {
      type: 'reminder', title: 'bayar listrik 250 ribu', eventAt: iso(2026, 12, 15, 19), remindAt: iso(2026, 12, 15, 18, 30), issues: [],
    }],
    ['jangan lupa beli susu besok 20rb', { type: 'reminder', title: 'beli susu 20rb', eventAt: iso(2026, 12, 15, 9), issues: [NO_CLOCK] }],
    ['agenda setiap tanggal 1 bayar kos 1 juta', { type: 'reminder', title: 'agenda bayar kos 1 juta', recurrence: { type: 'monthly', day: 1 } }],

    // schedules
    ['rapat besok jam 10', {
      type: 'reminder', confidence: 0.94, title: 'rapat', eventAt: iso(2026, 12, 15, 10), remindAt: iso(2026, 12, 15, 9, 30),
      recurrence: null, clarification: MEETING, issues: [],
    }],
    ['meeting pagi besok jam 9', { type: 'reminder', title: 'meeting', eventAt: iso(2026, 12, 15, 9), clarification: MEETING }],
    ['rapat tim besok jam 10', { type: 'reminder', title: 'rapat tim', clarification: '' }],
    ['ingatkan saya besok minum obat', {
      type: 'reminder', confidence: 0.72, title: 'minum obat', eventAt: iso(2026, 12, 15, 9), issues: [NO_CLOCK], clarification: '',
    }],
    ['jadwal gym setiap tanggal 5 jam 7 pagi', {
      type: 'reminder', title: 'gym', eventAt: iso(2027, 1, 5, 7), recurrence: { type: 'monthly', day: 5 },
    }],
    ['jadwal bayar kos setiap tanggal 31 jam 8', {
      type: 'reminder', title: 'bayar kos', eventAt: iso(2026, 12, 31, 8), recurrence: { type: 'monthly', day: 31 },
    }],
    ['jadwal arisan setiap tanggal 45 jam 8', { type: 'reminder', eventAt: iso(2026, 12, 31, 8), recurrence: { type: 'monthly', day: 31 } }],
    ['jadwal arisan setiap tanggal 0 jam 8', { type: 'reminder', eventAt: iso(2027, 1, 1, 8), recurrence: { type: 'monthly', day: 1 } }],
    ['jadwal kumpul setiap tanggal 14 jam 18', { type: 'reminder', eventAt: iso(2026, 12, 14, 18), recurrence: { type: 'monthly', day: 14 } }],
    ['jadwal kumpul setiap tanggal 14 jam 17.30', { type: 'reminder', eventAt: iso(2027, 1, 14, 17, 30) }],
    ['rapat tanggal 20 jam 9 bahas anggaran', { type: 'reminder', title: 'rapat tanggal 20 bahas anggaran', eventAt: iso(2026, 12, 20, 9) }],
    ['seminar lusa', { type: 'reminder', title: 'seminar', eventAt: iso(2026, 12, 16, 9), issues: [NO_CLOCK] }],
    ['jadwal', { type: 'reminder', title: 'Pengingat', eventAt: iso(2026, 12, 14, 9), issues: [NO_CLOCK] }],
    ['pukul 06.15 jalan pagi', { type: 'reminder', title: 'jalan pagi', eventAt: iso(2026, 12, 14, 6, 15) }],
    ['jam 12 siang makan bersama', { type: 'reminder', eventAt: iso(2026, 12, 14, 12) }],
    ['jam 11 siang servis motor', { type: 'reminder', eventAt: iso(2026, 12, 14, 11) }],
    // midnight is the end of the day said
    ['jam 12 malam tidur', { type: 'reminder', title: 'tidur', eventAt: iso(2026, 12, 15, 0), remindAt: iso(2026, 12, 14, 23, 30) }],
    ['besok jam 12 malam nonton', { type: 'reminder', eventAt: iso(2026, 12, 16, 0) }],
    ['jam 12 pagi tidur', { type: 'reminder', eventAt: iso(2026, 12, 14, 0) }],
    ['jam 1 malam cek server', { type: 'reminder', eventAt: iso(2026, 12, 15, 1) }],
    ['jadwal ronda setiap tanggal 14 jam 12 malam', { type: 'reminder', eventAt: iso(2026, 12, 15, 0), recurrence: { type: 'monthly', day: 15 } }],
    ['jadwal ronda setiap tanggal 13 jam 12 malam', { type: 'reminder', eventAt: iso(2027, 1, 14, 0), recurrence: { type: 'monthly', day: 14 } }],
    // an impossible clock counts as none
    ['besok jam 24 rapat tim', { type: 'reminder', eventAt: iso(2026, 12, 15, 9), issues: [NO_CLOCK] }],
    ['rapat jam 7.60', { type: 'note' }],

    // anything else
    ['halo', { type: 'note', confidence: 0.65, title: 'halo', issues: [NOTE] }],
    ['kopi 25 ribu', { type: 'note', title: 'kopi 25 ribu' }],
    ['Apa kabar   Pilvo?', { type: 'note', title: 'apa kabar pilvo?', sourceText: 'Apa kabar   Pilvo?' }],
  ];
  for (const [input, expected] of cases) {
    test(`${JSON.stringify(input)} -> ${expected.type}`, () => {
      const draft = parseCommand(input, NOW);
      assert.deepEqual(pick(draft, Object.keys(expected)), expected);
      if (!('sourceText' in expected)) assert.equal(draft.sourceText, input);
    });
  }

  test('non-text input is treated as empty', () => {
    for (const input of [null, undefined, 42, {}, ['alarm jam 7'], Symbol('x')]) {
      assert.deepEqual(parseCommand(input, NOW), { type: 'unknown', confidence: 0, sourceText: '', issues: ['Perintah masih kosong.'] });
    }
  });

  test('a finance draft carries exactly its fields', () => {
    assert.deepEqual(Object.keys(parseCommand('gaji 5 juta', NOW)).sort(), [
      'account', 'amountIdr', 'category', 'confidence', 'description', 'issues', 'occurredAt', 'sourceText', 'type',
    ]);
  });

  test('a schedule draft carries exactly its fields', () => {
    assert.deepEqual(Object.keys(parseCommand('rapat besok jam 10', NOW)).sort(), [
      'clarification', 'confidence', 'eventAt', 'issues', 'recurrence', 'remindAt', 'sourceText', 'title', 'type',
    ]);
  });

  test('the same sentence at the same now gives the same draft and leaves now alone', () => {
    const now = new Date(NOW);
    const first = parseCommand('ingatkan bayar listrik besok jam 7 malam 250 ribu', now);
    assert.deepEqual(parseCommand('ingatkan bayar listrik besok jam 7 malam 250 ribu', now), first);
    assert.equal(now.getTime(), NOW.getTime());
  });

  test('a year boundary and a leap day move with the calendar', () => {
    const newYearsEve = at(2026, 12, 31, 20);
    assert.equal(parseCommand('rapat tim besok jam 8', newYearsEve).eventAt, iso(2027, 1, 1, 8));
    assert.equal(parseCommand('target baca 2 buku bulan depan', newYearsEve).month, '2027-01');
    assert.equal(parseCommand('makan 20rb kemarin', at(2028, 3, 1, 12)).occurredAt, iso(2028, 2, 29, 12));
  });

  test('an unreadable now falls back to the current wall clock instead of failing', () => {
    const draft = parseCommand('rapat tim besok jam 10', new Date(NaN));
    assert.equal(draft.type, 'reminder');
    assert.ok(!Number.isNaN(Date.parse(draft.eventAt)));
  });
});
