import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { dayLabel, formatIdr, fullDayLabel, monthLabel, number, shortDayLabel } from '../../interface/formats.js';
import { formatIdr as parserFormatIdr } from '../../interface/parser.js';

describe('formatIdr', () => {
  const cases = [
    [250000, 'Rp\u00a0250.000'],
    [0, 'Rp\u00a00'],
    [1500000, 'Rp\u00a01.500.000'],
    [999, 'Rp\u00a0999'],
    [Number.MAX_SAFE_INTEGER, 'Rp\u00a09.007.199.254.740.991'],
    ['1000', 'Rp\u00a01.000'],
    [NaN, 'Rp\u00a00'],
    [undefined, 'Rp\u00a00'],
  ];
  for (const [value, expected] of cases) {
    test(`${String(value)} -> ${JSON.stringify(expected)}`, () => {
      assert.equal(formatIdr(value), expected);
    });
  }
});

test('the parser still offers the same formatIdr', () => assert.equal(parserFormatIdr, formatIdr));

describe('number', () => {
  const cases = [[1234567, '1.234.567'], [0.125, '0,13'], [2.5, '2,5'], [-40, '-40']];
  for (const [value, expected] of cases) test(`${value} -> ${expected}`, () => assert.equal(number(value), expected));
});

// Labels read the key's own calendar day, whatever zone the process runs in.
describe('dayLabel, fullDayLabel, shortDayLabel and monthLabel', () => {
  const cases = [
    ['2026-12-15', 'Selasa, 15 Desember', 'Selasa, 15 Desember 2026', '15 Des', 'Desember 2026'],
    ['2028-02-29', 'Selasa, 29 Februari', 'Selasa, 29 Februari 2028', '29 Feb', 'Februari 2028'],
    ['2027-01-01', 'Jumat, 1 Januari', 'Jumat, 1 Januari 2027', '1 Jan', 'Januari 2027'],
  ];
  for (const [key, day, fullDay, shortDay, month] of cases) {
    test(key, () => {
      assert.deepEqual([dayLabel(key), fullDayLabel(key), shortDayLabel(key), monthLabel(key.slice(0, 7))], [day, fullDay, shortDay, month]);
    });
  }

  test('an unreadable key gives an empty label', () => {
    for (const key of ['2026-02-30', '2026-13', '', null]) {
      assert.deepEqual([dayLabel(key), fullDayLabel(key), shortDayLabel(key), monthLabel(key)], ['', '', '', ''], String(key));
    }
  });
});
