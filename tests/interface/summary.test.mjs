import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  addDays, calendarDays, dateKey, daysInMonth, isDateKey, localDate, monthEnd, monthKey, monthlyOccurrenceKey, remindersForDay,
  shiftDayKey, shiftMonthKey, wallDate, wallParts,
} from '../../interface/summary.js';
import { pinZone } from './pinned-zone.mjs';

describe('dateKey and monthKey', () => {
  const cases = [
    [new Date(2026, 11, 14, 17, 30), '2026-12-14', '2026-12'],
    [new Date(2027, 0, 1, 0, 0), '2027-01-01', '2027-01'],
    [new Date(2026, 8, 5, 23, 59, 59, 999), '2026-09-05', '2026-09'],
    [(() => { const date = new Date(2000, 0, 1); date.setFullYear(99, 1, 3); return date; })(), '0099-02-03', '0099-02'],
  ];
  for (const [date, day, month] of cases) {
    test(`${day}`, () => {
      assert.equal(dateKey(date), day);
      assert.equal(monthKey(date), month);
    });
  }

  test('keys compare as the calendar does', () => {
    const days = [new Date(2026, 8, 30), new Date(2026, 9, 1), new Date(2026, 10, 9), new Date(2026, 10, 10)].map((date) => dateKey(date));
    assert.deepEqual([...days].sort(), days);
    assert.ok(monthKey(new Date(2026, 8, 1)) < monthKey(new Date(2026, 9, 1)));
  });

  test('an unreadable date gives an empty key', () => {
    assert.equal(dateKey(new Date(NaN)), '');
    assert.equal(monthKey(new Date(NaN)), '');
  });
});

describe('localDate', () => {
  const valid = [
    ['2026-12-14', undefined, [2026, 12, 14, 12, 0]],
    ['2026-12-14', '07:05', [2026, 12, 14, 7, 5]],
    ['2026-12-31', '23:59', [2026, 12, 31, 23, 59]],
    ['2028-02-29', '00:00', [2028, 2, 29, 0, 0]],
    ['2026-03-08', '9:30', [2026, 3, 8, 9, 30]],
    ['0099-01-01', '10:00', [99, 1, 1, 10, 0]],
  ];
  for (const [key, time, expected] of valid) {
    test(`${key} ${time ?? '(noon)'}`, () => {
      const date = localDate(key, time);
      assert.equal(isDateKey(key), true);
      assert.deepEqual(
        [date.getFullYear(), date.getMonth() + 1, date.getDate(), date.getHours(), date.getMinutes(), date.getSeconds(), date.getMilliseconds()],
        [...expected, 0, 0],
      );
    });
  }

  const invalid = [
    ['2026-02-30', '12:00'],
    ['2026-02-29', '12:00'],
    ['2100-02-29', '12:00'],
    ['2026-04-31', '12:00'],
    ['2026-13-01', '12:00'],
    ['2026-00-10', '12:00'],
    ['2026-12-00', '12:00'],
    ['2026-12-14', '24:00'],
    ['2026-12-14', '12:60'],
    ['2026-12-14', '7:5'],
    ['2026-12-14', '07.30'],
    ['2026-2-3', '12:00'],
    ['', '12:00'],
    [null, '12:00'],
    ['2026-12-14', null],
  ];
  for (const [key, time] of invalid) {
    test(`rejects ${JSON.stringify(key)} ${JSON.stringify(time)}`, () => {
      assert.throws(() => localDate(key, time), { message: 'Invalid local date' });
      if (time === '12:00') assert.equal(isDateKey(key), false);
    });
  }
});

describe('monthEnd', () => {
  const cases = [
    ['2026-01', '2026-01-31'],
    ['2026-02', '2026-02-28'],
    ['2028-02', '2028-02-29'],
    ['2100-02', '2100-02-28'],
    ['2026-04', '2026-04-30'],
    ['2026-12', '2026-12-31'],
  ];
  for (const [key, expected] of cases) {
    test(`${key} -> ${expected}`, () => assert.equal(monthEnd(key), expected));
  }

  test('rejects what is not a month key', () => {
    for (const key of ['2026-13', '2026-00', '2026-1', '2026-12-01', null]) assert.throws(() => monthEnd(key));
  });
});

