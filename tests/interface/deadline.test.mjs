import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  alarmWindow, deadlineMarkup, deadlineState, goalWindow, occurrencesOnDay, scheduleDisplayWindow, scheduleWindow,
} from '../../interface/deadline.js';
import { remindersForDay } from '../../interface/summary.js';
import { at, iso, pinZone, schedule } from './pinned-zone.mjs';

const zone = pinZone('Asia/Jakarta');
const MIN = 60_000;
const HOUR = 3_600_000;

describe('scheduleWindow', () => {
  const nine = schedule('nine', '2026-03-10 09:00');
  const eleven = schedule('eleven', '2026-03-10 11:00');
  const cases = [
    // name, item, records, [start, end] as wall times, source
    ['the next schedule of the day ends one without a length', nine, [nine, eleven],
      ['2026-03-10 09:00', '2026-03-10 11:00'], 'next'],
    ['the last of the day lasts the whole day, from midnight to 23:59', eleven, [nine, eleven],
      ['2026-03-10 00:00', '2026-03-10 23:59'], 'day'],
    ['a length wins over an explicit end and a later schedule',
      schedule('x', '2026-03-10 09:00', { durationMinutes: 45, endAt: iso('2026-03-10 15:00') }), [eleven],
      ['2026-03-10 09:00', '2026-03-10 09:45'], 'duration'],
    ['a length may run past midnight', schedule('x', '2026-03-10 23:00', { durationMinutes: 180 }), [],
      ['2026-03-10 23:00', '2026-03-11 02:00'], 'duration'],
    ['a length given as text still counts', schedule('x', '2026-03-10 09:00', { durationMinutes: '30' }), [],
      ['2026-03-10 09:00', '2026-03-10 09:30'], 'duration'],
    ['a zero length is no length', schedule('x', '2026-03-10 09:00', { durationMinutes: 0 }), [eleven],
      ['2026-03-10 09:00', '2026-03-10 11:00'], 'next'],
    ['a negative length is no length', schedule('x', '2026-03-10 09:00', { durationMinutes: -15 }), [],
      ['2026-03-10 00:00', '2026-03-10 23:59'], 'day'],
    ['an explicit end after the start', schedule('x', '2026-03-10 09:00', { endAt: iso('2026-03-10 15:00') }), [eleven],
      ['2026-03-10 09:00', '2026-03-10 15:00'], 'explicit'],
    ['an explicit end at the start is ignored', schedule('x', '2026-03-10 09:00', { endAt: iso('2026-03-10 09:00') }), [eleven],
      ['2026-03-10 09:00', '2026-03-10 11:00'], 'next'],
    ['an explicit end before the start is ignored', schedule('x', '2026-03-10 09:00', { endAt: iso('2026-03-10 08:00') }), [],
      ['2026-03-10 00:00', '2026-03-10 23:59'], 'day'],
    ['its own stored copy, earlier schedules and other days do not end it', nine,
      [{ ...nine, eventAt: iso('2026-03-10 10:00') }, schedule('early', '2026-03-10 08:00'), schedule('tomorrow', '2026-03-11 08:00')],
      ['2026-03-10 00:00', '2026-03-10 23:59'], 'day'],
    ['a schedule at the same instant does not end it', nine, [schedule('twin', '2026-03-10 09:00'), eleven],
      ['2026-03-10 09:00', '2026-03-10 11:00'], 'next'],
    ['records of other kinds do not end it', nine,
      [{ id: 't', kind: 'todo', eventAt: iso('2026-03-10 10:00') }, { id: 'g', kind: 'goal', eventAt: iso('2026-03-10 10:00') }],
      ['2026-03-10 00:00', '2026-03-10 23:59'], 'day'],
    ['the earliest later schedule counts, whatever the records order', nine,
      [schedule('late', '2026-03-10 17:00'), schedule('soon', '2026-03-10 09:30'), eleven],
      ['2026-03-10 09:00', '2026-03-10 09:30'], 'next'],
    ['a monthly schedule from an earlier month ends it on its day', nine,
      [schedule('monthly', '2026-01-10 10:15', { recurrence: { type: 'monthly', day: 10 } })],
      ['2026-03-10 09:00', '2026-03-10 10:15'], 'next'],
    // 23:30 WIB on 31 January is still 31 January although it is already 1 February nowhere
    // near; the next day's 00:30 is another day.
    ['the day is the chosen zone\'s day, across a month end', schedule('x', '2026-01-31 23:30'),
      [schedule('after', '2026-02-01 00:30')],
      ['2026-01-31 00:00', '2026-01-31 23:59'], 'day'],
  ];
  for (const [name, item, records, [start, end], source] of cases) {
    test(name, () => {
      assert.deepEqual(scheduleWindow(item, records), { start: at(start), end: at(end), source });
    });
  }

  test('a monthly day-31 occurrence on 28 February ends at that day\'s next schedule', () => {
    const rent = schedule('rent', '2026-01-31 08:00', { recurrence: { type: 'monthly', day: 31 } });
    const records = [rent, schedule('call', '2026-02-28 09:30'), schedule('call-31', '2026-03-31 12:00')];
    const [february] = remindersForDay(records, '2026-02-28');
    assert.equal(february.eventAt, iso('2026-02-28 08:00'));
    assert.deepEqual(scheduleWindow(february, records),
      { start: at('2026-02-28 08:00'), end: at('2026-02-28 09:30'), source: 'next' });
    const [march] = remindersForDay(records, '2026-03-31');
    assert.deepEqual(scheduleWindow(march, records),
      { start: at('2026-03-31 08:00'), end: at('2026-03-31 12:00'), source: 'next' });
  });

  test('an unreadable start gives no window', () => {
    for (const eventAt of [undefined, null, '', 'besok', 12345, {}]) {
      assert.equal(scheduleWindow({ id: 'x', kind: 'reminder', eventAt }, []), null);
      assert.equal(scheduleDisplayWindow({ id: 'x', kind: 'reminder', eventAt }, []), null);
    }
  });

  test('records that are not a list are read as none', () => {
    const item = schedule('x', '2026-03-10 09:00');
    assert.deepEqual(scheduleWindow(item, undefined), { start: at('2026-03-10 00:00'), end: at('2026-03-10 23:59'), source: 'day' });
  });

  test('the day follows the chosen zone, not the device', () => {
    const saved = zone.zone;
    try {
      zone.zone = 'Asia/Jayapura';
      // 23:30 WIB is 01:30 WIT on the next day.
      const item = schedule('x', '2026-03-10 23:30');
      assert.deepEqual(scheduleWindow(item, []), {
        start: at('2026-03-11 00:00', '+09:00'), end: at('2026-03-11 23:59', '+09:00'), source: 'day',
      });
    } finally {
      zone.zone = saved;
    }
  });
});

