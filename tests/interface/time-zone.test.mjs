import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { formatTime, getTimeZone, toInstant, wallNow, zones } from '../../interface/time-zone.js';

// Run fn with globalThis.localStorage replaced (a value, or a property
// descriptor for getters), restoring whatever was there before.
function withStorage(storage, fn) {
  const saved = Object.getOwnPropertyDescriptor(globalThis, 'localStorage');
  const descriptor = storage && typeof storage.get === 'function' ? storage : { value: storage, writable: true };
  Object.defineProperty(globalThis, 'localStorage', { ...descriptor, configurable: true });
  try {
    return fn();
  } finally {
    if (saved) Object.defineProperty(globalThis, 'localStorage', saved);
    else delete globalThis.localStorage;
  }
}

const storing = (value) => ({ getItem: (key) => (key === 'pilvo-time-zone' ? value : null) });

// Node re-reads TZ whenever it is assigned, so each case can pick the
// device's zone; the previous value is put back afterwards.
function withDeviceZone(zone, fn) {
  const saved = process.env.TZ;
  process.env.TZ = zone;
  try {
    return fn();
  } finally {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  }
}

const fields = (date) => [
  date.getFullYear(), date.getMonth() + 1, date.getDate(),
  date.getHours(), date.getMinutes(), date.getSeconds(), date.getMilliseconds(),
];

describe('zones', () => {
  test('lists the three Indonesian zones and the device option, in order', () => {
    assert.deepEqual(zones.map(({ id, label }) => [id, label]), [
      ['Asia/Jakarta', 'Indonesia Barat · WIB'],
      ['Asia/Makassar', 'Indonesia Tengah · WITA'],
      ['Asia/Jayapura', 'Indonesia Timur · WIT'],
      ['device', 'Ikuti perangkat'],
    ]);
  });
});

describe('getTimeZone', () => {
  const cases = [
    // stored value, device zone, expected
    ['Asia/Makassar', 'America/New_York', 'Asia/Makassar'],
    ['Asia/Jayapura', 'Asia/Jakarta', 'Asia/Jayapura'],
    ['Asia/Jakarta', 'Asia/Jayapura', 'Asia/Jakarta'],
    ['device', 'America/New_York', 'America/New_York'],
    ['device', 'Asia/Makassar', 'Asia/Makassar'],
    [null, 'Asia/Makassar', 'Asia/Makassar'],
    [null, 'Asia/Jayapura', 'Asia/Jayapura'],
    [null, 'Asia/Pontianak', 'Asia/Jakarta'],
    [null, 'America/New_York', 'Asia/Jakarta'],
    ['Europe/Paris', 'UTC', 'Asia/Jakarta'],
    ['asia/makassar', 'Asia/Jayapura', 'Asia/Jayapura'],
    ['', 'Asia/Pontianak', 'Asia/Jakarta'],
  ];
  for (const [stored, device, expected] of cases) {
    test(`stored ${JSON.stringify(stored)} on a ${device} device -> ${expected}`, () => {
      withDeviceZone(device, () => withStorage(storing(stored), () => assert.equal(getTimeZone(), expected)));
    });
  }

  test('without local storage (a worker) follows the device, whatever it is', () => {
    withDeviceZone('America/New_York', () => withStorage(undefined, () => assert.equal(getTimeZone(), 'America/New_York')));
  });

  test('a storage that fails to read counts as unset', () => {
    const failing = { getItem: () => { throw new Error('denied'); } };
    withDeviceZone('America/New_York', () => withStorage(failing, () => assert.equal(getTimeZone(), 'Asia/Jakarta')));
    withDeviceZone('Asia/Jayapura', () => withStorage(failing, () => assert.equal(getTimeZone(), 'Asia/Jayapura')));
  });

  test('a storage that cannot even be reached counts as unset', () => {
    const blocked = { get() { throw new Error('SecurityError'); } };
    withDeviceZone('Europe/Berlin', () => withStorage(blocked, () => assert.equal(getTimeZone(), 'Asia/Jakarta')));
  });
});

