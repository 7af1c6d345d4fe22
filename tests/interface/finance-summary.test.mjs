// The month report, goal progress and account balances: month membership on the chosen
// zone whatever the process zone, seven-day blocks, invalid rows ignored everywhere.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { accountChoices, accountName } from '../../interface/account-model.js';
import { accountBalance, totalAccountBalance } from '../../interface/finance-accounts.js';
import { daysInMonth, financeSummary, goalPercent, goalSummary, monthKey } from '../../interface/summary.js';
import { wallNow } from '../../interface/time-zone.js';
import { at, inZone, iso, pinZone } from './pinned-zone.mjs';

const zone = pinZone('Asia/Jakarta');

let serial = 0;
const money = (type, amountIdr, when, extra = {}) => ({
  id: `t${(serial += 1)}`, kind: 'finance', type, amountIdr, occurredAt: typeof when === 'string' && when.includes(' ') ? iso(when) : when, ...extra,
});
// A wall-clock date of the chosen zone: the `today` the report is drawn for.
const wallDay = (key, time = '12:00') => wallNow(new Date(at(`${key} ${time}`)));


describe('financeSummary: which month a transaction belongs to', () => {
  // [instant with its offset, the month it belongs to on the chosen zone]
  const cases = [
    ['Asia/Jakarta', '2026-01-31 23:30', '+07:00', '2026-01'],
    ['Asia/Jakarta', '2026-02-01 00:00', '+07:00', '2026-02'],
    ['Asia/Jakarta', '2026-01-01 00:00', '+07:00', '2026-01'],
    ['Asia/Jakarta', '2025-12-31 23:59:59.999', '+07:00', '2025-12'],
    ['Asia/Jakarta', '2028-02-29 23:59', '+07:00', '2028-02'],
    // 00:30 on 1 February in WIT is still 31 January in WIB, and the other way round.
    ['Asia/Jayapura', '2026-02-01 00:30', '+09:00', '2026-02'],
    ['Asia/Jakarta', '2026-02-01 00:30', '+09:00', '2026-01'],
    ['Asia/Makassar', '2026-03-31 23:59', '+08:00', '2026-03'],
    ['Asia/Makassar', '2026-04-01 00:00', '+08:00', '2026-04'],
  ];
  for (const [chosen, when, offset, month] of cases) {
    test(`${when} ${offset} is in ${month} on ${chosen} (process zone ${process.env.TZ ?? 'unset'})`, () => {
      inZone(zone, chosen, () => {
        const item = money('expense', 25000, new Date(at(when, offset)).toISOString());
        assert.deepEqual(financeSummary([item], month).transactions, [item]);
        for (const other of [-1, 1]) {
          const [year, number] = month.split('-').map(Number);
          const neighbour = monthKey(new Date(year, number - 1 + other, 1));
          assert.deepEqual(financeSummary([item], neighbour).transactions, [], neighbour);
        }
      });
    });
  }

  test('dates written with their own offset, or not as ISO text, are read as the instants they name', () => {
    const items = [
      // 1 March 15:00 WIB and 31 March 23:59:59 WIB.
      money('expense', 1, '2026-02-28T20:00:00-12:00'),
      money('expense', 2, '2026-04-01T06:59:59+14:00'),
      money('expense', 4, null, { occurredAt: 'March 5, 2026 10:00 GMT+0700' }),
      money('expense', 8, '2026-04-01T07:00:00+14:00'),
    ];
    assert.equal(financeSummary(items, '2026-03').expense, 7);
    assert.equal(financeSummary(items, '2026-04').expense, 8);
  });

  // The report compares instants with the month's bounds; the reference reads each
  // transaction's wall-clock month. Seeded instants crowd around month ends.
  test('agrees with the wall-clock month of every transaction, on every zone choice', () => {
    let state = 20260131;
    const next = () => {
      state = (state * 1664525 + 1013904223) >>> 0;
      return state / 2 ** 32;
    };
    const months = ['2025-12', '2026-01', '2026-02', '2026-03', '2026-10', '2026-11', '2028-02', '2028-03'];
    const items = [];
    for (const month of months) {
      const [year, number] = month.split('-').map(Number);
      const edge = Date.UTC(year, number - 1, 1);
      for (let index = 0; index < 80; index += 1) {
        // Half crowd the month's edge, half spread over it (daylight-saving days included).
        const when = index % 2 ? edge + Math.round((next() - 0.5) * 2 * 36 * 3_600_000) : edge + Math.round(next() * 31 * 86_400_000);
        items.push(money(next() < 0.3 ? 'income' : 'expense', 1 + Math.floor(next() * 5_000_000), new Date(when).toISOString()));
      }
    }
    for (const chosen of ['Asia/Jakarta', 'Asia/Makassar', 'Asia/Jayapura', 'device']) {
      inZone(zone, chosen, () => {
        for (const month of months) {
          const expected = items.filter((item) => monthKey(wallNow(new Date(item.occurredAt))) === month);
          const report = financeSummary(items, month, wallDay('2030-01-01'));
          assert.deepEqual(new Set(report.transactions), new Set(expected), `${chosen} ${month}`);
          const sum = (type) => expected.filter((item) => item.type === type).reduce((total, item) => total + item.amountIdr, 0);
          assert.deepEqual([report.income, report.expense, report.balance], [sum('income'), sum('expense'), sum('income') - sum('expense')]);
          const weeks = report.weeks.map(({ label }) => ({ label, income: 0, expense: 0 }));
          for (const item of expected) weeks[Math.floor((wallNow(new Date(item.occurredAt)).getDate() - 1) / 7)][item.type] += item.amountIdr;
          assert.deepEqual(report.weeks, weeks, 'a past month draws every day, each transaction in the block of its day');
        }
      });
    }
  });
});