describe('scheduleDisplayWindow', () => {
  const cases = [
    // name, the schedule, the others of the day, [end, waitingStart] as wall times
    ['the first of the day waits from midnight', schedule('x', '2026-03-10 09:00'), [schedule('y', '2026-03-10 11:00')],
      ['2026-03-10 11:00', '2026-03-10 00:00']],
    ['a previous schedule whose window reaches the start: wait from midnight', schedule('x', '2026-03-10 11:00'),
      [schedule('y', '2026-03-10 09:00')], ['2026-03-10 23:59', '2026-03-10 00:00']],
    ['a previous schedule that ended earlier: wait from its end', schedule('x', '2026-03-10 11:00'),
      [schedule('y', '2026-03-10 09:00', { durationMinutes: 60 })], ['2026-03-10 23:59', '2026-03-10 10:00']],
    ['a previous explicit end before the start', schedule('x', '2026-03-10 11:00'),
      [schedule('y', '2026-03-10 09:00', { endAt: iso('2026-03-10 09:40') })], ['2026-03-10 23:59', '2026-03-10 09:40']],
    ['only the latest earlier schedule counts', schedule('x', '2026-03-10 11:00', { durationMinutes: 30 }),
      [schedule('early', '2026-03-10 07:00', { durationMinutes: 30 }), schedule('y', '2026-03-10 10:00', { durationMinutes: 15 })],
      ['2026-03-10 11:30', '2026-03-10 10:15']],
    ['a previous schedule running past the start: wait from midnight', schedule('x', '2026-03-10 11:00'),
      [schedule('y', '2026-03-10 09:00', { durationMinutes: 180 })], ['2026-03-10 23:59', '2026-03-10 00:00']],
    ['yesterday\'s schedules do not count', schedule('x', '2026-03-10 09:00'),
      [schedule('y', '2026-03-09 20:00', { durationMinutes: 30 })], ['2026-03-10 23:59', '2026-03-10 00:00']],
  ];
  for (const [name, item, others, [end, waitingStart]] of cases) {
    test(name, () => {
      const window = scheduleDisplayWindow(item, [item, ...others]);
      assert.equal(window.start, Date.parse(item.eventAt), 'the start is the schedule\'s own');
      assert.equal(window.end, at(end));
      assert.equal(window.waitingStart, at(waitingStart));
      assert.equal(window.end, scheduleWindow(item, [item, ...others]).end);
    });
  }
});

