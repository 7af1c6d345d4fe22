// The statement grammars: dates and amounts as Indonesian and English exports
// write them, delimited text, CSV/TSV exports (fixtures per format), the PDF
// line grammar with page text built from positioned items, and the screenshot
// grammar that must never take a balance for a transaction.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';

import {
  STATEMENT_TEXT, parseDelimited, parseStatementAmount, parseStatementCsv, parseStatementDate, parseStatementOcr,
  parseStatementText, pdfPageText, readStatement,
} from '../../interface/statement-reader.js';

const fixture = (name) => readFile(new URL(`../fixtures/statements/${name}`, import.meta.url), 'utf8');
const row = (date, type, amountIdr, description) => ({ date, type, amountIdr, description });

describe('parseStatementDate', () => {
  const cases = [
    ['5 Agustus 2024', '2024-08-05'], ['05/08/24', '2024-08-05'], ['5-8-2024', '2024-08-05'], ['2024-08-05', '2024-08-05'],
    ['15/12/2026', '2026-12-15'], ['15 Des 2026', '2026-12-15'], ['15-12-26', '2026-12-15'], ['  15 DESEMBER 2026 ', '2026-12-15'],
    ['1 Mei 2026', '2026-05-01'], ['1 May 2026', '2026-05-01'], ['3 okt 2026', '2026-10-03'], ['3 Oct 2026', '2026-10-03'],
    ['08/05/2024', '2024-05-08'], ['29/02/2028', '2028-02-29'], ['31/12/99', '2099-12-31'], ['15/12-2026', '2026-12-15'],
    ['31/02/2024', null], ['5 Foo 2024', null], ['29/02/2026', null], ['0/12/2026', null], ['15/13/2026', null],
    ['2024-8-5', null], ['15 Des 26', null], ['15.12.2026', null], ['12/15/2026', null], ['', null], [null, null],
    ['15 De 2026', null], ['2026/12/15', null], ['15/12/2026 10:00', null],
  ];
  for (const [text, expected] of cases) {
    test(`${JSON.stringify(text)} gives ${expected}`, () => assert.equal(parseStatementDate(text), expected));
  }
});

describe('parseStatementAmount', () => {
  const cases = [
    ['Rp 1.234.567', 1234567], ['1.234,56', 1235], ['1,234.56', 1235], ['(15.000)', 15000], ['-50.000', 50000],
    ['1.250.000,00', 1250000], ['1,250,000.00', 1250000], ['Rp 25.000', 25000], ['IDR 25,000', 25000], ['rp25.000', 25000],
    ['+75.000', 75000], ['25000', 25000], ['25000.00', 25000], ['25000,50', 25001], [' 1 250 000 ', 1250000],
    [12500, 12500], [-99.6, 100], ['9.007.199.254.740.991', 9007199254740991],
    // Separators that group no thousands are a misread, never a guessed amount.
    ['12,5', null], ['1.2.3', null], ['1.250,000', null], ['1,250.000.00', null], ['1.25.000', null], ['1234.567.000', null],
    ['0,00', null], ['0,40', null], ['-', null], ['', null], ['abc', null], ['25.000 DB', null], ['--5', null], ['5-', null],
    ['9.007.199.254.740.993', null], [0, null], [Number.NaN, null], [Infinity, null], [null, null],
  ];
  for (const [text, expected] of cases) {
    test(`${JSON.stringify(text)} gives ${expected}`, () => assert.equal(parseStatementAmount(text), expected));
  }
});

describe('parseDelimited', () => {
  test('picks the delimiter that splits the first line most, the earlier one on a tie', () => {
    assert.deepEqual(parseDelimited('a;b,c,d\n1;2,3,4'), [['a;b', 'c', 'd'], ['1;2', '3', '4']]);
    assert.deepEqual(parseDelimited('a;b,c\n1;2,3'), [['a', 'b,c'], ['1', '2,3']]);
    assert.deepEqual(parseDelimited('a\tb\tc;d'), [['a', 'b', 'c;d']]);
    assert.deepEqual(parseDelimited('tanpa pemisah\nbaris dua'), [['tanpa pemisah'], ['baris dua']]);
  });

  test('quoted cells keep delimiters, doubled quotes and line ends; cells are trimmed', () => {
    const text = 'x,y\r\n"a, ""b""", c \r\n"multi\nline",2\r"last",3';
    assert.deepEqual(parseDelimited(text), [['x', 'y'], ['a, "b"', 'c'], ['multi\nline', '2'], ['last', '3']]);
  });

  test('CRLF counts once, empty rows go, and the last row needs no line end', () => {
    assert.deepEqual(parseDelimited('a;b\r\n\r\n;\r\n\n1;2'), [['a', 'b'], ['1', '2']]);
    assert.deepEqual(parseDelimited('a;b;'), [['a', 'b', '']]);
    assert.deepEqual(parseDelimited(''), []);
  });
});

