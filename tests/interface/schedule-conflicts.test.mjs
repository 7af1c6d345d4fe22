import 'fake-indexeddb/auto';
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import * as db from '../../interface/db.js';
import { assertScheduleAvailable, saveScheduledItem, scheduleConflicts } from '../../interface/schedule-conflicts.js';
import { freshStore } from './db-scenarios.mjs';
import { at, iso, pinZone, schedule } from './pinned-zone.mjs';

const zone = pinZone('Asia/Jakarta');

// A draft as the draft flow checks it: a type, no kind and no id yet.
const draft = (when, extra = {}) => ({ type: 'reminder', title: 'baru', eventAt: iso(when), durationMinutes: null, recurrence: null, ...extra });
const monthly = (day) => ({ type: 'monthly', day });
const ids = (found) => found.map((item) => `${item.id}@${item.eventAt}`);
const ref = (id, when) => `${id}@${iso(when)}`;

const nine = schedule('nine', '2026-03-10 09:00');
const eleven = schedule('eleven', '2026-03-10 11:00');
const cases = [
  // name, stored records, candidate, expected clashes
  ['10:00 without a length fits between 09:00 and 11:00', [nine, eleven], draft('2026-03-10 10:00'), []],
  ['10:00 lasting 120 minutes runs into 11:00', [nine, eleven], draft('2026-03-10 10:00', { durationMinutes: 120 }),
    [ref('eleven', '2026-03-10 11:00')]],
  ['10:00 lasting 60 minutes ends exactly at 11:00', [nine, eleven], draft('2026-03-10 10:00', { durationMinutes: 60 }), []],
  ['the candidate ends the window of the schedule before it', [nine], draft('2026-03-10 09:30'), []],
  ['a schedule with a length running into the candidate', [schedule('long', '2026-03-10 08:00', { durationMinutes: 90 })],
    draft('2026-03-10 09:00'), [ref('long', '2026-03-10 08:00')]],
  ['an explicit end running into the candidate', [schedule('ends', '2026-03-10 08:00', { endAt: iso('2026-03-10 09:15') })],
    draft('2026-03-10 09:00'), [ref('ends', '2026-03-10 08:00')]],
  ['the same instant clashes whatever the lengths', [schedule('short', '2026-03-10 09:00', { durationMinutes: 1 })],
    draft('2026-03-10 09:00', { durationMinutes: 1 }), [ref('short', '2026-03-10 09:00')]],
  // Both windows are empty (23:59 to 23:59); only the equal start makes them clash.
  ['two schedules at 23:59 without a length', [schedule('late', '2026-03-10 23:59')], draft('2026-03-10 23:59'),
    [ref('late', '2026-03-10 23:59')]],
  ['23:00 lasting 180 minutes reaches 01:00 the next day', [schedule('early', '2026-03-11 01:00')],
    draft('2026-03-10 23:00', { durationMinutes: 180 }), [ref('early', '2026-03-11 01:00')]],
  ['01:00 is reached by yesterday\'s 23:00 lasting 180 minutes', [schedule('night', '2026-03-10 23:00', { durationMinutes: 180 })],
    draft('2026-03-11 01:00'), [ref('night', '2026-03-10 23:00')]],
  ['across a month end', [schedule('april', '2026-04-01 01:00')], draft('2026-03-31 23:00', { durationMinutes: 180 }),
    [ref('april', '2026-04-01 01:00')]],
  ['two days away is never examined', [schedule('far', '2026-03-12 01:00')],
    draft('2026-03-10 23:00', { durationMinutes: 1440 }), []],
  ['a monthly schedule from an earlier month clashes on its day',
    [schedule('kos', '2026-01-15 10:00', { recurrence: monthly(15), durationMinutes: 60 })], draft('2026-05-15 10:30'),
    [ref('kos', '2026-05-15 10:00')]],
  ['a done occurrence does not clash, the following months\' do',
    [schedule('kos', '2026-01-15 10:00', { recurrence: monthly(15), completedOccurrences: ['2026-05-15', '2026-07-15'] })],
    draft('2026-05-15 10:00', { recurrence: monthly(15) }),
    ['2026-06-15', '2026-08-15', '2026-09-15', '2026-10-15', '2026-11-15', '2026-12-15', '2027-01-15', '2027-02-15',
      '2027-03-15', '2027-04-15', '2027-05-15'].map((day) => ref('kos', `${day} 10:00`))],
  ['a done one-off schedule does not clash', [schedule('done', '2026-03-10 09:00', { completedOccurrences: ['2026-03-10'] })],
    draft('2026-03-10 09:00'), []],
  ['the candidate\'s own stored copy does not clash', [schedule('me', '2026-03-10 09:00')],
    { ...schedule('me', '2026-03-10 09:00', { durationMinutes: 30 }) }, []],
  ['a shopping history schedule does not clash', [schedule('struk', '2026-03-10 09:00', { shoppingHistoryId: 'h1' })],
    draft('2026-03-10 09:00'), []],
  ['a shopping plan schedule does clash', [schedule('belanja', '2026-03-10 09:00', { shoppingPlanId: 'p1' })],
    draft('2026-03-10 09:00'), [ref('belanja', '2026-03-10 09:00')]],
  ['other kinds never clash', [{ id: 'alarm', kind: 'alarm', eventAt: iso('2026-03-10 09:00') }, { id: 'todo', kind: 'todo', eventAt: iso('2026-03-10 09:00') }],
    draft('2026-03-10 09:00'), []],
  ['clashes are listed in time order across the days', [
    schedule('c', '2026-03-11 01:00'), schedule('a', '2026-03-10 23:00'), schedule('b', '2026-03-10 23:30'),
  ], draft('2026-03-10 22:30', { durationMinutes: 240 }),
  [ref('a', '2026-03-10 23:00'), ref('b', '2026-03-10 23:30'), ref('c', '2026-03-11 01:00')]],
];