describe('goalWindow', () => {
  const valid = [
    [{ month: '2026-02', dueDate: '2026-02-28' }, '2026-02-01 00:00', '2026-02-28 23:59'],
    [{ month: '2028-02', dueDate: '2028-02-29' }, '2028-02-01 00:00', '2028-02-29 23:59'],
    [{ month: '2026-01', dueDate: '2026-03-31' }, '2026-01-01 00:00', '2026-03-31 23:59'],
  ];
  for (const [goal, start, end] of valid) {
    test(`${goal.month} to ${goal.dueDate}`, () => {
      assert.deepEqual(goalWindow(goal), { start: at(start), end: at(end), mode: 'days' });
    });
  }
  const invalid = [
    {}, null, { month: '2026-02' }, { dueDate: '2026-02-28' }, { month: '2026-2', dueDate: '2026-02-28' },
    { month: '2026-13', dueDate: '2026-02-28' }, { month: '2026-02', dueDate: '2026-02-30' },
    { month: '2026-02', dueDate: '2026-02-28T00:00' }, { month: 202602, dueDate: '2026-02-28' },
  ];
  for (const goal of invalid) {
    test(`no window for ${JSON.stringify(goal)}`, () => assert.equal(goalWindow(goal), null));
  }
});

describe('alarmWindow', () => {
  const cases = [
    ['created the evening before: from midnight', { ringAt: iso('2026-03-10 07:00'), createdAt: iso('2026-03-09 22:00') },
      ['2026-03-10 00:00', '2026-03-10 07:00']],
    ['created the same morning: from its creation', { ringAt: iso('2026-03-10 07:00'), createdAt: iso('2026-03-10 05:30') },
      ['2026-03-10 05:30', '2026-03-10 07:00']],
    ['created after the ring time: from midnight', { ringAt: iso('2026-03-10 07:00'), createdAt: iso('2026-03-10 08:00') },
      ['2026-03-10 00:00', '2026-03-10 07:00']],
    ['an unreadable creation: from midnight', { ringAt: iso('2026-03-10 07:00'), createdAt: 'kemarin' },
      ['2026-03-10 00:00', '2026-03-10 07:00']],
    // 00:30 WIB on 1 March is still 28 February in UTC.
    ['midnight of the chosen zone\'s day across a month end', { ringAt: iso('2026-03-01 00:30') },
      ['2026-03-01 00:00', '2026-03-01 00:30']],
  ];
  for (const [name, alarm, [start, end]] of cases) {
    test(name, () => assert.deepEqual(alarmWindow(alarm), { start: at(start), end: at(end) }));
  }
  test('an unreadable ring time gives no window', () => {
    assert.equal(alarmWindow({ ringAt: 'nanti' }), null);
    assert.equal(alarmWindow({}), null);
    assert.equal(alarmWindow(null), null);
  });
});