describe('parseStatementCsv', () => {
  test('a semicolon export with BOM, CRLF, preamble, quoted cells and Debit/Kredit columns', async () => {
    const rows = parseStatementCsv(await fixture('semicolon-debit-kredit.csv'));
    assert.deepEqual([...rows], [
      row('2026-12-01', 'income', 12500000, 'GAJI PT MAJU JAYA'),
      row('2026-12-03', 'expense', 125000, 'INDOMARET; CABANG "SUDIRMAN"'),
      row('2026-12-05', 'expense', 1250000, 'TRANSFER KE BUDI'),
      row('2026-12-07', 'expense', 45000, '<b>GOFOOD</b> NASI GORENG'),
    ]);
    // 31 February, an amount of 12,5 and a row with both debit and credit; the balance line is no transaction.
    assert.equal(rows.skipped, 3);
  });

  test('an Amount column with DB/CR, signed amounts and English or two-digit dates', async () => {
    const rows = parseStatementCsv(await fixture('amount-type.csv'));
    assert.deepEqual([...rows], [
      row('2026-12-15', 'expense', 1250000, 'PLN Token, Listrik'),
      row('2026-12-15', 'income', 10000000, 'Salary December'),
      row('2026-12-16', 'expense', 25000, 'Grab ride'),
      row('2026-12-16', 'income', 75000, 'Refund marketplace'),
    ]);
    // An unsigned amount without a type, and a row without a description.
    assert.equal(rows.skipped, 2);
  });

  test('a TSV export with Uraian, Mutasi and Jenis columns', async () => {
    assert.deepEqual([...parseStatementCsv(await fixture('tab-separated.tsv'))], [
      row('2026-12-20', 'expense', 25000, 'Apotik Sehat'),
      row('2026-12-21', 'income', 1235, 'Bunga tabungan'),
    ]);
  });

  test('debit or credit alone decides; both filled without an amount column is skipped', () => {
    const csv = (line) => [...parseStatementCsv(`Tanggal;Keterangan;Debit;Kredit\n${line}`)];
    assert.deepEqual(csv('01/08/2024;Toko;;10.000'), [row('2024-08-01', 'income', 10000, 'Toko')]);
    assert.deepEqual(csv('01/08/2024;Toko;10.000;'), [row('2024-08-01', 'expense', 10000, 'Toko')]);
    assert.deepEqual(csv('01/08/2024;Toko;10.000;10.000'), []);
  });

  test('the direction cell and the sign of the amount', () => {
    const csv = (type, amount) => [...parseStatementCsv(`Date,Description,Amount,Type\n01/08/2024,Toko,${amount},${type}`)];
    for (const type of ['CR', 'c', 'Credit', 'kredit', 'income', 'Pemasukan']) assert.equal(csv(type, '25.000')[0]?.type, 'income', type);
    for (const type of ['DB', 'd', 'dr', 'Debit', 'expense', 'pengeluaran']) assert.equal(csv(type, '25.000')[0]?.type, 'expense', type);
    assert.deepEqual(csv('', '-25.000'), [row('2024-08-01', 'expense', 25000, 'Toko')]);
    assert.deepEqual(csv('', '25.000'), []);
    assert.deepEqual(csv('lain', '-25.000'), [row('2024-08-01', 'expense', 25000, 'Toko')]);
  });

  test('descriptions are cut to 160 characters without splitting a character', () => {
    const long = `${'🙂'.repeat(100)}${'x'.repeat(100)}`;
    const [only] = parseStatementCsv(`Tanggal;Keterangan;Debit\n01/08/2024;${long};1.000`);
    assert.equal(Array.from(only.description).length, 160);
    assert.equal(only.description, `${'🙂'.repeat(100)}${'x'.repeat(60)}`);
  });

  test('a missing date header or missing columns are refused with their messages', () => {
    assert.throws(() => parseStatementCsv('Waktu;Keterangan;Debit\n01/08/2024;Toko;1.000'), { message: STATEMENT_TEXT.noDateHeader, userMessage: STATEMENT_TEXT.noDateHeader });
    assert.throws(() => parseStatementCsv('Tanggal Transaksi;Keterangan;Debit'), { message: STATEMENT_TEXT.noDateHeader });
    assert.throws(() => parseStatementCsv('Tanggal;Nama;Debit\n01/08/2024;Toko;1.000'), { message: STATEMENT_TEXT.noColumns });
    assert.throws(() => parseStatementCsv('Tanggal;Keterangan;Saldo\n01/08/2024;Toko;1.000'), { message: STATEMENT_TEXT.noColumns });
  });
});

