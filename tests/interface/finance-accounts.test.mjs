// Accounts and installments without a page: balances, logos, the account and plan checks,
// whole-rupiah amounts, due dates across month ends and leap years against a simple
// reference, what is left, and paying an instalment in the store (fake-indexeddb).
import 'fake-indexeddb/auto';
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { access } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import {
  LOGO_FOLDER, accountChoices, accountDetail, accountLogo, accountsWithBalances, checkedAccountIdentity, logoPresets,
} from '../../interface/account-model.js';
import * as db from '../../interface/db.js';
import { accountBalance, installmentDueDate, totalAccountBalance } from '../../interface/finance-accounts.js';
import {
  checkedInstallment, checkedPayment, installmentOverview, installmentPercent, installmentRemaining,
} from '../../interface/installment-model.js';
import { payInstallment } from '../../interface/installment-payment.js';
import { checkedRupiah, readRupiah } from '../../interface/rupiah-input.js';
import { isValidTransaction } from '../../interface/summary.js';
import { freshStore } from './db-scenarios.mjs';
import { iso, pinZone } from './pinned-zone.mjs';

const zone = pinZone('Asia/Jakarta');
const INTERFACE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../interface');

let serial = 0;
const account = (name, extra = {}) => ({ id: `a${(serial += 1)}`, kind: 'account', type: 'account', name, openingBalanceIdr: 0, ...extra });
const money = (type, amountIdr, accountId, extra = {}) => ({
  id: `t${(serial += 1)}`, kind: 'finance', type, amountIdr, accountId, occurredAt: iso('2026-03-10 12:00'), ...extra,
});
const plan = (extra = {}) => ({
  id: `p${(serial += 1)}`, kind: 'installment', type: 'installment', title: 'Laptop', provider: '', totalIdr: 12_000_000,
  monthlyIdr: 1_000_000, firstDueDate: '2026-01-31', accountId: '', paidIdr: 0, paymentsCount: 0, ...extra,
});

// What the form throws, as the text the user reads.
function refusal(run) {
  try {
    run();
  } catch (error) {
    assert.equal(error.userMessage, error.message, 'a validation error carries its text for the form');
    return error.message;
  }
  return null;
}

describe('balances', () => {
  test('opening balance plus valid transactions of any month; the total and the list skip archived accounts', () => {
    const bca = account('BCA', { openingBalanceIdr: 1_000_000 });
    const wallet = account('dompet', { openingBalanceIdr: undefined, accountKind: 'cash' });
    const old = account('Lama', { openingBalanceIdr: 500_000, archived: true });
    const items = [
      bca, wallet, old,
      money('income', 250_000, bca.id, { occurredAt: iso('2024-02-29 08:00') }),
      money('expense', 40_000, bca.id),
      money('expense', 0.5, bca.id),
      money('expense', -9, bca.id),
      money('expense', 1e20, bca.id),
      money('transfer', 7, bca.id),
      money('expense', 15_000, wallet.id),
      money('expense', 60_000, old.id),
      money('expense', 3_000, 'gone'),
    ];
    assert.deepEqual(
      accountsWithBalances(items).map(({ account: { name }, balance }) => [name, balance]),
      [['BCA', 1_210_000], ['dompet', -15_000]],
    );
    assert.equal(accountBalance(bca, items), 1_210_000);
    assert.equal(accountBalance(old, items), 440_000, 'an archived account keeps its balance');
    assert.equal(totalAccountBalance(items), 1_195_000);
    assert.equal(totalAccountBalance([]), 0);
  });

  test('a transaction naming an account no longer offered keeps it as a choice, under the name it was saved with', () => {
    const open = account('Zeta');
    const archived = account('Arsip', { archived: true });
    const items = [open, archived, account('alpha')];
    assert.deepEqual(accountChoices(items).map(([, name]) => name), ['Tanpa rekening', 'alpha', 'Zeta']);
    assert.deepEqual(accountChoices(items, { kept: archived.id, keptName: 'Arsip lama' }).at(-1), [archived.id, 'Arsip lama']);
    assert.deepEqual(accountChoices(items, { kept: archived.id }).at(-1), [archived.id, 'Arsip']);
    assert.deepEqual(accountChoices(items, { kept: 'gone' }).at(-1), ['gone', 'Tunai']);
    assert.equal(accountChoices(items, { kept: open.id }).length, 3);
  });
});

