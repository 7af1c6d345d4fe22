// Statement rows against stored finance items: matched, to review or missing,
// each stored item paired at most once, days taken on the chosen zone, and the
// same statement read twice finding every row of the first import.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { comparableDescription, reconcileStatement } from '../../interface/statement-reconcile.js';
import { iso, pinZone } from './pinned-zone.mjs';

const zone = pinZone('Asia/Jakarta');

const row = (date, amountIdr, description, type = 'expense') => ({ date, type, amountIdr, description });
let serial = 0;
const stored = (when, amountIdr, description, extra = {}) => ({
  id: `f${(serial += 1)}`, kind: 'finance', type: 'expense', amountIdr, description, occurredAt: iso(when), ...extra,
});
const outcome = (rows, items) => reconcileStatement(rows, items).map(({ status, match }) => [status, match?.id ?? null]);

describe('reconcileStatement', () => {
  test('two equal rows and one stored item: the first is matched, the second missing', () => {
    const item = stored('2026-12-15 12:00', 10000, 'Kopi');
    assert.deepEqual(outcome([row('2026-12-15', 10000, 'Kopi'), row('2026-12-15', 10000, 'Kopi')], [item]), [['matched', item.id], ['missing', null]]);
  });

  test('another description on the same day and amount is to review, paired with that item', () => {
    const item = stored('2026-12-15 12:00', 10000, 'Kopi Kenangan');
    const [result] = reconcileStatement([row('2026-12-15', 10000, 'QRIS KOPI KEN')], [item]);
    assert.equal(result.status, 'review');
    assert.equal(result.match, item);
    assert.equal(result.description, 'QRIS KOPI KEN', 'the row keeps its own fields');
  });

  test('exact matches are paired first, so a later exact row is not robbed by an earlier similar one', () => {
    const exact = stored('2026-12-15 12:00', 10000, 'Parkir');
    const other = stored('2026-12-15 13:00', 10000, 'Bensin');
    const rows = [row('2026-12-15', 10000, 'Tol'), row('2026-12-15', 10000, 'PARKIR')];
    assert.deepEqual(outcome(rows, [exact, other]), [['review', other.id], ['matched', exact.id]]);
  });

  test('type, amount and day must agree; candidates are taken in the order given', () => {
    const newer = stored('2026-12-15 18:00', 10000, 'Kopi');
    const older = stored('2026-12-15 08:00', 10000, 'Kopi');
    const rows = [
      row('2026-12-15', 10000, 'Kopi'),
      row('2026-12-15', 10000, 'Kopi', 'income'),
      row('2026-12-15', 10001, 'Kopi'),
      row('2026-12-16', 10000, 'Kopi'),
    ];
    assert.deepEqual(outcome(rows, [newer, older]), [['matched', newer.id], ['missing', null], ['missing', null], ['missing', null]]);
  });

  test('only valid finance candidates count', () => {
    const rows = [row('2026-12-15', 10000, 'Kopi')];
    const others = [
      { ...stored('2026-12-15 12:00', 10000, 'Kopi'), kind: 'reminder' },
      { ...stored('2026-12-15 12:00', 10000, 'Kopi'), type: 'transfer' },
      { ...stored('2026-12-15 12:00', 10000, 'Kopi'), occurredAt: 'bukan tanggal' },
      { ...stored('2026-12-15 12:00', 10000, 'Kopi'), occurredAt: null },
      { ...stored('2026-12-15 12:00', 10000, 'Kopi'), amountIdr: '10000' },
      null,
    ];
    assert.deepEqual(outcome(rows, others), [['missing', null]]);
    assert.deepEqual(reconcileStatement([], others), []);
    assert.deepEqual(outcome(rows, undefined), [['missing', null]]);
  });

  test(`an item's day is its day on the chosen zone (process zone ${process.env.TZ ?? 'unset'})`, () => {
    // 23:30 WIB on the 15th is already the 16th in WITA and WIT.
    const late = stored('2026-12-15 23:30', 10000, 'Kopi');
    const rows = [row('2026-12-15', 10000, 'Kopi'), row('2026-12-16', 10000, 'Kopi')];
    assert.deepEqual(outcome(rows, [late]), [['matched', late.id], ['missing', null]]);
    zone.zone = 'Asia/Jayapura';
    try {
      assert.deepEqual(outcome(rows, [late]), [['missing', null], ['matched', late.id]]);
    } finally {
      zone.zone = 'Asia/Jakarta';
    }
  });

  test('a statement read again finds every row its first import stored', () => {
    const rows = [
      row('2026-12-01', 12500000, 'GAJI PT MAJU', 'income'), row('2026-12-03', 125000, 'INDOMARET'),
      row('2026-12-03', 125000, 'INDOMARET'), row('2026-12-04', 45000, 'Kopi'),
    ];
    const saved = rows.map((entry) => stored(`${entry.date} 12:00`, entry.amountIdr, entry.description, { type: entry.type }));
    assert.deepEqual(reconcileStatement(rows, saved.reverse()).map((entry) => entry.status), ['matched', 'matched', 'matched', 'matched']);
  });
});

describe('comparableDescription', () => {
  const cases = [
    ['Kopi  Kenangan', 'kopi kenangan'], ['KOPI-KENANGAN!', 'kopi kenangan'], ['  Ｋｏｐｉ　１２ ', 'kopi 12'],
    ['Café Ñandú', 'café ñandú'], ['', ''], [undefined, ''], ['**', ''],
  ];
  for (const [text, expected] of cases) {
    test(`${JSON.stringify(text)} compares as ${JSON.stringify(expected)}`, () => assert.equal(comparableDescription(text), expected));
  }
});