describe('deadlineState in mode time', () => {
  const start = at('2026-03-10 09:00');
  const end = start + 4 * HOUR;
  const cases = [
    // name, now, completed, expected state
    ['before the start counts to the start', start - 90_000, false,
      { percent: 0, label: 'Mulai dalam 00:01:30', status: 'future' }],
    ['1 hour 5 minutes 9 seconds left', end - (HOUR + 5 * MIN + 9000), false,
      { percent: 72.9, label: 'Sisa waktu 01:05:09', status: 'active' }],
    ['just below 75 % is still active, even where the rounded figure reads 75', start + 3 * HOUR - 1, false,
      { percent: 75, label: 'Sisa waktu 01:00:00', status: 'active' }],
    ['at 75 % the status turns near', start + 3 * HOUR, false,
      { percent: 75, label: 'Sisa waktu 01:00:00', status: 'near' }],
    ['at the end it is not yet late', end, false, { percent: 100, label: 'Sisa waktu 00:00:00', status: 'near' }],
    ['30 seconds after the end', end + 30_000, false, { percent: 100, label: 'Lewat tenggat 00:00:30', status: 'late' }],
    ['parts of a second are dropped', end - 1500, false, { percent: 100, label: 'Sisa waktu 00:00:01', status: 'near' }],
    ['hours are not capped at two digits', start - 100 * HOUR, false,
      { percent: 0, label: 'Mulai dalam 100:00:00', status: 'future' }],
    ['completed before the start', start - HOUR, true, { percent: 0, label: 'Selesai', status: 'complete' }],
    ['completed after the end', end + HOUR, true, { percent: 100, label: 'Selesai', status: 'complete' }],
  ];
  for (const [name, now, completed, expected] of cases) {
    test(name, () => {
      assert.deepEqual(deadlineState({ start, end, completed }, now), { ...expected, detail: '', phase: null });
    });
  }

  test('numbers given as text and dates as now are read', () => {
    const state = deadlineState({ start: String(start), end: String(end), mode: 'time' }, new Date(start + HOUR));
    assert.equal(state.percent, 25);
    assert.equal(state.label, 'Sisa waktu 03:00:00');
  });

  test('no state for an unreadable or empty span', () => {
    for (const span of [null, {}, { start, end: start }, { start, end: start - 1 }, { start: 'x', end }, { start, end: Infinity }]) {
      assert.equal(deadlineState(span, start), null, JSON.stringify(span));
    }
    assert.equal(deadlineState({ start, end }, Number.NaN), null);
  });
});

describe('deadlineState in mode days', () => {
  // A span of three wall-clock days, 10 to 12 March, as a goal window gives it.
  const span = { start: at('2026-03-10 00:00'), end: at('2026-03-12 23:59'), mode: 'days' };
  const cases = [
    ['the day before', '2026-03-09 23:59', { percent: 0, detail: 'Hari 0 dari 3', label: 'Belum mulai', status: 'future' }],
    ['the first day', '2026-03-10 08:00', { percent: 33.3, detail: 'Hari 1 dari 3', label: '2 hari lagi', status: 'active' }],
    ['the second day', '2026-03-11 23:00', { percent: 66.7, detail: 'Hari 2 dari 3', label: '1 hari lagi', status: 'active' }],
    ['the last day', '2026-03-12 00:00', { percent: 100, detail: 'Hari 3 dari 3', label: 'Hari terakhir', status: 'near' }],
    ['the day after', '2026-03-13 09:00', { percent: 100, detail: 'Hari 3 dari 3', label: 'Lewat 1 hari', status: 'late' }],
    ['a week after', '2026-03-19 09:00', { percent: 100, detail: 'Hari 3 dari 3', label: 'Lewat 7 hari', status: 'late' }],
  ];
  for (const [name, now, expected] of cases) {
    test(name, () => assert.deepEqual(deadlineState(span, at(now)), { ...expected, phase: null }));
  }

  test('days are the chosen zone\'s calendar days', () => {
    // 17:30 UTC on 12 March is already 00:30 on 13 March in Jakarta.
    assert.equal(deadlineState(span, Date.parse('2026-03-12T17:30:00Z')).label, 'Lewat 1 hari');
    assert.equal(deadlineState(span, Date.parse('2026-03-12T16:30:00Z')).label, 'Hari terakhir');
  });

  test('across a month end', () => {
    const state = deadlineState({ start: at('2026-01-30 00:00'), end: at('2026-02-02 23:59'), mode: 'days' }, at('2026-02-01 12:00'));
    assert.equal(state.detail, 'Hari 3 dari 4');
    assert.equal(state.label, '1 hari lagi');
    assert.equal(state.percent, 75);
    assert.equal(state.status, 'near');
  });

  test('completed shows Selesai and keeps the day count', () => {
    assert.deepEqual(deadlineState({ ...span, completed: true }, at('2026-03-11 09:00')),
      { percent: 66.7, detail: 'Hari 2 dari 3', label: 'Selesai', status: 'complete', phase: null });
  });
});