describe('logos and the account line', () => {
  const png = 'data:image/png;base64,iVBORw0KGgo=';
  const cases = [
    ['a stored PNG comes first', { name: 'BCA', logoPreset: 'bri', logoDataUrl: png }, { image: png }],
    ['a stored WebP too', { name: 'x', logoDataUrl: 'data:image/webp;base64,UklGRg==' }, { image: 'data:image/webp;base64,UklGRg==' }],
    ['a JPEG data URL is not drawn', { name: 'kas', logoDataUrl: 'data:image/jpeg;base64,/9j/', logoPreset: '' }, { text: 'KA', kind: 'bank' }],
    ['nor markup posing as one', { name: 'kas', logoDataUrl: 'data:image/png;base64,"><script>', logoPreset: '' }, { text: 'KA', kind: 'bank' }],
    ['no logo field: the preset named like the account', { name: '  bca ' }, { image: `${LOGO_FOLDER}bca.svg`, preset: 'bca' }],
    ['the initials once chosen', { name: 'bca', logoPreset: 'initial' }, { text: 'BC', kind: 'bank' }],
    ['an empty choice gives the initials', { name: 'GoPay', logoPreset: '', accountKind: 'ewallet' }, { text: 'GO', kind: 'ewallet' }],
    ['an unknown preset gives the initials', { name: 'kas rumah', logoPreset: 'bank-x', accountKind: 'cash' }, { text: 'KA', kind: 'cash' }],
    ['a preset without an image shows its text mark', { name: 'Dompet', logoPreset: 'shopeepay' }, { text: 'SP', kind: 'ewallet', preset: 'shopeepay' }],
    ['no name at all', { logoPreset: 'initial' }, { text: '?', kind: 'bank' }],
  ];
  for (const [name, stored, expected] of cases) {
    test(name, () => assert.deepEqual(accountLogo(stored), expected));
  }

  test('every preset with an image has our own mark among the documents', async () => {
    const withImage = logoPresets.filter((preset) => preset.image).map((preset) => preset.id);
    assert.deepEqual(withImage, ['bca', 'bri', 'bni', 'mandiri', 'btn', 'gopay']);
    await Promise.all(withImage.map((id) => access(path.join(INTERFACE, `${LOGO_FOLDER}${id}.svg`))));
  });

  test('the line under the name: the kind and the last four digits', () => {
    assert.deepEqual([
      accountDetail({ accountKind: 'bank', number: '123 4567-890' }),
      accountDetail({ accountKind: 'ewallet', number: '+62 812' }),
      accountDetail({ accountKind: 'bank', number: '- - -' }),
      accountDetail({ accountKind: 'cash', number: '' }),
      accountDetail({ number: '55' }),
    ].map((parts) => parts.join(' · ')), ['Bank · •••• 7890', 'Dompet digital · •••• 2812', 'Bank · Tanpa nomor', 'Tunai', 'Bank · •••• 55']);
  });
});

describe('the account form', () => {
  const bad = 'Isi nama dan nomor rekening/dompet yang benar.';
  const cases = [
    [{ accountKind: 'bank', name: ' BCA ', number: ' 0123 4567 ' }, { accountKind: 'bank', name: 'BCA', number: '0123 4567' }],
    [{ accountKind: 'ewallet', name: 'GoPay', number: '+62-812-0000' }, { accountKind: 'ewallet', name: 'GoPay', number: '+62-812-0000' }],
    [{ accountKind: 'cash', name: 'Dompet', number: '999' }, { accountKind: 'cash', name: 'Dompet', number: '' }],
    [{ accountKind: 'tabungan', name: 'X', number: '1234' }, { accountKind: 'bank', name: 'X', number: '1234' }],
    [{ accountKind: 'cash', name: '   ', number: '' }, 'Isi nama tempat menyimpan uang.'],
    [{ accountKind: 'bank', name: '', number: '1234' }, bad],
    [{ accountKind: 'bank', name: 'BCA', number: '123' }, bad],
    [{ accountKind: 'bank', name: 'BCA', number: '12a4' }, bad],
    [{ accountKind: 'bank', name: 'BCA', number: '++1234' }, bad],
    [{ accountKind: 'bank', name: 'BCA', number: '1'.repeat(33) }, bad],
    [{ accountKind: 'ewallet', name: 'DANA', number: null }, bad],
    [{ accountKind: 'bank', name: 'x'.repeat(61), number: '1234' }, bad],
  ];
  for (const [values, expected] of cases) {
    test(`${JSON.stringify(values)}`, () => {
      if (typeof expected === 'string') assert.equal(refusal(() => checkedAccountIdentity(values)), expected);
      else assert.deepEqual(checkedAccountIdentity(values), expected);
    });
  }
});

