// The alarm rules a window relies on between claims: the next daily time on the chosen
// zone's wall clock, who may ring an alarm, and what is stored after it rang. The suite
// runs under a Jakarta and a New York process zone; the chosen zone is pinned.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  ALARM_GRACE_MS, ALARM_LEASE_MS, canClaimAlarm, finishAlarm, nextAlarmDay,
} from '../../interface/alarm-model.js';
import { alarmFromForm } from '../../interface/alarm-editor.js';
import { at, inZone, iso, pinZone } from './pinned-zone.mjs';

const zone = pinZone('Asia/Jakarta');

const alarm = (fields = {}) => ({
  id: 'a1', kind: 'alarm', type: 'alarm', title: 'bangun', enabled: true, status: 'scheduled',
  ringAt: iso('2026-12-16 07:00'), recurrence: null, snoozed: false, leaseOwner: null, leaseUntil: 0,
  version: 3, ...fields,
});
const daily = (hour, minute, fields = {}) => alarm({ recurrence: { type: 'daily', hour, minute }, ...fields });

describe('nextAlarmDay', () => {
  // [case, alarm, after, expected]
  const cases = [
    ['later the same day', daily(7, 0), '2026-12-16 06:59', '2026-12-16 07:00'],
    ['exactly at its time moves to the next day', daily(7, 0), '2026-12-16 07:00', '2026-12-17 07:00'],
    ['over a 30-day month end', daily(6, 30), '2026-11-30 08:00', '2026-12-01 06:30'],
    ['over the year end', daily(23, 45), '2026-12-31 23:50', '2027-01-01 23:45'],
    ['over 28 February', daily(0, 5), '2027-02-28 12:00', '2027-03-01 00:05'],
    ['into 29 February of a leap year', daily(5, 0), '2028-02-28 05:00', '2028-02-29 05:00'],
    // 14 March 2027 is the New York spring change; Jakarta has none, so nothing moves.
    ['on the New York daylight-saving day', daily(2, 30), '2027-03-13 12:00', '2027-03-14 02:30'],
    ['a snoozed daily alarm goes back to its rule', daily(7, 0, { ringAt: iso('2026-12-16 07:05'), snoozed: true }), '2026-12-16 07:06', '2026-12-17 07:00'],
    ['without a rule it keeps the time of ringAt', alarm({ ringAt: iso('2026-12-10 21:15') }), '2026-12-31 22:00', '2027-01-01 21:15'],
  ];
  for (const [name, item, after, expected] of cases) {
    test(name, () => assert.equal(nextAlarmDay(item, new Date(at(after))), iso(expected)));
  }

  test('the rule is read on the chosen zone: 07:00 WIT is 05:00 WIB', () => {
    const wit = inZone(zone, 'Asia/Jayapura', () => nextAlarmDay(daily(7, 0), new Date(at('2026-12-16 06:00'))));
    assert.equal(wit, iso('2026-12-17 07:00', '+09:00'));
    assert.equal(wit, iso('2026-12-17 05:00'));
  });
});

describe('canClaimAlarm', () => {
  const NOW = at('2026-12-16 07:00:30');
  // [case, alarm, owner, expected]
  const cases = [
    ['due and free', alarm(), 'me', true],
    ['not yet due', alarm({ ringAt: iso('2026-12-16 07:01') }), 'me', false],
    ['due to the millisecond', alarm({ ringAt: new Date(NOW).toISOString() }), 'me', true],
    ['switched off', alarm({ enabled: false }), 'me', false],
    ['not an alarm', alarm({ kind: 'reminder' }), 'me', false],
    ['unreadable ringAt', alarm({ ringAt: 'besok' }), 'me', false],
    ['leased by another window', alarm({ leaseOwner: 'other', leaseUntil: NOW + 1 }), 'me', false],
    ['its lease ends now', alarm({ leaseOwner: 'other', leaseUntil: NOW }), 'me', true],
    ['its lease ended', alarm({ leaseOwner: 'other', leaseUntil: NOW - ALARM_LEASE_MS }), 'me', true],
    ['leased by this window', alarm({ leaseOwner: 'me', leaseUntil: NOW + ALARM_LEASE_MS }), 'me', true],
    ['long past its grace: still claimable, so it can be recorded missed', alarm({ ringAt: new Date(NOW - ALARM_GRACE_MS - 60_000).toISOString() }), 'me', true],
  ];
  for (const [name, item, owner, expected] of cases) {
    test(name, () => assert.equal(canClaimAlarm(item, NOW, owner), expected));
  }
});