describe('calendarDays', () => {
  const cases = [
    // month, first Monday shown, last day shown (1 December 2026 is a Tuesday)
    ['2026-12', '2026-11-30', '2027-01-10'],
    ['2027-02', '2027-02-01', '2027-03-14'],
    ['2026-11', '2026-10-26', '2026-12-06'],
    ['2028-02', '2028-01-31', '2028-03-12'],
  ];
  for (const [key, first, last] of cases) {
    test(`${key}`, () => {
      const days = calendarDays(key);
      assert.equal(days.length, 42);
      assert.equal(days[0], first);
      assert.equal(days[41], last);
      for (let index = 1; index < days.length; index += 1) {
        const previous = new Date(`${days[index - 1]}T00:00:00Z`);
        assert.equal(new Date(`${days[index]}T00:00:00Z`).getTime() - previous.getTime(), 86_400_000, days[index]);
      }
      assert.equal(new Date(`${days[0]}T00:00:00Z`).getUTCDay(), 1);
      assert.ok(days.includes(`${key}-01`));
      assert.ok(days.includes(monthEnd(key)));
    });
  }
});

describe('remindersForDay', () => {
  // Occurrences live on the chosen zone's wall clock: pin Jakarta (UTC+7).
  pinZone('Asia/Jakarta');

  const schedule = (id, eventAt, extra = {}) => ({ id, kind: 'reminder', type: 'reminder', eventAt, ...extra });

  test('gives the day\'s schedules unchanged and sorted by start', () => {
    const late = schedule('late', '2026-12-14T13:00:00.000Z');
    const early = schedule('early', '2026-12-14T01:00:00.000Z');
    // 20:00 UTC on the 13th is already 03:00 on the 14th in Jakarta.
    const night = schedule('night', '2026-12-13T20:00:00.000Z');
    const items = [
      late,
      schedule('tomorrow', '2026-12-14T17:00:00.000Z'),
      { id: 'todo', kind: 'todo', eventAt: '2026-12-14T02:00:00.000Z' },
      { id: 'money', kind: 'finance', type: 'expense', eventAt: '2026-12-14T02:00:00.000Z' },
      schedule('broken', 'kemarin'),
      schedule('missing', undefined),
      null,
      early,
      night,
    ];
    const day = remindersForDay(items, '2026-12-14');
    assert.deepEqual(day.map((item) => item.id), ['night', 'early', 'late']);
    assert.equal(day[1], early);
  });

  test('equal starts keep the items\' order', () => {
    const items = ['a', 'b', 'c'].map((id) => schedule(id, '2026-12-14T03:00:00.000Z'));
    assert.deepEqual(remindersForDay(items, '2026-12-14').map((item) => item.id), ['a', 'b', 'c']);
  });

  describe('monthly schedules', () => {
    // Day 31 at 08:00 WIB, first held on 31 October 2026.
    const rent = schedule('rent', '2026-10-31T01:00:00.000Z', {
      recurrence: { type: 'monthly', day: 31 },
      remindAt: '2026-10-31T00:30:00.000Z',
      endAt: '2026-10-31T02:00:00.000Z',
      title: 'bayar kos',
    });
    const cases = [
      ['2026-10-31', '2026-10-31T01:00:00.000Z'],
      ['2026-11-30', '2026-11-30T01:00:00.000Z'],
      ['2026-12-31', '2026-12-31T01:00:00.000Z'],
      ['2027-02-28', '2027-02-28T01:00:00.000Z'],
      ['2028-02-29', '2028-02-29T01:00:00.000Z'],
      ['2026-12-30', null],
      ['2026-11-29', null],
      ['2026-09-30', null],
      ['2028-02-28', null],
    ];
    for (const [key, eventAt] of cases) {
      test(`${key} -> ${eventAt ?? 'nothing'}`, () => {
        const day = remindersForDay([rent], key);
        if (!eventAt) {
          assert.deepEqual(day, []);
          return;
        }
        assert.equal(day.length, 1);
        assert.equal(day[0].id, 'rent');
        assert.equal(day[0].eventAt, eventAt);
        assert.equal(day[0].title, 'bayar kos');
        assert.deepEqual(day[0].recurrence, rent.recurrence);
        // the reminder and the end keep their distance to the start
        assert.equal(Date.parse(day[0].eventAt) - Date.parse(day[0].remindAt), 30 * 60_000);
        assert.equal(Date.parse(day[0].endAt) - Date.parse(day[0].eventAt), 60 * 60_000);
      });
    }

    test('copies never change the stored item', () => {
      const stored = structuredClone(rent);
      const [copy] = remindersForDay([rent], '2026-11-30');
      assert.notEqual(copy, rent);
      assert.deepEqual(rent, stored);
    });

    test('a copy keeps the wall-clock time of its item, not of UTC', () => {
      // 23:30 WIB on the 5th is 16:30 UTC.
      const late = schedule('late', '2026-12-05T16:30:00.000Z', { recurrence: { type: 'monthly', day: 5 } });
      assert.equal(remindersForDay([late], '2027-01-05')[0].eventAt, '2027-01-05T16:30:00.000Z');
      assert.deepEqual(remindersForDay([late], '2027-01-06'), []);
    });

    test('sort with the day\'s one-time schedules', () => {
      const once = schedule('once', '2026-11-30T00:00:00.000Z');
      const later = schedule('later', '2026-11-30T05:00:00.000Z');
      assert.deepEqual(remindersForDay([later, rent, once], '2026-11-30').map((item) => item.id), ['once', 'rent', 'later']);
    });

    test('an unreadable rule is left alone', () => {
      for (const recurrence of [{ type: 'monthly', day: 0 }, { type: 'monthly', day: 32 }, { type: 'monthly' }, { type: 'weekly', day: 30 }]) {
        assert.deepEqual(remindersForDay([{ ...rent, recurrence }], '2026-11-30'), []);
      }
    });
  });

  test('an invalid day or item list gives nothing', () => {
    const items = [schedule('a', '2026-12-14T03:00:00.000Z', { recurrence: { type: 'monthly', day: 14 } })];
    for (const key of ['2026-13-14', '2026-12-32', '14-12-2026', '', null]) assert.deepEqual(remindersForDay(items, key), []);
    assert.deepEqual(remindersForDay(null, '2026-12-14'), []);
  });
});

