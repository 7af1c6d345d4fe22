// The reminder settings as stored, and the ledger that gives each reminder once and keeps
// reminders apart, on an IndexedDB of its own per test.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  claimReminder, readReminderLedger, reminderEligible, reminderSettings, storeReminderSettings,
} from '../../interface/reminder-settings.js';

const MINUTE = 60_000;
const T0 = Date.parse('2026-12-16T02:00:00Z');

function memoryStorage(entries = {}) {
  const data = new Map(Object.entries(entries));
  return {
    getItem: (key) => (data.has(key) ? data.get(key) : null),
    setItem: (key, value) => data.set(key, String(value)),
    removeItem: (key) => data.delete(key),
  };
}

describe('reminderSettings', () => {
  // [stored text, expected]
  const cases = [
    [null, { lead: 30, repeat: 0, gap: 15 }],
    ['{"lead":0,"repeat":30,"gap":5}', { lead: 0, repeat: 30, gap: 5 }],
    ['{"lead":-1,"repeat":-1,"gap":60}', { lead: -1, repeat: -1, gap: 60 }],
    ['{"lead":"15","repeat":"120"}', { lead: 15, repeat: 120, gap: 15 }],
    ['{"lead":7,"repeat":45,"gap":0}', { lead: 30, repeat: 0, gap: 15 }],
    ['{"lead":null,"repeat":"","gap":true}', { lead: 30, repeat: 0, gap: 15 }],
    ['not json', { lead: 30, repeat: 0, gap: 15 }],
  ];
  for (const [stored, expected] of cases) {
    test(`stored ${stored}`, () => {
      const storage = memoryStorage(stored === null ? {} : { 'pilvo-reminder-settings': stored });
      assert.deepEqual(reminderSettings(storage), expected);
    });
  }

  test('a change keeps the other settings and an unreadable storage falls back to the defaults', () => {
    const storage = memoryStorage();
    storeReminderSettings({ gap: 5 }, storage);
    storeReminderSettings({ lead: 0 }, storage);
    assert.deepEqual(reminderSettings(storage), { lead: 0, repeat: 0, gap: 5 });
    const broken = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); } };
    assert.deepEqual(reminderSettings(broken), { lead: 30, repeat: 0, gap: 15 });
    assert.doesNotThrow(() => storeReminderSettings({ gap: 5 }, broken));
  });
});

test('reminderEligible on a ledger snapshot', () => {
  const ledger = { sent: new Map([['late:a:1', T0]]), held: new Map(), last: T0 };
  // [key, repeat, minutes after T0, expected]
  const cases = [
    ['late:b:1', 0, 0, true],
    ['late:a:1', 0, 600, false],
    ['late:a:1', 30, 29, false],
    ['late:a:1', 30, 30, true],
    ['late:a:1', -1, 600, false],
  ];
  for (const [key, repeat, minutes, expected] of cases) {
    assert.equal(reminderEligible(ledger, key, { repeat, now: T0 + minutes * MINUTE }), expected, `${key} ${repeat} +${minutes}`);
  }
  assert.equal(reminderEligible(undefined, 'late:a:1'), true, 'an unreadable ledger counts as eligible');
});

describe('claimReminder', () => {
  // Each step: [key, minutes after T0, options, expected grant]. One ledger per case.
  const cases = {
    'each key once; a second key waits for the gap': [
      ['start:a:09', 0, {}, true],
      ['start:a:09', 1, {}, false],
      ['start:b:09', 14, {}, false],
      ['start:b:09', 15, {}, true],
      ['start:a:09', 90, {}, false],
    ],
    'repeat gives a key again once its minutes and the gap have passed': [
      ['late:a:1', 0, { repeat: 30 }, true],
      ['late:a:1', 29, { repeat: 30 }, false],
      ['goal:g:2026-12-16', 31, { repeat: 30 }, true],
      ['late:a:1', 40, { repeat: 30 }, false],
      ['late:a:1', 46, { repeat: 30 }, true],
    ],
    'the gap setting is read from storage unless given': [
      ['start:a:09', 0, {}, true],
      ['start:b:09', 5, {}, true],
      ['start:c:09', 6, { gap: 15 }, false],
    ],
  };
  for (const [name, steps] of Object.entries(cases)) {
    test(name, async () => {
      const factory = new IDBFactory();
      const storage = memoryStorage(name.startsWith('the gap') ? { 'pilvo-reminder-settings': '{"gap":5}' } : {});
      for (const [key, minutes, options, expected] of steps) {
        const granted = await claimReminder(key, { now: T0 + minutes * MINUTE, storage, factory, ...options });
        assert.equal(granted, expected, `${key} at +${minutes}`);
      }
    });
  }

  test('a reminder held back only by the gap is remembered until it is given', async () => {
    const factory = new IDBFactory();
    const storage = memoryStorage();
    assert.equal(await claimReminder('start:a:0900', { now: T0, storage, factory }), true);
    assert.equal(await claimReminder('start:b:0905', { now: T0 + 5 * MINUTE, storage, factory }), false);
    let ledger = await readReminderLedger({ factory });
    assert.deepEqual([...ledger.held], [['start:b:0905', T0 + 5 * MINUTE]]);
    assert.equal(ledger.last, T0);
    assert.equal(await claimReminder('start:b:0905', { now: T0 + 15 * MINUTE, storage, factory }), true);
    ledger = await readReminderLedger({ factory });
    assert.deepEqual([...ledger.held], []);
    assert.deepEqual([...ledger.sent], [['start:a:0900', T0], ['start:b:0905', T0 + 15 * MINUTE]]);
  });

  test('a pass reads the keys it names, or those of one prefix, with the last delivery', async () => {
    const factory = new IDBFactory();
    const storage = memoryStorage();
    for (const [key, minutes] of [['start:a:09', 0], ['late:b:1', 1], ['late:c:2', 2], ['goal:d:2026-12-16', 3]]) {
      await claimReminder(key, { now: T0 + minutes * MINUTE, gap: 0, storage, factory });
    }
    const cases = [
      [{ keys: ['start:a:09', 'start:never:09'] }, [['start:a:09', T0]]],
      [{ prefix: 'late:' }, [['late:b:1', T0 + MINUTE], ['late:c:2', T0 + 2 * MINUTE]]],
      [{ keys: [] }, []],
    ];
    for (const [options, sent] of cases) {
      const ledger = await readReminderLedger({ factory, ranges: IDBKeyRange, ...options });
      assert.deepEqual([...ledger.sent], sent, JSON.stringify(options));
      assert.equal(ledger.last, T0 + 3 * MINUTE);
    }
  });

  test('many claims at once from two connections grant each key exactly once', async () => {
    const factory = new IDBFactory();
    const storage = memoryStorage();
    const keys = Array.from({ length: 150 }, (_, index) => `late:item-${index}:1`);
    // Two windows, each claiming every key with no gap, all started before any settles.
    const attempts = [0, 1].flatMap(() => keys.map((key) => claimReminder(key, { now: T0, gap: 0, storage, factory, locks: null })));
    const grants = await Promise.all(attempts);
    assert.equal(grants.filter(Boolean).length, keys.length);
  });

  test('without IndexedDB the window still gives each reminder once', async () => {
    const storage = memoryStorage();
    assert.equal(await claimReminder('late:x:1', { now: T0, gap: 0, storage, factory: null }), true);
    assert.equal(await claimReminder('late:x:1', { now: T0 + MINUTE, gap: 0, storage, factory: null }), false);
  });
});