describe('parseStatementText (PDF lines)', () => {
  test('one transaction per line: date, shortest description, amount, marker; a balance may follow', () => {
    const text = [
      'PT BANK CONTOH TBK',
      'Periode 01/12/2026 - 31/12/2026',
      '01/12/2026 GAJI PT MAJU 12.500.000,00 CR 12.750.000,00',
      '03/12/2026 TRF 1.000 KE BUDI 50.000,00 DB 12.700.000,00',
      '  2026-12-04 Kopi Kenangan Rp 45.000 dr  ',
      '05-12-26 Bunga +1.234,56 kredit',
      '06/12/2026 Setor tunai 100.000 DEBIT',
      '07/12/2026 SALDO AWAL 1.000.000',
      '31/02/2026 Tanggal salah 10.000 DB',
      '08/12/2026 Nominal salah 12,5 DB',
      '08/12/2026 10.000 DB',
      'DB 09/12/2026 Marker first 10.000',
      '09/12/2026 Marker glued 10.000DB',
    ].join('\n');
    const rows = parseStatementText(text);
    assert.deepEqual([...rows], [
      row('2026-12-01', 'income', 12500000, 'GAJI PT MAJU'),
      row('2026-12-03', 'expense', 50000, 'TRF 1.000 KE BUDI'),
      row('2026-12-04', 'expense', 45000, 'Kopi Kenangan'),
      row('2026-12-05', 'income', 1235, 'Bunga'),
      row('2026-12-06', 'expense', 100000, 'Setor tunai'),
    ]);
    // Dated, marked lines that could not be read: 31 February, 12,5 and a line without a description.
    assert.equal(rows.skipped, 3);
  });
});

describe('pdfPageText', () => {
  const item = (str, x, y) => ({ str, transform: [1, 0, 0, 1, x, y] });

  test('items read top down, a line per baseline within 3 units, each line left to right', () => {
    const items = [
      item('DB', 400, 700.5), item('50.000,00', 300, 701.8), item('01/12/2026', 40, 700), item('KOPI', 120, 699),
      item('Mutasi Rekening', 40, 760), item('', 10, 760), item('  ', 10, 730), { type: 'beginMarkedContent' },
      item('02/12/2026', 40, 680), item('GAJI', 120, 680), item('1.000.000,00', 300, 680), item('CR', 400, 680),
    ];
    assert.equal(pdfPageText(items), [
      'Mutasi Rekening',
      '01/12/2026 KOPI 50.000,00 DB',
      '02/12/2026 GAJI 1.000.000,00 CR',
    ].join('\n'));
  });

  test('a page without text gives no lines', () => {
    assert.equal(pdfPageText([]), '');
    assert.equal(pdfPageText(undefined), '');
  });
});