describe('scheduleConflicts', () => {
  for (const [name, records, candidate, expected] of cases) {
    test(name, () => assert.deepEqual(ids(scheduleConflicts(candidate, records)), expected));
  }

  test('a monthly candidate on day 31 meets the last day of each of the next 12 months', () => {
    const stored = [
      schedule('feb', '2026-02-28 08:30'),
      schedule('apr', '2026-04-30 08:00', { durationMinutes: 5 }),
      schedule('jun', '2026-06-30 07:30', { durationMinutes: 60 }),
      schedule('jan', '2027-01-31 08:00'),
      // not an occurrence day: March has a 31st
      schedule('mar-30', '2026-03-30 08:00'),
      // the 13th month is beyond the horizon
      schedule('feb-next', '2027-02-28 08:00'),
      // before the candidate starts
      schedule('dec', '2025-12-31 08:00'),
    ];
    const candidate = draft('2026-01-31 08:00', { recurrence: monthly(31), durationMinutes: 60 });
    assert.deepEqual(ids(scheduleConflicts(candidate, stored)), [
      ref('feb', '2026-02-28 08:30'), ref('apr', '2026-04-30 08:00'), ref('jun', '2026-06-30 07:30'), ref('jan', '2027-01-31 08:00'),
    ]);
  });

  test('a monthly candidate\'s occurrence is compared with its neighbouring days too', () => {
    // 28 February 23:00 + 180 minutes runs to 1 March 02:00.
    const candidate = draft('2026-01-31 23:00', { recurrence: monthly(31), durationMinutes: 180 });
    assert.deepEqual(ids(scheduleConflicts(candidate, [schedule('pagi', '2026-03-01 01:00')])), [ref('pagi', '2026-03-01 01:00')]);
  });

  test('unreadable starts give no clashes', () => {
    for (const eventAt of [undefined, '', 'besok', 42]) {
      assert.deepEqual(scheduleConflicts({ type: 'reminder', eventAt }, [schedule('x', '2026-03-10 09:00')]), []);
    }
    assert.deepEqual(scheduleConflicts(draft('2026-03-10 09:00'), undefined), []);
  });
});

