// The user's category and store lists: what is offered, and adding, renaming, hiding and
// ordering names in the store (fake-indexeddb), each write one transaction.
import 'fake-indexeddb/auto';
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import * as db from '../../interface/db.js';
import {
  DEFAULT_FINANCE_CATEGORIES, LEGACY_CATEGORIES_KEY, financeChoices, hideFinanceChoice, latestFinanceChoices,
  reorderFinanceChoices, saveFinanceChoice,
} from '../../interface/finance-choices.js';
import { inferCategory } from '../../interface/parser.js';
import { freshStore } from './db-scenarios.mjs';
import { iso, pinZone } from './pinned-zone.mjs';

const storage = pinZone('Asia/Jakarta');

let serial = 0;
const spent = (extra = {}) => ({
  id: `t${(serial += 1)}`, kind: 'finance', type: 'expense', amountIdr: 10_000, occurredAt: iso('2026-05-10 12:00'), ...extra,
});
const earned = (extra = {}) => spent({ type: 'income', ...extra });
const choice = (extra) => ({ id: `c${(serial += 1)}`, kind: 'financeChoice', type: 'financeChoice', hidden: false, aliases: [], ...extra });

describe('financeChoices: the names offered', () => {
  test('categories: the defaults, then names of the scope\'s valid transactions in list order, each once', () => {
    const items = [
      spent({ category: 'Hobi' }),
      earned({ category: 'Bonus' }),
      spent({ category: '  hobi  ' }),
      spent({ category: 'Belanja' }),
      spent({ category: 'Kursus   bahasa' }),
      spent({ category: 'Hilang', amountIdr: 0 }),
      spent({ category: '' }),
    ];
    assert.deepEqual(financeChoices(items, 'category'), [...DEFAULT_FINANCE_CATEGORIES.expense, 'Hobi', 'Kursus bahasa']);
    assert.deepEqual(financeChoices(items, 'category', 'income'), [...DEFAULT_FINANCE_CATEGORIES.income, 'Bonus']);
    assert.deepEqual(financeChoices(items, 'warna'), []);
  });

  test('stores are sorted alphabetically and have no defaults', () => {
    const items = [spent({ merchant: 'indomaret' }), spent({ merchant: 'Alfamart' }), spent({ merchant: 'Élan' }), earned({ merchant: 'PT Maju' })];
    assert.deepEqual(financeChoices(items, 'merchant'), ['Alfamart', 'Élan', 'indomaret']);
    assert.deepEqual(financeChoices(items, 'merchant', 'income'), ['PT Maju']);
  });

  test('older names belong where transactions use them, else by the defaults, else to expenses; a record names its name', () => {
    storage.stored[LEGACY_CATEGORIES_KEY] = JSON.stringify(['Sedekah', 'Gaji', 'Freelance', 42]);
    try {
      const items = [
        earned({ category: 'Freelance' }),
        choice({ choiceType: 'category', baseName: 'Arisan', name: 'Arisan' }),
        choice({ choiceType: 'category', baseName: 'Proyek', name: 'Proyek' }),
        earned({ category: 'proyek' }),
      ];
      assert.deepEqual(financeChoices(items, 'category', 'expense'), [...DEFAULT_FINANCE_CATEGORIES.expense, 'Sedekah', 'Arisan']);
      assert.deepEqual(financeChoices(items, 'category', 'income'), [...DEFAULT_FINANCE_CATEGORIES.income, 'Freelance', 'Proyek']);
    } finally {
      delete storage.stored[LEGACY_CATEGORIES_KEY];
    }
  });

  test('a hidden name disappears and a renamed one gives way to its new name, while transactions still use them', () => {
    const items = [
      spent({ category: 'Lainnya' }),
      spent({ merchant: 'indomart' }),
      choice({ choiceType: 'category', transactionType: 'expense', baseName: 'Lainnya', name: 'Lainnya', hidden: true }),
      choice({ choiceType: 'merchant', transactionType: 'expense', baseName: 'indomart', name: 'Indomaret', aliases: ['indomart'] }),
      // An own record overrides the older record made for the same name.
      choice({ choiceType: 'merchant', baseName: 'indomart', name: 'Indomart Lama' }),
    ];
    assert.deepEqual(financeChoices(items, 'category'), ['Belanja', 'Makanan & minuman', 'Transportasi', 'Tagihan']);
    assert.deepEqual(financeChoices(items, 'category', 'income'), DEFAULT_FINANCE_CATEGORIES.income, 'the other scope keeps it');
    assert.deepEqual(financeChoices(items, 'merchant'), ['Indomaret']);
  });

  test('the latest order record sorts the list; names it does not hold go last', () => {
    const order = (names, updatedAt, extra = {}) => ({ id: updatedAt, kind: 'financeChoiceOrder', choiceType: 'category', transactionType: 'expense', names, updatedAt, ...extra });
    const items = [
      spent({ category: 'Hobi' }),
      order(['Tagihan', 'Belanja'], '2026-01-01T00:00:00.000Z'),
      order(['hobi', 'tagihan', 'Lama', 'belanja'], '2026-02-01T00:00:00.000Z'),
      order(['Lainnya'], '2026-03-01T00:00:00.000Z', { transactionType: 'income' }),
    ];
    assert.deepEqual(financeChoices(items, 'category'), ['Hobi', 'Tagihan', 'Belanja', 'Makanan & minuman', 'Transportasi', 'Lainnya']);
    assert.deepEqual(financeChoices(items, 'category', 'income'), ['Lainnya', 'Gaji', 'Pemasukan lain']);
  });

  test('every category the command line picks is a default of its scope', () => {
    const sentences = ['beli kopi', 'makan siang', 'isi bensin', 'bayar listrik', 'bayar kursus', 'gaji bulan ini', 'terima transfer', ''];
    for (const type of ['expense', 'income']) {
      for (const sentence of sentences) {
        assert.ok(DEFAULT_FINANCE_CATEGORIES[type].includes(inferCategory(sentence, type)), `${type}: ${sentence}`);
      }
    }
  });
});