describe('whole rupiah typed into a form', () => {
  const cases = [
    ['0', 0, 0, null],
    ['-0', 0, 0, null],
    [' 250000 ', 250_000, 250_000, 250_000],
    ['9007199254740991', 9_007_199_254_740_991, 9_007_199_254_740_991, 9_007_199_254_740_991],
    ['9007199254740992', Number.NaN, null, null],
    ['1.5', Number.NaN, null, null],
    ['-1', -1, null, null],
    ['', Number.NaN, null, null],
    ['abc', Number.NaN, null, null],
    [null, Number.NaN, null, null],
  ];
  for (const [text, read, zeroOrMore, aboveZero] of cases) {
    test(`${JSON.stringify(text)}`, () => {
      assert.ok(Object.is(readRupiah(text), read));
      const check = (bound) => {
        let amount = null;
        const message = refusal(() => {
          amount = checkedRupiah(text, { label: 'Saldo awal', bound });
        });
        return message ?? amount;
      };
      assert.equal(check('nol atau lebih'), zeroOrMore ?? 'Saldo awal harus berupa Rupiah bulat nol atau lebih.');
      assert.equal(check('di atas nol'), aboveZero ?? 'Saldo awal harus berupa Rupiah bulat di atas nol.');
    });
  }
});

describe('installmentDueDate', () => {
  const cases = [
    ['2026-01-31', 0, '2026-01-31'],
    ['2026-01-31', 1, '2026-02-28'],
    ['2024-01-31', 1, '2024-02-29'],
    ['2026-01-31', 2, '2026-03-31'],
    ['2026-03-31', 1, '2026-04-30'],
    ['2026-03-31', 2, '2026-05-31'],
    ['2026-01-29', 1, '2026-02-28'],
    ['2028-01-29', 1, '2028-02-29'],
    ['2025-12-30', 2, '2026-02-28'],
    ['2025-11-30', 14, '2027-01-30'],
    ['2000-01-30', 1, '2000-02-29'],
    ['2100-01-30', 1, '2100-02-28'],
    ['2026-06-15', undefined, '2026-06-15'],
    ['2026-06-15', -3, '2026-06-15'],
    ['2026-02-30', 1, ''],
    ['26-01-31', 1, ''],
    [undefined, 1, ''],
  ];
  for (const [first, count, expected] of cases) {
    test(`${first} after ${count} payments is ${expected || 'nothing'}`, () => assert.equal(installmentDueDate(first, count), expected));
  }

  test('over 30 years of first dates and 40 payments: the chosen day, or the month\'s last day when shorter', () => {
    // Reference: month arithmetic on a UTC date, the day capped by the month's length.
    const reference = (year, monthIndex, day, count) => {
      const target = new Date(Date.UTC(year, monthIndex + count, 1));
      const length = new Date(Date.UTC(target.getUTCFullYear(), target.getUTCMonth() + 1, 0)).getUTCDate();
      return new Date(Date.UTC(target.getUTCFullYear(), target.getUTCMonth(), Math.min(day, length))).toISOString().slice(0, 10);
    };
    for (let year = 1996; year < 2026; year += 1) {
      for (let monthIndex = 0; monthIndex < 12; monthIndex += 1) {
        for (const day of [1, 15, 28, 29, 30, 31]) {
          const first = new Date(Date.UTC(year, monthIndex, day));
          if (first.getUTCMonth() !== monthIndex) continue;
          const key = first.toISOString().slice(0, 10);
          for (let count = 0; count <= 40; count += 1) {
            assert.equal(installmentDueDate(key, count), reference(year, monthIndex, day, count), `${key} + ${count}`);
          }
        }
      }
    }
  });
});