describe('wallNow and toInstant', () => {
  const cases = [
    ['Asia/Jakarta', '2026-12-14T10:30:00.123Z', [2026, 12, 14, 17, 30, 0, 123]],
    ['Asia/Makassar', '2026-12-14T09:30:00.000Z', [2026, 12, 14, 17, 30, 0, 0]],
    ['Asia/Jayapura', '2026-12-31T20:00:45.000Z', [2027, 1, 1, 5, 0, 45, 0]],
    ['Asia/Jakarta', '2026-12-31T16:59:59.999Z', [2026, 12, 31, 23, 59, 59, 999]],
    ['Asia/Jakarta', '2028-02-28T17:00:00.000Z', [2028, 2, 29, 0, 0, 0, 0]],
    ['Asia/Makassar', '2026-07-01T04:15:00.000Z', [2026, 7, 1, 12, 15, 0, 0]],
  ];
  const devices = ['UTC', 'America/New_York', 'Asia/Jakarta', 'Asia/Makassar', 'Pacific/Kiritimati'];
  for (const [zone, instant, expected] of cases) {
    test(`${instant} in ${zone}`, () => {
      for (const device of devices) {
        withDeviceZone(device, () => withStorage(storing(zone), () => {
          const wall = wallNow(new Date(instant));
          assert.deepEqual(fields(wall), expected, `on a ${device} device`);
          assert.equal(toInstant(wall).toISOString(), instant, `back on a ${device} device`);
        }));
      }
    });
  }

  test('on the device zone both are the identity and return copies', () => {
    withDeviceZone('America/New_York', () => withStorage(storing('device'), () => {
      const instant = new Date('2026-12-14T10:30:00.000Z');
      const wall = wallNow(instant);
      assert.notEqual(wall, instant);
      assert.equal(wall.getTime(), instant.getTime());
      const back = toInstant(wall);
      assert.notEqual(back, wall);
      assert.equal(back.getTime(), instant.getTime());
    }));
  });

  test('accept epoch milliseconds and ISO text', () => {
    withStorage(storing('Asia/Jayapura'), () => {
      assert.deepEqual(fields(wallNow(Date.UTC(2026, 11, 14, 8, 30))), [2026, 12, 14, 17, 30, 0, 0]);
      assert.deepEqual(fields(wallNow('2026-12-14T08:30:00Z')), [2026, 12, 14, 17, 30, 0, 0]);
    });
  });

  test('an unreadable value gives an invalid date instead of failing', () => {
    withStorage(storing('Asia/Makassar'), () => {
      assert.ok(Number.isNaN(wallNow('not a date').getTime()));
      assert.ok(Number.isNaN(toInstant(new Date(NaN)).getTime()));
    });
  });
});

describe('formatTime', () => {
  const cases = [
    ['Asia/Jakarta', '2026-12-14T02:30:00Z', '09.30'],
    ['Asia/Makassar', '2026-12-14T02:30:00Z', '10.30'],
    ['Asia/Jayapura', '2026-12-14T02:30:00Z', '11.30'],
    ['Asia/Jakarta', '2026-12-13T17:05:00Z', '00.05'],
    ['Asia/Jakarta', '2026-12-14T16:59:00Z', '23.59'],
  ];
  for (const [zone, instant, expected] of cases) {
    test(`${instant} in ${zone} -> ${expected}`, () => {
      withDeviceZone('America/New_York', () => withStorage(storing(zone), () => {
        assert.equal(formatTime(new Date(instant)), expected);
        assert.equal(formatTime(instant), expected);
      }));
    });
  }

  test('follows the device zone when asked to', () => {
    withDeviceZone('America/New_York', () => withStorage(storing('device'), () => {
      assert.equal(formatTime('2026-12-14T14:30:00Z'), '09.30');
    }));
  });

  test('passes other options through, in Indonesian and in the chosen zone', () => {
    withStorage(storing('Asia/Jakarta'), () => {
      const text = formatTime('2026-12-13T20:30:00Z', { weekday: 'short', day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
      assert.match(text, /Sen/);
      assert.match(text, /14 Des/);
      assert.match(text, /03\.30/);
      assert.equal(formatTime('2026-12-13T20:30:00Z', { day: 'numeric', month: 'long' }), '14 Desember');
    });
  });

  test('an unreadable value gives an empty text', () => {
    assert.equal(formatTime('nope'), '');
    assert.equal(formatTime(new Date(NaN)), '');
  });
});