describe('writing the lists', () => {
  let clock;
  beforeEach(async () => {
    clock = await freshStore(db);
  });

  const put = (...items) => db.transactItems(() => ({ put: items.map((item) => db.createItem(item)) }));
  const stored = async (kind) => (await db.listItems()).filter((item) => item.kind === kind);

  test('adding: a new name is offered; a name differing only in case or spacing, a bad length or type is refused', async () => {
    assert.equal(await saveFinanceChoice('category', '  Hobi   musik '), 'Hobi musik');
    assert.deepEqual((await latestFinanceChoices('category')).at(-1), 'Hobi musik');
    const refusals = [
      [['category', 'hobi MUSIK'], 'Nama ini sudah ada.'],
      [['category', 'belanja'], 'Nama ini sudah ada.'],
      [['category', '   '], 'Nama harus berisi 1–60 karakter.'],
      [['category', 'x'.repeat(61)], 'Nama harus berisi 1–60 karakter.'],
      [['warna', 'Biru'], 'Jenis pilihan tidak dikenal.'],
    ];
    for (const [args, message] of refusals) {
      const error = await saveFinanceChoice(...args).then(() => null, (failure) => failure);
      assert.deepEqual([error?.message, error?.userMessage], [message, message], args.join(' '));
    }
    assert.equal(await saveFinanceChoice('category', 'x'.repeat(60)), 'x'.repeat(60));
    assert.equal(await saveFinanceChoice('category', 'Belanja', '', 'income'), 'Belanja', 'the income list is its own');
    assert.equal((await stored('financeChoice')).length, 3);
  });

  test('renaming a store renames every transaction of its scope in one write and keeps the old name away', async () => {
    await put(
      { type: 'expense', amountIdr: 5_000, occurredAt: iso('2026-05-01 08:00'), merchant: 'indomart', category: 'Belanja' },
      { type: 'expense', amountIdr: 7_000, occurredAt: iso('2026-04-01 08:00'), merchant: 'INDOMART', category: 'Belanja' },
      { type: 'income', amountIdr: 9_000, occurredAt: iso('2026-04-01 08:00'), merchant: 'indomart', category: 'Gaji' },
      { type: 'expense', amountIdr: 1_000, occurredAt: iso('2026-04-01 08:00'), merchant: 'Alfamart', category: 'Belanja' },
    );
    await reorderFinanceChoices('merchant', ['indomart', 'Alfamart']);
    clock.now += 60_000;
    assert.equal(await saveFinanceChoice('merchant', 'Indomaret', 'indomart'), 'Indomaret');

    const transactions = await stored('finance');
    const renamed = transactions.filter((item) => item.type === 'expense' && item.merchant === 'Indomaret');
    assert.equal(renamed.length, 2);
    for (const item of renamed) assert.deepEqual([item.version, item.updatedAt], [2, new Date(clock.now).toISOString()]);
    assert.deepEqual(transactions.filter((item) => item.type === 'income').map((item) => item.merchant), ['indomart']);
    const [record] = await stored('financeChoice');
    assert.deepEqual([record.baseName, record.name, record.aliases, record.transactionType], ['indomart', 'Indomaret', ['indomart'], 'expense']);
    assert.deepEqual((await stored('financeChoiceOrder'))[0].names, ['Indomaret', 'Alfamart'], 'renamed in place');

    // A transaction still carrying the old name (synced from an older device) does not bring it back.
    await put({ type: 'expense', amountIdr: 2_000, occurredAt: iso('2026-05-02 08:00'), merchant: 'Indomart' });
    assert.deepEqual(await latestFinanceChoices('merchant'), ['Indomaret', 'Alfamart']);
    assert.deepEqual(await latestFinanceChoices('merchant', 'income'), ['indomart']);
  });

  test('a refused rename writes nothing', async () => {
    await put({ type: 'expense', amountIdr: 5_000, occurredAt: iso('2026-05-01 08:00'), category: 'Hobi' });
    const before = await db.listItems();
    const error = await saveFinanceChoice('category', 'tagihan', 'Hobi').then(() => null, (failure) => failure);
    assert.equal(error?.userMessage, 'Nama ini sudah ada.');
    assert.deepEqual(await db.listItems(), before);
  });

  test('hiding keeps transactions as they are; adding the name again shows it again', async () => {
    await put({ type: 'expense', amountIdr: 5_000, occurredAt: iso('2026-05-01 08:00'), category: 'Lainnya' });
    await reorderFinanceChoices('category', ['Lainnya', 'Tagihan', 'Transportasi', 'Makanan & minuman', 'Belanja']);
    await hideFinanceChoice('category', ' lainnya ');
    await hideFinanceChoice('category', '   ');
    assert.deepEqual(await latestFinanceChoices('category'), ['Tagihan', 'Transportasi', 'Makanan & minuman', 'Belanja']);
    assert.deepEqual(await latestFinanceChoices('category', 'income'), DEFAULT_FINANCE_CATEGORIES.income);
    assert.deepEqual((await stored('finance')).map((item) => item.category), ['Lainnya']);
    assert.deepEqual((await stored('financeChoiceOrder'))[0].names, ['Tagihan', 'Transportasi', 'Makanan & minuman', 'Belanja']);

    assert.equal(await saveFinanceChoice('category', 'Lainnya'), 'Lainnya');
    const records = await stored('financeChoice');
    assert.equal(records.length, 1, 'the hidden record is shown again, not doubled');
    assert.deepEqual([records[0].hidden, records[0].version], [false, 2]);
    assert.equal((await latestFinanceChoices('category')).includes('Lainnya'), true);
  });

  test('reordering takes exactly the offered list', async () => {
    const offered = await latestFinanceChoices('category', 'income');
    const refused = [
      offered.slice(1),
      [...offered, 'Bonus'],
      [offered[0], offered[0], offered[1]],
      [...offered.slice(1), 'Belanja'],
    ];
    for (const names of refused) {
      const error = await reorderFinanceChoices('category', names, 'income').then(() => null, (failure) => failure);
      assert.equal(error?.userMessage, 'Daftar pilihan berubah. Buka kembali pemilih.', names.join(', '));
    }
    await reorderFinanceChoices('category', ['lainnya', 'Gaji', 'Pemasukan lain'], 'income');
    clock.now += 1000;
    await reorderFinanceChoices('category', ['Pemasukan lain', 'Lainnya', 'Gaji'], 'income');
    assert.deepEqual(await latestFinanceChoices('category', 'income'), ['Pemasukan lain', 'Lainnya', 'Gaji']);
    const [order] = await stored('financeChoiceOrder');
    assert.deepEqual([order.version, order.transactionType], [2, 'income'], 'one order record per list');
  });
});