describe('what is left of a plan', () => {
  test('remaining, the share paid and the overview, soonest due first, archived plans left out', () => {
    const late = plan({ title: 'Motor', firstDueDate: '2026-05-05', totalIdr: 3_000_000, paidIdr: 1_000_000, paymentsCount: 1 });
    const soon = plan({ title: 'Laptop', firstDueDate: '2026-01-31', paidIdr: 4_000_000, paymentsCount: 4 });
    const paidOff = plan({ title: 'HP', firstDueDate: '2025-01-10', totalIdr: 900_000, paidIdr: 1_200_000, paymentsCount: 3 });
    const archived = plan({ title: 'Lama', archived: true });
    const broken = plan({ title: 'Rusak', totalIdr: 'banyak', paidIdr: -5 });
    const { plans, remaining } = installmentOverview([late, archived, soon, paidOff, broken, money('expense', 5, '')]);
    assert.deepEqual(plans.map((entry) => [entry.plan.title, entry.dueDate, entry.remaining, entry.percent]), [
      ['HP', '2025-04-10', 0, 100],
      ['Rusak', '2026-01-31', 0, 0],
      ['Laptop', '2026-05-31', 8_000_000, 33],
      ['Motor', '2026-06-05', 2_000_000, 33],
    ]);
    assert.equal(remaining, 10_000_000);
    assert.deepEqual([installmentRemaining(undefined), installmentPercent({ totalIdr: 3, paidIdr: 2 })], [0, 67]);
  });

  const form = { title: 'Laptop', provider: ' Kredit ', total: '12000000', monthly: '1000000', firstDueDate: '2026-01-31', accountId: 'a1' };
  const cases = [
    ['a plan as stored', {}, null, {
      title: 'Laptop', provider: 'Kredit', totalIdr: 12_000_000, monthlyIdr: 1_000_000, firstDueDate: '2026-01-31', accountId: 'a1',
    }],
    ['a fractional total', { total: '12000000.5' }, null, 'Total cicilan harus berupa Rupiah bulat di atas nol.'],
    ['a zero total', { total: '0' }, null, 'Total cicilan harus berupa Rupiah bulat di atas nol.'],
    ['a total beyond safe integers', { total: '9007199254740993' }, null, 'Total cicilan harus berupa Rupiah bulat di atas nol.'],
    ['a negative instalment', { monthly: '-100' }, null, 'Angsuran harus berupa Rupiah bulat di atas nol.'],
    ['the total is checked before the instalment', { total: '', monthly: '' }, null, 'Total cicilan harus berupa Rupiah bulat di atas nol.'],
    ['an empty title', { title: '  ' }, null, 'Periksa nama dan nilai angsuran cicilan.'],
    ['an instalment above the total', { monthly: '12000001' }, null, 'Periksa nama dan nilai angsuran cicilan.'],
    ['a total below what was paid', { total: '2000000', monthly: '1000000' }, { paidIdr: 3_000_000 }, 'Total cicilan tidak boleh lebih kecil dari jumlah yang sudah dibayar.'],
    ['a total equal to what was paid', { total: '3000000' }, { paidIdr: 3_000_000 }, {
      title: 'Laptop', provider: 'Kredit', totalIdr: 3_000_000, monthlyIdr: 1_000_000, firstDueDate: '2026-01-31', accountId: 'a1',
    }],
    ['a first due date that is no date', { firstDueDate: '2026-02-30' }, null, 'Pilih tanggal jatuh tempo yang benar.'],
  ];
  for (const [name, change, editing, expected] of cases) {
    test(`plan form: ${name}`, () => {
      const values = { ...form, ...change };
      if (typeof expected === 'string') assert.equal(refusal(() => checkedInstallment(values, editing)), expected);
      else assert.deepEqual(checkedInstallment(values, editing), expected);
    });
  }

  test('payment form: a whole amount above zero and a real date', () => {
    assert.deepEqual(checkedPayment({ amount: '500000', date: '2026-03-01' }), { amountIdr: 500_000, date: '2026-03-01' });
    assert.equal(refusal(() => checkedPayment({ amount: '0', date: '2026-03-01' })), 'Pembayaran harus berupa Rupiah bulat di atas nol.');
    assert.equal(refusal(() => checkedPayment({ amount: '10.25', date: '2026-03-01' })), 'Pembayaran harus berupa Rupiah bulat di atas nol.');
    assert.equal(refusal(() => checkedPayment({ amount: '5', date: '2026-13-01' })), 'Tanggal pembayaran tidak valid.');
  });
});