describe('assertScheduleAvailable', () => {
  const stored = [
    schedule('rapat', '2026-03-10 10:00', { title: 'Rapat tim', durationMinutes: 60 }),
    schedule('kelas', '2026-03-10 10:30', { title: 'Kuliah', subtitle: 'Kelas', durationMinutes: 60 }),
  ];
  const candidate = draft('2026-03-10 09:30', { durationMinutes: 120 });
  const tokenFor = (item, records) => {
    try {
      assertScheduleAvailable(item, records);
    } catch (error) {
      return error.conflictToken;
    }
    return null;
  };

  test('the clash error names the clashes with their times and carries a token', () => {
    assert.throws(() => assertScheduleAvailable(candidate, stored), (thrown) => {
      assert.equal(thrown.message, 'Jadwal akan bertabrakan dengan Rapat tim (10.00), Kelas (10.30). Yakin tetap di waktu yang sama?');
      assert.equal(thrown.userMessage, thrown.message);
      assert.equal(thrown.code, 'schedule_conflict');
      assert.equal(typeof thrown.conflictToken, 'string');
      return true;
    });
  });

  test('the token lists the candidate and the clashes sorted by id', () => {
    // Found in time order (rapat, kelas), listed by id (kelas, rapat).
    assert.deepEqual(JSON.parse(tokenFor(candidate, stored)), [
      iso('2026-03-10 09:30'), 120, null, [
        ['kelas', iso('2026-03-10 10:30'), 60, 'Kuliah', 'Kelas'],
        ['rapat', iso('2026-03-10 10:00'), 60, 'Rapat tim', null],
      ],
    ]);
  });

  test('at most three clashes are named', () => {
    const many = ['a', 'b', 'c', 'd'].map((id, index) => schedule(id, `2026-03-10 1${index}:00`, { title: `Acara ${id}` }));
    assert.throws(() => assertScheduleAvailable(draft('2026-03-10 09:00', { durationMinutes: 600 }), many), {
      message: 'Jadwal akan bertabrakan dengan Acara a (10.00), Acara b (11.00), Acara c (12.00). Yakin tetap di waktu yang sama?',
    });
  });

  test('a clash without a title or sub-activity is still named', () => {
    assert.throws(() => assertScheduleAvailable(draft('2026-03-10 09:00'), [schedule('x', '2026-03-10 09:00', { title: '' })]), {
      message: 'Jadwal akan bertabrakan dengan jadwal tanpa judul (09.00). Yakin tetap di waktu yang sama?',
    });
  });

  test('no clash, or the matching consent, returns', () => {
    assert.equal(assertScheduleAvailable(draft('2026-03-10 12:00'), stored), undefined);
    assert.equal(assertScheduleAvailable(candidate, stored, tokenFor(candidate, stored)), undefined);
    // the same schedules read again in another order give the same token
    assert.equal(assertScheduleAvailable(candidate, [...stored].reverse(), tokenFor(candidate, stored)), undefined);
  });

  const changes = [
    ['the candidate moves (still clashing)', (item, records) => [{ ...item, eventAt: iso('2026-03-10 09:45') }, records]],
    ['the candidate gets another length', (item, records) => [{ ...item, durationMinutes: 150 }, records]],
    ['the candidate becomes monthly', (item, records) => [{ ...item, recurrence: monthly(10) }, records]],
    ['a clash moves (still clashing)', (item, records) => [item, [{ ...records[0], eventAt: iso('2026-03-10 10:05') }, records[1]]]],
    ['a clash gets another length', (item, records) => [item, [{ ...records[0], durationMinutes: 30 }, records[1]]]],
    ['a clash is renamed', (item, records) => [item, [{ ...records[0], title: 'Rapat direksi' }, records[1]]]],
    ['a clash gets a sub-activity', (item, records) => [item, [{ ...records[0], subtitle: 'anggaran' }, records[1]]]],
    ['another clash appears', (item, records) => [item, [...records, schedule('baru', '2026-03-10 11:00')]]],
    ['a clash goes away', (item, records) => [item, [records[0]]]],
  ];
  for (const [name, change] of changes) {
    test(`asks again when ${name}`, () => {
      const consent = tokenFor(candidate, stored);
      const [item, records] = change(candidate, stored);
      assert.throws(() => assertScheduleAvailable(item, records, consent), (error) => {
        assert.equal(error.code, 'schedule_conflict');
        assert.notEqual(error.conflictToken, consent);
        return true;
      });
    });
  }

  test('a changed title of the candidate alone keeps the consent', () => {
    const consent = tokenFor(candidate, stored);
    assert.equal(assertScheduleAvailable({ ...candidate, title: 'lain' }, stored, consent), undefined);
  });
});