describe('deadlineState with a waiting start', () => {
  const waitingStart = at('2026-03-10 10:00');
  const start = at('2026-03-10 11:00');
  const end = at('2026-03-10 12:00');
  const cases = [
    ['inside the wait: counts to the start, always future', '2026-03-10 10:50', false,
      { percent: 83.3, label: 'Mulai dalam 00:10:00', detail: '', status: 'future', phase: 'waiting' }],
    ['at the beginning of the wait', '2026-03-10 10:00', false,
      { percent: 0, label: 'Mulai dalam 01:00:00', detail: '', status: 'future', phase: 'waiting' }],
    // Counting to the beginning of the wait would announce a start 5 hours early.
    ['before the wait begins it still counts to the schedule\'s start', '2026-03-10 05:00', false,
      { percent: 0, label: 'Mulai dalam 06:00:00', detail: '', status: 'future', phase: 'waiting' }],
    ['the day before', '2026-03-09 20:00', false,
      { percent: 0, label: 'Mulai dalam 15:00:00', detail: '', status: 'future', phase: 'waiting' }],
    ['once started it counts to the end', '2026-03-10 11:15', false,
      { percent: 25, label: 'Sisa waktu 00:45:00', detail: '', status: 'active', phase: null }],
    ['completed before the start is not waiting', '2026-03-10 10:30', true,
      { percent: 0, label: 'Selesai', detail: '', status: 'complete', phase: null }],
  ];
  for (const [name, now, completed, expected] of cases) {
    test(name, () => assert.deepEqual(deadlineState({ waitingStart, start, end, completed }, at(now)), expected));
  }

  test('an empty wait gives no state before the start, and the normal one after', () => {
    assert.equal(deadlineState({ waitingStart: start, start, end }, at('2026-03-10 10:30')), null);
    assert.equal(deadlineState({ waitingStart: start + 1, start, end }, at('2026-03-10 10:30')), null);
    assert.equal(deadlineState({ waitingStart: start, start, end }, at('2026-03-10 11:30')).label, 'Sisa waktu 00:30:00');
  });
});

describe('deadlineMarkup', () => {
  const window = { start: at('2026-03-10 09:00'), end: at('2026-03-10 13:00') };
  const attributes = (markup) => Object.fromEntries(
    [...markup.match(/^<div ([^>]*)>/)[1].matchAll(/([\w-]+)="([^"]*)"/g)].map((match) => [match[1], match[2]]),
  );

  test('every stored text is escaped', () => {
    const title = '<img src=x onerror="alert(1)"> & \'kutip\'';
    const markup = deadlineMarkup(window, { title, now: at('2026-03-10 10:00') });
    assert.ok(!markup.includes('<img'));
    assert.ok(!markup.includes('"alert'));
    assert.ok(!markup.includes("'kutip'"));
    const escaped = '&lt;img src=x onerror=&quot;alert(1)&quot;&gt; &amp; &#39;kutip&#39;';
    assert.ok(markup.includes(`<span>${escaped}</span>`));
    assert.ok(markup.includes(`aria-label="Waktu terpakai menuju ${escaped}"`));
    // Only the bar's own elements are present.
    assert.deepEqual([...markup.matchAll(/<(\w+)/g)].map((match) => match[1]),
      ['div', 'div', 'span', 'time', 'div', 'span', 'div', 'span', 'small']);
  });

  test('a running time bar', () => {
    const markup = deadlineMarkup(window, { now: at('2026-03-10 10:00') });
    assert.deepEqual(attributes(markup), {
      class: 'deadline', 'data-deadline': '', 'data-start': String(window.start), 'data-end': String(window.end),
      'data-mode': 'time', 'data-completed': 'false', 'data-deadline-state': 'active',
    });
    assert.match(markup, /<span>Tenggat<\/span><time datetime="2026-03-10T06:00:00.000Z">10 Mar,? 13[.:]00<\/time>/);
    assert.match(markup, /role="progressbar"[^>]* aria-valuenow="25"/);
    assert.match(markup, /<span style="width: 25%"><\/span>/);
    assert.match(markup, /<span data-deadline-label="">Sisa waktu 03:00:00<\/span><small data-deadline-detail="">25% waktu<\/small>/);
  });

  test('a day bar shows its day count', () => {
    const goal = goalWindow({ month: '2026-03', dueDate: '2026-03-31' });
    const markup = deadlineMarkup(goal, { title: 'Lari 50 km', now: at('2026-03-10 10:00') });
    assert.equal(attributes(markup)['data-mode'], 'days');
    assert.match(markup, /<small data-deadline-detail="">Hari 10 dari 31<\/small>/);
    assert.match(markup, /<span data-deadline-label="">21 hari lagi<\/span>/);
  });

  test('in the waiting phase the heading and the time lead to the start', () => {
    const display = { ...window, waitingStart: at('2026-03-10 08:00') };
    const markup = deadlineMarkup(display, { title: 'Rapat', now: at('2026-03-10 08:30') });
    const attrs = attributes(markup);
    assert.equal(attrs['data-waiting-start'], String(display.waitingStart));
    assert.equal(attrs['data-deadline-state'], 'future');
    assert.equal(attrs.title, 'Mulai dalam 00:30:00');
    assert.match(markup, /<span>Menuju mulai<\/span><time datetime="2026-03-10T02:00:00.000Z">10 Mar,? 09[.:]00<\/time>/);
  });

  test('completed bars', () => {
    const markup = deadlineMarkup(window, { completed: true, now: at('2026-03-10 14:00') });
    assert.equal(attributes(markup)['data-completed'], 'true');
    assert.equal(attributes(markup)['data-deadline-state'], 'complete');
    assert.match(markup, /data-deadline-label="">Selesai</);
  });

  test('no bar without a window or a state', () => {
    assert.equal(deadlineMarkup(null), '');
    assert.equal(deadlineMarkup({ start: window.end, end: window.start }), '');
    assert.equal(deadlineMarkup({ ...window, waitingStart: window.start }, { now: window.start - 1 }), '');
  });
});