describe('financeSummary: seven-day blocks', () => {
  // The first 31-day month starting on each weekday (Sunday first).
  const months = [];
  for (let year = 2025; months.filter(Boolean).length < 7; year += 1) {
    for (let index = 0; index < 12; index += 1) {
      const weekday = new Date(Date.UTC(year, index, 1)).getUTCDay();
      if (daysInMonth(year, index) === 31 && !months[weekday]) months[weekday] = `${year}-${String(index + 1).padStart(2, '0')}`;
    }
  }

  for (const month of months) {
    test(`${month} (starts on weekday ${months.indexOf(month)}): five blocks by day of month`, () => {
      const days = [1, 7, 8, 14, 15, 21, 22, 28, 29, 31];
      const items = days.map((day) => money('expense', day * 1000, `${month}-${String(day).padStart(2, '0')} ${day % 2 ? '00:00' : '23:59'}`));
      items.push(money('income', 500, `${month}-30 12:00`));
      const report = financeSummary(items, month, wallDay('2031-01-01'));
      assert.deepEqual(report.weeks, [
        { label: '1–7', income: 0, expense: 8000 },
        { label: '8–14', income: 0, expense: 22000 },
        { label: '15–21', income: 0, expense: 36000 },
        { label: '22–28', income: 0, expense: 50000 },
        { label: '29–31', income: 500, expense: 60000 },
      ]);
    });
  }

  test('the current month draws up to today; a later transaction counts only in today\'s block', () => {
    const items = [
      money('expense', 100, '2026-03-15 20:00'),
      money('expense', 200, '2026-03-20 08:00'),
      money('income', 400, '2026-03-22 08:00'),
      money('expense', 800, '2026-03-14 23:59'),
    ];
    const report = financeSummary(items, '2026-03', wallDay('2026-03-15', '07:00'));
    assert.deepEqual(report.weeks, [
      { label: '1–7', income: 0, expense: 0 },
      { label: '8–14', income: 0, expense: 800 },
      // The 20th shares the block of the 15th; the 22nd lies in a block not drawn yet.
      { label: '15–15', income: 0, expense: 300 },
    ]);
    assert.deepEqual([report.income, report.expense, report.balance], [400, 1100, -700]);
  });

  test('an empty past month has zero blocks, a later month none, and nothing is totalled', () => {
    const past = financeSummary([], '2026-02', wallDay('2026-03-15'));
    assert.deepEqual(past, {
      transactions: [], income: 0, expense: 0, balance: 0, categories: [], incomeCategories: [],
      weeks: ['1–7', '8–14', '15–21', '22–28'].map((label) => ({ label, income: 0, expense: 0 })),
    });
    const later = financeSummary([money('income', 5000, '2026-04-02 09:00')], '2026-04', wallDay('2026-03-15'));
    assert.deepEqual([later.weeks, later.income, later.transactions.length], [[], 5000, 1]);
    // On the 1st, a transaction of the 2nd already shares today's one-day block.
    assert.deepEqual(financeSummary([money('income', 5, '2026-03-02 09:00')], '2026-03', wallDay('2026-03-01', '00:00')).weeks,
      [{ label: '1–1', income: 5, expense: 0 }]);
  });
});