describe('finishAlarm', () => {
  const NOW = new Date(at('2026-12-16 07:01'));
  const ringing = { status: 'ringing', leaseOwner: 'me', leaseUntil: NOW.getTime() + 9_000 };
  const cleared = { leaseOwner: null, leaseUntil: 0, updatedAt: NOW.toISOString(), version: 4 };
  const handled = (action) => ({ lastOutcome: action, lastHandledAt: NOW.toISOString(), snoozed: false });

  // [case, alarm, action, fields expected besides the untouched ones]
  const cases = [
    ['snooze rings five minutes later', alarm(ringing), 'snooze',
      { ...cleared, ringAt: iso('2026-12-16 07:06'), status: 'scheduled', snoozed: true, enabled: true }],
    ['dismissing a one-time alarm ends it', alarm(ringing), 'dismiss',
      { ...cleared, ...handled('dismiss'), enabled: false, status: 'done' }],
    ['a missed one-time alarm is switched off', alarm(), 'missed',
      { ...cleared, ...handled('missed'), enabled: false, status: 'missed' }],
    ['dismissing a snoozed daily alarm returns it to its time tomorrow', daily(7, 0, { ...ringing, ringAt: iso('2026-12-16 07:05'), snoozed: true }), 'dismiss',
      { ...cleared, ...handled('dismiss'), enabled: true, status: 'scheduled', ringAt: iso('2026-12-17 07:00') }],
    ['a missed daily alarm waits for its next day', daily(6, 50, { ringAt: iso('2026-12-16 06:50') }), 'missed',
      { ...cleared, ...handled('missed'), enabled: true, status: 'scheduled', ringAt: iso('2026-12-17 06:50') }],
  ];
  for (const [name, item, action, expected] of cases) {
    test(name, () => {
      const result = finishAlarm(item, action, NOW);
      assert.deepEqual(result, { ...item, ...expected });
      if (action === 'snooze') assert.equal('lastOutcome' in result, false, 'a snooze is no outcome');
    });
  }
});

describe('the alarm editor reads its form on the chosen zone', () => {
  const NOW = at('2026-12-16 06:00');
  const form = (fields) => ({ title: 'mulai belajar', date: '2026-12-16', time: '07:30', repeat: 'once', ...fields });
  // [case, form, ringAt or the refusal's text, recurrence]
  const cases = [
    ['a one-time alarm', form({}), iso('2026-12-16 07:30'), null],
    ['a daily alarm keeps the chosen hour and minute', form({ repeat: 'daily', time: '21:05' }), iso('2026-12-16 21:05'), { type: 'daily', hour: 21, minute: 5 }],
    // The New York spring change skips 02:30 on the device; Jakarta's wall clock has it.
    ['a time the device zone skips', form({ date: '2027-03-14', time: '02:30' }), iso('2027-03-14 02:30'), null],
    ['the 31st of a 30-day month', form({ date: '2026-11-31' }), 'Pilih tanggal dan waktu yang valid.'],
    ['an empty time', form({ time: '' }), 'Pilih tanggal dan waktu yang valid.'],
    ['a name of spaces', form({ title: '   ' }), 'Isi nama dan pilih waktu alarm setelah sekarang.'],
    ['exactly now', form({ time: '06:00' }), 'Isi nama dan pilih waktu alarm setelah sekarang.'],
    ['yesterday', form({ date: '2026-12-15' }), 'Isi nama dan pilih waktu alarm setelah sekarang.'],
  ];
  for (const [name, fields, expected, recurrence] of cases) {
    test(name, () => {
      if (!expected.includes('T')) {
        assert.throws(() => alarmFromForm(fields, NOW), { message: expected });
        return;
      }
      const draft = alarmFromForm(fields, NOW);
      assert.deepEqual(
        [draft.ringAt, draft.recurrence, draft.enabled, draft.status, draft.leaseOwner, draft.sourceText],
        [expected, recurrence, true, 'scheduled', null, draft.title],
      );
    });
  }
});