describe('paying an instalment', () => {
  beforeEach(async () => {
    await freshStore(db);
  });

  async function store(...items) {
    await db.transactItems(() => ({ put: items.map((item) => ({ ...db.createItem(item), id: item.id })) }));
  }
  const stored = async (id) => (await db.listItems()).find((item) => item.id === id);

  test('the plan and its expense are written together; the expense counts in the account', async () => {
    const bank = account('BCA', { openingBalanceIdr: 5_000_000 });
    const laptop = plan({ accountId: bank.id });
    await store(bank, laptop);

    const expense = await payInstallment({ planId: laptop.id, amountIdr: 1_000_000, date: '2026-02-28', paymentId: 'pay-1' });
    assert.equal(expense.id, 'pay-1');
    const after = await stored(laptop.id);
    assert.deepEqual([after.paidIdr, after.paymentsCount, after.version], [1_000_000, 1, 2]);
    assert.equal(installmentDueDate(after.firstDueDate, after.paymentsCount), '2026-02-28');
    const saved = await stored('pay-1');
    assert.deepEqual(
      { ...saved, createdAt: undefined, updatedAt: undefined, operationId: undefined },
      {
        ...saved, createdAt: undefined, updatedAt: undefined, operationId: undefined,
        kind: 'finance', type: 'expense', amountIdr: 1_000_000, description: 'Cicilan Laptop', category: 'Tagihan',
        occurredAt: iso('2026-02-28 12:00'), accountId: bank.id, account: 'BCA', installmentId: laptop.id, sourceText: 'Pembayaran cicilan',
      },
    );
    assert.ok(isValidTransaction(saved));
    assert.equal(accountBalance(bank, await db.listItems()), 4_000_000);
  });

  test('noon of the payment date on the chosen zone, whatever zone the process runs in', async () => {
    const laptop = plan();
    await store(laptop);
    const pinned = zone.zone;
    zone.zone = 'Asia/Jayapura';
    try {
      await payInstallment({ planId: laptop.id, amountIdr: 1, date: '2026-03-01', paymentId: 'pay-wit' });
    } finally {
      zone.zone = pinned;
    }
    assert.equal((await stored('pay-wit')).occurredAt, iso('2026-03-01 12:00', '+09:00'));
    assert.equal((await stored('pay-wit')).account, 'Tunai');
  });

  test('the same payment sent twice is recorded once', async () => {
    const laptop = plan();
    await store(laptop);
    const first = payInstallment({ planId: laptop.id, amountIdr: 1_000_000, date: '2026-01-31', paymentId: 'once' });
    const second = payInstallment({ planId: laptop.id, amountIdr: 1_000_000, date: '2026-01-31', paymentId: 'once' });
    const results = await Promise.all([first, second]);
    assert.deepEqual(results.map((result) => result?.id ?? null), ['once', null]);
    const items = await db.listItems();
    assert.equal(items.filter((item) => item.installmentId === laptop.id).length, 1);
    assert.deepEqual([(await stored(laptop.id)).paidIdr, (await stored(laptop.id)).paymentsCount], [1_000_000, 1]);
  });

  test('more than is left, or a plan gone, writes neither the plan nor an expense', async () => {
    const motor = plan({ totalIdr: 3_000_000, paidIdr: 2_500_000, paymentsCount: 5 });
    await store(motor);
    const before = await db.listItems();
    for (const payment of [
      { planId: motor.id, amountIdr: 500_001, paymentId: 'too-much' },
      { planId: 'gone', amountIdr: 1, paymentId: 'no-plan' },
    ]) {
      await assert.rejects(payInstallment({ ...payment, date: '2026-03-01' }), { userMessage: 'Sisa cicilan berubah. Buka kembali rinciannya.' });
    }
    assert.deepEqual(await db.listItems(), before);

    await payInstallment({ planId: motor.id, amountIdr: 500_000, date: '2026-03-01', paymentId: 'rest' });
    const paid = await stored(motor.id);
    assert.deepEqual([installmentRemaining(paid), installmentPercent(paid)], [0, 100]);
    await assert.rejects(payInstallment({ planId: motor.id, amountIdr: 1, date: '2026-03-02', paymentId: 'after' }), /Sisa cicilan berubah/);
  });

  test('two payments in one month move the due date two months on; an archived paying account keeps its name', async () => {
    const old = account('Tabungan lama', { archived: true });
    const laptop = plan({ firstDueDate: '2026-01-31', accountId: old.id });
    await store(old, laptop);
    await payInstallment({ planId: laptop.id, amountIdr: 100_000, date: '2026-01-05', paymentId: 'p1' });
    await payInstallment({ planId: laptop.id, amountIdr: 100_000, date: '2026-01-20', paymentId: 'p2' });
    const after = await stored(laptop.id);
    assert.equal(installmentDueDate(after.firstDueDate, after.paymentsCount), '2026-03-31');
    assert.deepEqual([(await stored('p2')).account, (await stored('p2')).accountId], ['Tabungan lama', old.id]);
  });
});