describe('financeSummary: what counts', () => {
  test('invalid rows are ignored; the rest are sorted newest first and summed per category', () => {
    const when = '2026-05-10 12:00';
    const invalid = [
      money('expense', 0, when), money('expense', -5000, when), money('expense', 1.5, when), money('expense', '25000', when),
      money('expense', Number.NaN, when), money('expense', Infinity, when), money('expense', 2 ** 53, when),
      money('transfer', 1000, when), money('expense', 1000, 'kemarin'), money('expense', 1000, null), money('income', 1000, undefined),
      { id: 'goal', kind: 'goal', type: 'expense', amountIdr: 1000, occurredAt: iso(when) },
      { id: 'draft', type: 'expense', amountIdr: 1000, occurredAt: iso(when) },
      null, 'expense',
    ];
    const valid = [
      money('expense', 30000, '2026-05-03 08:00', { category: 'Transportasi' }),
      money('expense', 50000, '2026-05-20 08:00', { category: 'Makanan & minuman' }),
      money('expense', 20000, '2026-05-21 08:00'),
      money('expense', 10000, '2026-05-04 08:00', { category: '  ' }),
      money('expense', 20000, '2026-05-02 08:00', { category: 'Transportasi' }),
      money('income', 9_007_199_254_740_991, '2026-05-01 08:00', { category: 'Gaji' }),
      money('income', 1_000_000_000, '2026-05-25 08:00', { category: 'Pemasukan lain' }),
    ];
    const report = financeSummary([...invalid.slice(0, 7), ...valid, ...invalid.slice(7)], '2026-05', wallDay('2026-06-01'));
    assert.deepEqual(report.transactions.map((item) => item.amountIdr), [1_000_000_000, 20000, 50000, 10000, 30000, 20000, 9_007_199_254_740_991]);
    assert.equal(report.expense, 130000);
    assert.equal(report.income, 9_007_199_254_740_991 + 1_000_000_000);
    // Equal sums keep the order first met, newest transaction first: Makanan & minuman (the
    // 20th) before Transportasi (the 3rd), although the list holds Transportasi first.
    assert.deepEqual(report.categories, [
      { name: 'Makanan & minuman', value: 50000 },
      { name: 'Transportasi', value: 50000 },
      { name: 'Lainnya', value: 30000 },
    ]);
    assert.deepEqual(report.incomeCategories, [{ name: 'Gaji', value: 9_007_199_254_740_991 }, { name: 'Pemasukan lain', value: 1_000_000_000 }]);
  });

  test('what is not a month key, or no list, gives an empty report instead of failing', () => {
    for (const month of ['2026-13', '2026-1', '', null, 'Mei']) {
      assert.deepEqual(financeSummary([money('expense', 1, '2026-05-10 12:00')], month).transactions, [], String(month));
    }
    assert.equal(financeSummary(null, '2026-05').expense, 0);
  });
});

describe('goalPercent', () => {
  const cases = [
    [{ steps: [{ done: true }, { done: false }, { done: false }] }, 33],
    [{ steps: [{ done: true }, { done: true }], targetValue: 10, currentValue: 0 }, 100],
    [{ steps: [{ done: 'yes' }, null] }, 0],
    [{ steps: [], targetValue: 4, currentValue: 1 }, 25],
    [{ targetValue: 3, currentValue: 1 }, (1 / 3) * 100],
    [{ targetValue: 100, currentValue: 99.996 }, 99.996],
    [{ targetValue: 5, currentValue: 9 }, 100],
    [{ targetValue: 5, currentValue: -2 }, 0],
    [{ targetValue: 5 }, 0],
    [{ targetValue: 0, currentValue: 3 }, 0],
    [{ targetValue: -1, currentValue: 3 }, 0],
    [{ targetValue: '4', currentValue: '2' }, 50],
    [{ targetValue: 'empat', currentValue: 2 }, 0],
    [{ targetValue: 4, currentValue: Number.NaN }, 0],
    [{}, 0],
    [null, 0],
  ];
  for (const [goal, expected] of cases) {
    test(`${JSON.stringify(goal)} -> ${expected}`, () => assert.equal(goalPercent(goal), expected));
  }
});