describe('calendar arithmetic', () => {
  // The reference: plain UTC dates, which know no zone and no daylight saving.
  const utcKey = (year, monthIndex, day) => {
    const date = new Date(0);
    date.setUTCFullYear(year, monthIndex, day);
    return date.toISOString().slice(0, 10);
  };

  test('shiftDayKey agrees with UTC dates across month, year and leap days', () => {
    for (const start of ['2026-12-30', '2028-02-27', '2100-02-27', '2026-03-01', '2026-10-31']) {
      const [year, month, day] = start.split('-').map(Number);
      for (let days = -400; days <= 400; days += 13) {
        assert.equal(shiftDayKey(start, days), utcKey(year, month - 1, day + days), `${start} ${days}`);
      }
    }
    for (const key of ['2026-1-01', '', null, '2026-12']) assert.equal(shiftDayKey(key, 1), '', String(key));
  });

  test('shiftMonthKey', () => {
    const cases = [
      ['2026-12', 1, '2027-01'], ['2026-01', -1, '2025-12'], ['2026-05', -17, '2024-12'], ['2026-05', 0, '2026-05'],
      ['0099-01', -1, '0098-12'], ['2026-13', 1, ''], ['2026-12-01', 1, ''], [null, 1, ''],
    ];
    for (const [key, months, expected] of cases) assert.equal(shiftMonthKey(key, months), expected, `${key} ${months}`);
  });

  test('a monthly rule falls on its day, or on the last day of a shorter month', () => {
    for (let month = 0; month < 36; month += 1) {
      const key = shiftMonthKey('2026-01', month);
      const last = Number(monthEnd(key).slice(8));
      assert.equal(daysInMonth(Number(key.slice(0, 4)), Number(key.slice(5)) - 1), last, key);
      for (let day = 1; day <= 31; day += 1) {
        assert.equal(monthlyOccurrenceKey(day, key), `${key}-${String(Math.min(day, last)).padStart(2, '0')}`, `${key} day ${day}`);
      }
    }
    for (const rule of [0, 32, 1.5, -3, 'x', null]) assert.equal(monthlyOccurrenceKey(rule, '2026-02'), '', String(rule));
    assert.equal(monthlyOccurrenceKey(31, '2026-13'), '');
    assert.equal(monthlyOccurrenceKey('31', '2026-04'), '2026-04-30', 'a rule day stored as text');
  });

  test('a month index past December counts on into the next year', () => {
    assert.equal(daysInMonth(2026, 12), 31);
    assert.equal(daysInMonth(2027, 13), 29);
  });

  // America/New_York moves its clocks on 8 March 2026 and 1 November 2026; a
  // wall-clock date must keep its clock time across them, as across month ends.
  test('addDays keeps the clock time, across month ends and the device\'s daylight-saving changes', () => {
    const cases = [
      [[2026, 2, 7, 9, 30], 1, [2026, 2, 8, 9, 30]],
      [[2026, 9, 31, 23, 15], 1, [2026, 10, 1, 23, 15]],
      [[2026, 0, 31, 8, 0], 1, [2026, 1, 1, 8, 0]],
      [[2028, 2, 1, 0, 5], -1, [2028, 1, 29, 0, 5]],
      [[2026, 11, 31, 12, 0], 1, [2027, 0, 1, 12, 0]],
    ];
    for (const [from, days, expected] of cases) {
      const result = addDays(new Date(...from), days);
      assert.deepEqual([result.getFullYear(), result.getMonth(), result.getDate(), result.getHours(), result.getMinutes()], expected, from.join(' '));
    }
    const start = new Date(2026, 2, 7, 9, 30);
    addDays(start, 5);
    assert.equal(start.getDate(), 7, 'the given date is left as it was');
  });

  test('wallDate copies a readable date and otherwise gives the wall clock now', () => {
    const given = new Date(2026, 11, 15, 9, 0);
    const copy = wallDate(given);
    assert.notEqual(copy, given);
    assert.equal(copy.getTime(), given.getTime());
    assert.equal(wallDate(given.getTime()).getTime(), given.getTime());
    for (const value of [undefined, 'besok', new Date(Number.NaN)]) assert.ok(!Number.isNaN(wallDate(value).getTime()), String(value));
  });

  describe('wallParts', () => {
    const zone = pinZone('Asia/Jakarta');
    const cases = [
      ['Asia/Jakarta', '2026-12-15T17:30:00.000Z', { date: '2026-12-16', time: '00:30' }],
      ['Asia/Jayapura', '2026-12-15T14:59:00.000Z', { date: '2026-12-15', time: '23:59' }],
      ['Asia/Makassar', '2026-02-28T16:00:00.000Z', { date: '2026-03-01', time: '00:00' }],
      ['Asia/Jakarta', 'bukan waktu', { date: '', time: '' }],
    ];
    for (const [chosen, instant, expected] of cases) {
      test(`${instant} in ${chosen}`, () => {
        zone.zone = chosen;
        assert.deepEqual(wallParts(instant), expected);
        zone.zone = 'Asia/Jakarta';
      });
    }
  });
});