describe('saveScheduledItem', () => {
  beforeEach(() => freshStore(db));

  const stored = async () => (await db.listItems()).map((item) => item.title).sort();
  const item = (when, title, extra = {}) => db.createItem({ ...draft(when, { title }), ...extra });

  test('saves a free schedule and refuses a clashing one without writing it', async () => {
    await saveScheduledItem(item('2026-03-10 09:00', 'rapat', { durationMinutes: 60 }));
    const clash = item('2026-03-10 09:30', 'kelas');
    const error = await saveScheduledItem(clash).then(() => null, (thrown) => thrown);
    assert.equal(error?.code, 'schedule_conflict');
    assert.deepEqual(await stored(), ['rapat']);
    const saved = await saveScheduledItem(clash, error.conflictToken);
    assert.equal(saved.id, clash.id);
    assert.deepEqual(await stored(), ['kelas', 'rapat']);
  });

  test('a consent given before another schedule was stored no longer holds', async () => {
    await saveScheduledItem(item('2026-03-10 09:00', 'rapat', { durationMinutes: 60 }));
    const mine = item('2026-03-10 09:30', 'kelas', { durationMinutes: 60 });
    const first = await saveScheduledItem(mine).catch((error) => error);
    // Meanwhile another window stores a schedule the candidate also runs into.
    await db.saveItem(item('2026-03-10 10:15', 'les'));
    const second = await saveScheduledItem(mine, first.conflictToken).catch((error) => error);
    assert.equal(second.code, 'schedule_conflict');
    assert.match(second.message, /rapat \(09\.00\), les \(10\.15\)/);
    assert.deepEqual(await stored(), ['les', 'rapat']);
  });

  test('editing a stored schedule is checked against the others only', async () => {
    const mine = await saveScheduledItem(item('2026-03-10 09:00', 'rapat', { durationMinutes: 60 }));
    await saveScheduledItem({ ...mine, durationMinutes: 90 });
    assert.equal((await db.ownedItem(mine.id)).durationMinutes, 90);
  });

  test('two overlapping saves at the same moment: exactly one is stored, and queued once', async () => {
    await db.configureOwner('user-a', { claimLocal: false });
    const left = item('2026-03-10 09:00', 'kiri', { durationMinutes: 60 });
    const right = item('2026-03-10 09:30', 'kanan', { durationMinutes: 60 });
    const outcomes = await Promise.allSettled([saveScheduledItem(left), saveScheduledItem(right)]);
    assert.deepEqual(outcomes.map((outcome) => outcome.status).sort(), ['fulfilled', 'rejected']);
    const refused = outcomes.find((outcome) => outcome.status === 'rejected').reason;
    assert.equal(refused.code, 'schedule_conflict');
    const items = await db.listItems();
    assert.equal(items.length, 1);
    assert.deepEqual((await db.pendingChanges()).map((entry) => entry.id), [items[0].id]);
  });

  test('store failures are not clash errors', async () => {
    await db.configureOwner(null, { claimLocal: false });
    const foreign = { ...item('2026-03-10 09:00', 'asing'), ownerId: 'user-b' };
    const error = await saveScheduledItem(foreign).catch((thrown) => thrown);
    assert.equal(error.code, 'foreign_item');
    assert.deepEqual(await stored(), []);
  });
});

describe('the write reads only the schedules a clash check can meet', () => {
  beforeEach(() => freshStore(db));

  // Stored besides each case: schedules on other days and months, starts in the other shapes
  // a record may carry (an offset text, a date, a date's own text) near the candidates, and
  // a monthly rule from long ago; none of them is dropped by the narrower read.
  const around = [
    ...Array.from({ length: 24 }, (_, index) => schedule(`far-${index}`, `2026-${String(1 + (index % 12)).padStart(2, '0')}-0${1 + (index % 9)} 1${index % 10}:00`)),
    schedule('offset', '2026-03-10 00:00', { eventAt: '2026-03-11T06:30:00+09:00', durationMinutes: 60 }),
    schedule('as-date', '2026-03-10 00:00', { eventAt: new Date(at('2026-03-10 10:40')), durationMinutes: 20 }),
    schedule('as-text', '2026-03-10 00:00', { eventAt: new Date(at('2026-03-11 00:30')).toString() }),
    schedule('old-rule', '2024-02-15 10:15', { recurrence: monthly(15), durationMinutes: 30 }),
    { id: 'todo', kind: 'todo', type: 'todo', eventAt: iso('2026-03-10 09:00') },
  ];
  const monthly31 = [[schedule('feb', '2026-02-28 08:30'), schedule('jan', '2027-01-31 08:00')],
    draft('2026-01-31 08:00', { recurrence: monthly(31), durationMinutes: 60 })];
  const table = [...cases.map(([name, records, candidate]) => [name, records, candidate]), ['a monthly candidate on day 31', ...monthly31]];

  for (const chosen of ['Asia/Jakarta', 'Asia/Jayapura']) {
    for (const [name, records, candidate] of table) {
      test(`${name} (${chosen})`, async () => {
        zone.zone = chosen;
        try {
          await db.transactItems(() => ({ put: [...around, ...records] }));
          const item = candidate.id ? candidate : db.createItem(candidate);
          // What the check finds over every stored item, as the write read them before.
          const everything = await db.transactItems((items) => ({ result: ids(scheduleConflicts(item, items)) }));
          const found = await saveScheduledItem(item).then(() => [], (error) => ids(error.conflicts));
          assert.deepEqual(found, everything);
        } finally {
          zone.zone = 'Asia/Jakarta';
        }
      });
    }
  }
});