describe('goalSummary', () => {
  const goal = (id, extra) => ({ id, kind: 'goal', type: 'goal', title: id, createdAt: '2026-03-01T00:00:00.000Z', ...extra });

  test('the month holds its monthly goals and the yearly goals of its year, by due date then creation', () => {
    const items = [
      goal('yearly', { period: 'year', year: '2026', month: '2026-01', dueDate: '2026-12-31', targetValue: 2, currentValue: 2 }),
      goal('yearly-by-month', { period: 'year', month: '2026-07', dueDate: '2026-12-31', createdAt: '2026-02-01T00:00:00.000Z', steps: [{ done: true }, { done: false }] }),
      goal('other-year', { period: 'year', year: 2025, month: '2026-03', dueDate: '2025-12-31', targetValue: 1 }),
      goal('march', { month: '2026-03', dueDate: '2026-03-31', targetValue: 100, currentValue: 99.996 }),
      goal('march-early', { month: '2026-03', dueDate: '2026-03-10', targetValue: 1, currentValue: 0 }),
      goal('april', { month: '2026-04', dueDate: '2026-04-30', targetValue: 1, currentValue: 1 }),
      { id: 'money', kind: 'finance', type: 'expense', month: '2026-03' },
    ];
    const summary = goalSummary(items, '2026-03');
    assert.deepEqual(summary.goals.map((item) => item.id), ['march-early', 'march', 'yearly-by-month', 'yearly']);
    // 99.996 % is not complete: only exactly 100 counts.
    assert.deepEqual([summary.complete, summary.active], [1, 3]);
    assert.equal(summary.percent, Math.round((0 + 99.996 + 50 + 100) / 4));
  });

  test('a month without goals, or no month at all, gives zeros', () => {
    assert.deepEqual(goalSummary([], '2026-03'), { goals: [], complete: 0, active: 0, percent: 0 });
    assert.deepEqual(goalSummary([goal('x', { month: '2026-03' })], 'Maret').goals, []);
  });
});

describe('account balances', () => {
  const account = (id, name, extra = {}) => ({ id, kind: 'account', type: 'account', name, openingBalanceIdr: 100_000, ...extra });
  const items = [
    account('bca', 'BCA'),
    account('cash', 'dompet', { openingBalanceIdr: undefined }),
    account('old', 'Arsip', { archived: true }),
    money('income', 50_000, '2025-01-10 09:00', { accountId: 'bca' }),
    money('expense', 20_000, '2026-06-01 09:00', { accountId: 'bca' }),
    money('expense', 0, '2026-06-01 09:00', { accountId: 'bca' }),
    money('expense', -70_000, '2026-06-01 09:00', { accountId: 'bca' }),
    money('expense', 5_000, 'kemarin', { accountId: 'bca' }),
    money('expense', 7_000, '2026-06-01 09:00', { accountId: 'cash' }),
    money('expense', 9_000, '2026-06-01 09:00', { accountId: 'old' }),
    money('expense', 1_000, '2026-06-01 09:00'),
  ];

  test('an account holds its opening balance and every valid transaction naming it, of any month', () => {
    assert.equal(accountBalance(items[0], items), 130_000);
    assert.equal(accountBalance(items[1], items), -7_000);
    assert.equal(accountBalance(items[2], items), 91_000, 'an archived account still has its balance');
  });

  test('the total skips archived accounts; choices and names offer open accounts only', () => {
    assert.equal(totalAccountBalance(items), 123_000);
    assert.equal(totalAccountBalance([]), 0);
    assert.deepEqual(accountChoices(items), [['', 'Tanpa rekening'], ['bca', 'BCA'], ['cash', 'dompet']]);
    assert.deepEqual([accountName(items, 'bca'), accountName(items, 'old'), accountName(items, ''), accountName(items, 'nope')], ['BCA', 'Tunai', 'Tunai', 'Tunai']);
  });
});