describe('parseStatementOcr', () => {
  const ocr = (...lines) => parseStatementOcr(lines.join('\n'));

  test('date, name and signed amount on lines of their own make one row; balances are ignored', () => {
    assert.deepEqual(ocr('01/08/2024', 'Indomaret', '-25.000', 'Saldo 1.000.000'), [row('2024-08-01', 'expense', 25000, 'Indomaret')]);
    assert.deepEqual(ocr('01/08/2024', 'Total Rp 1.000.000', 'Balance +5.000', 'Halaman 1 dari 2'), []);
  });

  test('a lone DB sets the direction for a following bare amount; the kept lines describe it', () => {
    assert.deepEqual(ocr('01/08/2024', 'Transfer ke', 'BUDI SANTOSO', 'DB', '50.000'), [row('2024-08-01', 'expense', 50000, 'Transfer ke BUDI SANTOSO')]);
    assert.deepEqual(ocr('01/08/2024', 'Gaji', 'Masuk', 'Rp 5.000.000'), [row('2024-08-01', 'income', 5000000, 'Gaji')]);
    // Without a pending direction a bare amount is only a description line.
    assert.deepEqual(ocr('01/08/2024', 'Toko', '50.000', '-10.000'), [row('2024-08-01', 'expense', 10000, 'Toko 50.000')]);
  });

  test('amounts marked by direction words, with or without a space, and words deciding the type', () => {
    assert.deepEqual(ocr('15 Des 2026 Kopi 45.000 DB'), [row('2026-12-15', 'expense', 45000, 'Kopi')]);
    assert.deepEqual(ocr('15/12/2026', 'Refund 75.000CR'), [row('2026-12-15', 'income', 75000, 'Refund')]);
    assert.deepEqual(ocr('2026-12-15', 'Uang keluar Rp 20.000'), []);
    assert.deepEqual(ocr('2026-12-15', 'Uang keluar -Rp 20.000'), [row('2026-12-15', 'expense', 20000, 'Uang')]);
    assert.deepEqual(ocr('15-12-2026', 'Top up +Rp100.000', 'Pengeluaran +5.000'), [row('2026-12-15', 'income', 100000, 'Top up')]);
    // A debit word outweighs a plus sign.
    assert.deepEqual(ocr('15-12-2026', 'Belanja keluar +5.000'), [row('2026-12-15', 'expense', 5000, 'Belanja')]);
  });

  test('the minus a screenshot or the correction help shows counts as a sign', () => {
    assert.deepEqual(ocr('01/08/2024', 'Alfamart', '−12.500'), [row('2024-08-01', 'expense', 12500, 'Alfamart')]);
    assert.deepEqual(ocr('01/08/2024', 'Toko A – Cabang B –12.500'), [row('2024-08-01', 'expense', 12500, 'Toko A – Cabang B')]);
  });

  test('a new date clears kept lines and the pending direction; at most three lines are kept', () => {
    assert.deepEqual(ocr('01/08/2024', 'Lama', 'DB', '02/08/2024', '50.000', 'Baru', '+50.000'), [row('2024-08-02', 'income', 50000, '50.000 Baru')]);
    assert.deepEqual(ocr('01/08/2024', 'a', 'b', 'c', 'd', '-1.000'), [row('2024-08-01', 'expense', 1000, 'b c d')]);
    assert.deepEqual(ocr('Indomaret', '-25.000'), [], 'nothing counts before the first date');
    assert.deepEqual(ocr('31/02/2024', 'Indomaret', '-25.000'), [], 'an impossible date leaves no current date');
  });

  test('an unreadable amount or a row without description emits nothing and resets', () => {
    assert.deepEqual(ocr('01/08/2024', 'Toko', '-12,5', '+1.000'), [row('2024-08-01', 'income', 1000, 'Toko -12,5')]);
    assert.deepEqual(ocr('01/08/2024', '-1.000', 'Toko', '+2.000'), [row('2024-08-01', 'income', 2000, 'Toko')]);
  });
});

describe('readStatement', () => {
  const file = (name, text, size = text.length) => ({ name, size, text: async () => text, arrayBuffer: async () => new ArrayBuffer(0) });

  test('chooses the reader by extension, whatever its case', async () => {
    const tsv = await fixture('tab-separated.tsv');
    assert.equal((await readStatement(file('MUTASI.TSV', tsv))).length, 2);
    assert.equal((await readStatement(file('mutasi.Csv', tsv))).length, 2);
  });

  test('refuses files over 12 MiB and other types with their messages', async () => {
    await assert.rejects(readStatement(file('besar.csv', '', 12 * 1024 * 1024 + 1)), { message: STATEMENT_TEXT.tooLarge, userMessage: STATEMENT_TEXT.tooLarge });
    for (const name of ['mutasi.xlsx', 'mutasi.csv.exe', 'mutasi', 'pdf']) {
      await assert.rejects(readStatement(file(name, 'Tanggal')), { message: STATEMENT_TEXT.wrongType }, name);
    }
  });
});
