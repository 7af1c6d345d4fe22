import 'fake-indexeddb/auto';
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import * as db from '../../interface/db.js';
import { isScheduleDone, occurrenceKey, toggleSchedule } from '../../interface/schedule-state.js';
import { remindersForDay } from '../../interface/summary.js';
import { freshStore } from './db-scenarios.mjs';
import { at, iso, pinZone, schedule } from './pinned-zone.mjs';

pinZone('Asia/Jakarta');

describe('occurrenceKey', () => {
  const cases = [
    [iso('2026-03-10 09:00'), '2026-03-10'],
    // 17:30 UTC is already the next day in Jakarta
    ['2026-03-10T17:30:00.000Z', '2026-03-11'],
    ['2026-03-10T16:59:59.999Z', '2026-03-10'],
    [new Date(at('2026-03-01 00:00')), '2026-03-01'],
    [at('2026-12-31 23:59'), '2026-12-31'],
    ['besok', ''],
    [undefined, ''],
    [null, ''],
    ['', ''],
  ];
  for (const [instant, key] of cases) {
    test(`${String(instant)} -> ${key || 'no key'}`, () => assert.equal(occurrenceKey(instant), key));
  }
});

describe('isScheduleDone', () => {
  const rent = schedule('kos', '2026-01-31 08:00', {
    recurrence: { type: 'monthly', day: 31 },
    completedOccurrences: ['2026-02-28', '2026-03-30'],
  });
  const cases = [
    ['the stored item, its own day not marked', rent, false],
    ['the February copy on the 28th', remindersForDay([rent], '2026-02-28')[0], true],
    ['the March copy on the 31st (the mark is for the 30th)', remindersForDay([rent], '2026-03-31')[0], false],
    ['a one-off marked on its day', schedule('x', '2026-03-10 23:30', { completedOccurrences: ['2026-03-10'] }), true],
    ['a one-off marked on its UTC day only', schedule('x', '2026-03-11 01:00', { completedOccurrences: ['2026-03-10'] }), false],
    ['no marks', schedule('x', '2026-03-10 09:00'), false],
    ['marks that are not a list', schedule('x', '2026-03-10 09:00', { completedOccurrences: '2026-03-10' }), false],
    ['an unreadable start with an empty mark', { kind: 'reminder', eventAt: 'x', completedOccurrences: [''] }, false],
    ['nothing', null, false],
  ];
  for (const [name, item, done] of cases) {
    test(name, () => assert.equal(isScheduleDone(item), done));
  }
});

describe('toggleSchedule', () => {
  beforeEach(() => freshStore(db));
  const NOW = Date.parse('2026-03-10T05:00:00.000Z');

  async function store(fields) {
    return db.saveItem({ ...db.createItem({ type: 'reminder', title: 'rapat', eventAt: iso('2026-03-10 09:00'), ...fields }) });
  }

  test('toggling the same occurrence twice restores the marks and raises the version by 2', async () => {
    const item = await store({ completedOccurrences: ['2026-02-10'] });
    const once = await toggleSchedule(item.id, item.eventAt, { now: NOW });
    assert.deepEqual(once.completedOccurrences, ['2026-02-10', '2026-03-10']);
    assert.equal(once.updatedAt, '2026-03-10T05:00:00.000Z');
    const twice = await toggleSchedule(item.id, item.eventAt, { now: NOW + 1000 });
    assert.deepEqual(twice.completedOccurrences, ['2026-02-10']);
    assert.equal(twice.version, item.version + 2);
    assert.deepEqual(await db.ownedItem(item.id), twice);
  });

  test('marking one month of a monthly schedule leaves the next open', async () => {
    const item = await store({ eventAt: iso('2026-03-05 07:00'), recurrence: { type: 'monthly', day: 5 } });
    const march = remindersForDay([item], '2026-03-05')[0];
    await toggleSchedule(item.id, march.eventAt, { now: NOW });
    const items = await db.listItems();
    assert.equal(isScheduleDone(remindersForDay(items, '2026-03-05')[0]), true);
    assert.equal(isScheduleDone(remindersForDay(items, '2026-04-05')[0]), false);
    const april = remindersForDay(items, '2026-04-05')[0];
    await toggleSchedule(item.id, april.eventAt, { now: NOW });
    assert.deepEqual((await db.ownedItem(item.id)).completedOccurrences, ['2026-03-05', '2026-04-05']);
  });

  test('the occurrence is named by the chosen zone\'s day; a date key is taken as it is', async () => {
    const item = await store({ eventAt: '2026-03-10T18:00:00.000Z' });
    const marked = await toggleSchedule(item.id, '2026-03-10T18:00:00.000Z', { now: NOW });
    assert.deepEqual(marked.completedOccurrences, ['2026-03-11']);
    const unmarked = await toggleSchedule(item.id, '2026-03-11', { now: NOW });
    assert.deepEqual(unmarked.completedOccurrences, []);
  });

  test('a missing version counts from 0', async () => {
    const item = await store({});
    const unversioned = { ...item };
    delete unversioned.version;
    await db.saveItem(unversioned);
    assert.equal((await toggleSchedule(item.id, item.eventAt, { now: NOW })).version, 1);
  });

  const refusals = [
    ['an unknown id', async () => 'tidak-ada', 'Jadwal sudah tidak tersedia.'],
    ['an item that is not a schedule', async () => (await db.saveItem(db.createItem({ type: 'todo', title: 'x' }))).id,
      'Jadwal sudah tidak tersedia.'],
    ['a shopping plan schedule', async () => (await store({ shoppingPlanId: 'p1' })).id, 'Selesaikan melalui daftar belanja.'],
    ['a shopping history schedule', async () => (await store({ shoppingHistoryId: 'h1' })).id, 'Selesaikan melalui daftar belanja.'],
    ['an unreadable occurrence', async () => (await store({})).id, 'Waktu jadwal belum valid.', 'kapan-kapan'],
  ];
  for (const [name, prepare, message, occurrence = iso('2026-03-10 09:00')] of refusals) {
    test(`refuses ${name} and changes nothing`, async () => {
      const id = await prepare();
      const before = await db.listItems();
      await assert.rejects(toggleSchedule(id, occurrence, { now: NOW }), (error) => {
        assert.equal(error.message, message);
        assert.equal(error.userMessage, message);
        return true;
      });
      assert.deepEqual(await db.listItems(), before);
    });
  }
});