describe('occurrencesOnDay gives what remindersForDay gives', () => {
  // Seeded, so a failure names a reproducible case.
  function generator(seed) {
    let state = seed >>> 0;
    return () => {
      state = (state * 1664525 + 1013904223) >>> 0;
      return state / 2 ** 32;
    };
  }
  const base = Date.parse('2026-01-01T00:00:00Z');
  function records(next) {
    const list = [];
    for (let index = 0; index < 400; index += 1) {
      // Starts on any minute of 2026, many of them close to midnight.
      const day = Math.floor(next() * 365);
      const minute = next() < 0.4 ? (next() < 0.5 ? Math.floor(next() * 90) : 1440 - Math.floor(next() * 90)) : Math.floor(next() * 1440);
      const eventAt = new Date(base + day * 86_400_000 + minute * 60_000 + (next() < 0.1 ? 30_000 : 0)).toISOString();
      const monthly = next() < 0.3;
      list.push({
        id: next() < 0.05 ? 'same-id' : `r${index}`,
        kind: next() < 0.9 ? 'reminder' : 'todo',
        eventAt: next() < 0.03 ? 'rusak' : eventAt,
        recurrence: monthly ? { type: 'monthly', day: next() < 0.1 ? 0 : 1 + Math.floor(next() * 31) } : null,
        endAt: next() < 0.2 ? new Date(Date.parse(eventAt) + 3600_000).toISOString() : undefined,
      });
    }
    // Equal starts, to check that ties keep the records' order.
    list.push({ ...list[0], id: 'twin-a' }, { ...list[0], id: 'twin-b' });
    return list;
  }
  // Month ends, a leap-free February, and the days New York changes its clocks.
  const days = ['2026-01-31', '2026-02-01', '2026-02-28', '2026-03-01', '2026-03-07', '2026-03-08', '2026-03-09',
    '2026-03-31', '2026-04-30', '2026-06-15', '2026-10-31', '2026-11-01', '2026-11-02', '2026-12-31'];
  for (const chosen of ['Asia/Jakarta', 'Asia/Jayapura', 'device']) {
    test(`chosen zone ${chosen}`, () => {
      const saved = zone.zone;
      zone.zone = chosen;
      try {
        const list = records(generator(chosen.length));
        // One cache over many days, as a calendar asks: from the second day on, the list in start order.
        const shared = new Map();
        for (const day of [...days, list[0].eventAt.slice(0, 10)]) {
          const expected = remindersForDay(list, day);
          assert.deepEqual(occurrencesOnDay(list, day), expected, day);
          assert.deepEqual(occurrencesOnDay(list, day, shared), expected, `${day}, cache shared by every day`);
        }
      } finally {
        zone.zone = saved;
      }
    });
  }
});
