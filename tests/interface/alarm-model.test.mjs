import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { parseAlarm } from '../../interface/alarm-model.js';

// Monday 14 December 2026, 17:30 on the wall clock.
const NOW = new Date(2026, 11, 14, 17, 30);
const iso = (year, month, day, hour = 0, minute = 0, second = 0) => new Date(year, month - 1, day, hour, minute, second).toISOString();
const later = (ms) => new Date(NOW.getTime() + ms).toISOString();

const CLOCK_ISSUE = 'Jam alarm belum valid. Contoh: alarm besok jam 7 pagi.';
const DATE_ISSUE = 'Tanggal atau waktu alarm belum valid.';
const PAST_ISSUE = 'Waktu alarm sudah lewat. Pilih waktu setelah sekarang.';
const DURATION_ISSUE = 'Pilih durasi lebih dari nol sampai tujuh hari.';
const NO_TIME_ISSUE = 'Sebutkan waktu alarm. Contoh: alarm 5 menit lagi atau alarm besok jam 7 pagi.';

// A row gives the expected ring time (or the issue) and, where it matters,
// title, recurrence and the processed text.
function check(text, expected) {
  const draft = parseAlarm(text, NOW);
  assert.ok(draft, 'expected an alarm draft');
  assert.equal(draft.type, 'alarm');
  assert.equal(draft.enabled, true);
  assert.equal(draft.status, 'scheduled');
  if (expected.issue) {
    assert.deepEqual(draft.issues, [expected.issue]);
    assert.equal(draft.ringAt, null);
    assert.equal(draft.confidence, 0.4);
    assert.equal(draft.recurrence, null);
  } else {
    assert.deepEqual(draft.issues, []);
    assert.equal(draft.confidence, 0.96);
    assert.ok(!Number.isNaN(Date.parse(draft.ringAt)));
    if ('ringAt' in expected) assert.equal(draft.ringAt, expected.ringAt);
  }
  if ('title' in expected) assert.equal(draft.title, expected.title);
  if ('recurrence' in expected) assert.deepEqual(draft.recurrence, expected.recurrence);
  if ('sourceText' in expected) assert.equal(draft.sourceText, expected.sourceText);
}

function table(name, rows) {
  describe(name, () => {
    for (const [text, expected] of rows) test(JSON.stringify(text), () => check(text, expected));
  });
}

describe('sentences that are not alarms', () => {
  for (const text of ['rapat jam 7', 'alarmnya rusak jam 7', 'minum obat maaf jam 6', 'maaf jam 6', '', '   ', null, 42]) {
    test(JSON.stringify(text), () => assert.equal(parseAlarm(text, NOW), null));
  }
});

table('trailing corrections', [
  ['alarm jam 5 maaf jam 6', { ringAt: iso(2026, 12, 15, 6), sourceText: 'alarm jam 6' }],
  ['alarm jam 5 pagi eh maaf maaf 6.30', { ringAt: iso(2026, 12, 15, 6, 30), sourceText: 'alarm jam 6.30' }],
  ['alarm jam 7, ralat 8.', { ringAt: iso(2026, 12, 15, 8), sourceText: 'alarm jam 8' }],
  ['Alarm jam 7 maksudnya pukul 9:15 malam!', { ringAt: iso(2026, 12, 14, 21, 15), sourceText: 'alarm jam 9.15 malam' }],
  ['alarm besok jam 7 untuk rapat, eh maaf, jam 6', { ringAt: iso(2026, 12, 15, 6), title: 'rapat', sourceText: 'alarm besok jam 6 untuk rapat' }],
  ['bangunkan saya maaf jam 6', { ringAt: iso(2026, 12, 15, 6), sourceText: 'bangunkan saya jam 6' }],
  ['alarm 5.30 maaf 6', { ringAt: iso(2026, 12, 15, 6), sourceText: 'alarm jam 6' }],
  ['alarm maaf jam 6 sore?', { ringAt: iso(2026, 12, 14, 18), sourceText: 'alarm jam 6 sore' }],
  ['alarm jam 5 maaf jam 26', { issue: CLOCK_ISSUE, sourceText: 'alarm jam 26' }],
  ['alarm jam 5 maaf 123', { ringAt: iso(2026, 12, 15, 5), title: '123' }],
  ['alarm jam 5 maaf jam 6 untuk sahur', { ringAt: iso(2026, 12, 15, 5), title: 'jam 6 sahur' }],
]);

table('durations', [
  ['alarm 10 detik lagi', { ringAt: later(10_000) }],
  ['alarm 5 menit lagi', { ringAt: later(300_000), recurrence: null }],
  ['bangunkan 2 jam dari sekarang', { ringAt: later(7_200_000) }],
  ['alarm 1 jam 30 menit lagi', { ringAt: later(5_400_000), title: 'Alarm Pilvo' }],
  ['alarm 1 jam dan 5 menit 30 detik lagi', { ringAt: later(3_930_000) }],
  ['alarm 1,5 jam lagi', { ringAt: later(5_400_000) }],
  ['alarm 2 jam lagi minum obat', { ringAt: later(7_200_000), title: 'minum obat' }],
  ['alarm besok 5 menit lagi', { ringAt: later(300_000) }],
  ['alarm 168 jam lagi', { ringAt: later(604_800_000) }],
  ['alarm 169 jam lagi', { issue: DURATION_ISSUE }],
  ['alarm 0 menit lagi', { issue: DURATION_ISSUE }],
  ['alarm setiap hari 5 menit lagi', { issue: NO_TIME_ISSUE }],
  ['alarm 8 hari lagi', { issue: NO_TIME_ISSUE }],
]);

table('clock and dayparts', [
  ['alarm jam 7', { ringAt: iso(2026, 12, 15, 7) }],
  ['alarm jam 7 pagi', { ringAt: iso(2026, 12, 15, 7) }],
  ['alarm pukul 18.45', { ringAt: iso(2026, 12, 14, 18, 45) }],
  ['alarm 6.30', { ringAt: iso(2026, 12, 15, 6, 30) }],
  ['alarm 21:05 nonton bola', { ringAt: iso(2026, 12, 14, 21, 5), title: 'nonton bola' }],
  ['alarm jam 13', { ringAt: iso(2026, 12, 15, 13) }],
  ['alarm jam 12 pagi', { ringAt: iso(2026, 12, 15, 0) }],
  ['alarm jam 12 siang', { ringAt: iso(2026, 12, 15, 12) }],
  ['alarm jam 11 siang', { ringAt: iso(2026, 12, 15, 11) }],
  ['alarm jam 2 siang', { ringAt: iso(2026, 12, 15, 14) }],
  ['alarm jam 5 sore', { ringAt: iso(2026, 12, 15, 17) }],
  ['alarm jam 7 malam', { ringAt: iso(2026, 12, 14, 19) }],
  ['alarm jam 12 malam', { ringAt: iso(2026, 12, 15, 0) }],
  ['alarm hari ini jam 12 malam', { ringAt: iso(2026, 12, 15, 0) }],
  ['alarm besok jam 12 malam', { ringAt: iso(2026, 12, 16, 0) }],
  ['alarm jam 1 malam', { ringAt: iso(2026, 12, 15, 1) }],
  ['alarm jam 13 sore', { issue: CLOCK_ISSUE }],
  ['alarm jam 24', { issue: CLOCK_ISSUE }],
  ['alarm jam 7.60', { issue: CLOCK_ISSUE }],
  ['alarm', { issue: NO_TIME_ISSUE, title: 'Alarm Pilvo' }],
]);

table('days and explicit dates', [
  ['alarm besok jam 7', { ringAt: iso(2026, 12, 15, 7) }],
  ['alarm lusa jam 7', { ringAt: iso(2026, 12, 16, 7) }],
  ['alarm besok lusa jam 7', { ringAt: iso(2026, 12, 17, 7) }],
  ['alarm tanggal 20 jam 7', { ringAt: iso(2026, 12, 20, 7) }],
  ['alarm tanggal 2 januari 2027 jam 6 pagi', { ringAt: iso(2027, 1, 2, 6) }],
  ['alarm tanggal 20 bulan depan jam 7', { ringAt: iso(2026, 12, 20, 7) }],
  ['alarm besok tanggal 20 jam 7', { ringAt: iso(2026, 12, 20, 7) }],
  ['alarm 2027-01-02 jam 6', { ringAt: iso(2027, 1, 2, 6), title: 'Alarm Pilvo' }],
  ['alarm tanggal 20 desember 2027-01-02 jam 6', { ringAt: iso(2027, 1, 2, 6) }],
  ['alarm 2028-02-29 jam 7', { ringAt: iso(2028, 2, 29, 7) }],
  ['alarm 2026-02-29 jam 7', { issue: DATE_ISSUE }],
  ['alarm tanggal 31 november jam 7', { issue: DATE_ISSUE }],
  ['alarm tanggal 0 jam 7', { issue: DATE_ISSUE }],
  ['alarm tanggal 31 desember jam 12 malam', { ringAt: iso(2027, 1, 1, 0) }],
]);

table('times not after now', [
  ['alarm jam 17.30', { ringAt: iso(2026, 12, 15, 17, 30) }],
  ['alarm jam 17.31', { ringAt: iso(2026, 12, 14, 17, 31) }],
  ['alarm hari ini jam 7', { issue: PAST_ISSUE }],
  ['alarm hari ini jam 17.30', { issue: PAST_ISSUE }],
  ['alarm hari ini jam 17.31', { ringAt: iso(2026, 12, 14, 17, 31) }],
  ['alarm tanggal 14 jam 7', { issue: PAST_ISSUE }],
  ['alarm tanggal 5 maret jam 7', { issue: PAST_ISSUE }],
  ['alarm 2026-12-14 jam 8', { issue: PAST_ISSUE }],
  ['alarm tanggal 14 jam 12 malam', { ringAt: iso(2026, 12, 15, 0) }],
]);

table('daily alarms', [
  ['alarm setiap hari jam 6 pagi', { ringAt: iso(2026, 12, 15, 6), recurrence: { type: 'daily', hour: 6, minute: 0 } }],
  ['alarm tiap hari jam 18.15 olahraga', { ringAt: iso(2026, 12, 14, 18, 15), recurrence: { type: 'daily', hour: 18, minute: 15 }, title: 'olahraga' }],
  ['alarm setiap hari jam 12 malam', { ringAt: iso(2026, 12, 15, 0), recurrence: { type: 'daily', hour: 0, minute: 0 } }],
  ['alarm setiap hari jam 25', { issue: CLOCK_ISSUE }],
  ['alarm setiap hari', { issue: NO_TIME_ISSUE }],
]);

table('titles', [
  ['tolong pasang alarm pukul 04:45 buat sahur!', { ringAt: iso(2026, 12, 15, 4, 45), title: 'sahur' }],
  ['setel alarm tanggal 20 desember 2026 jam 7 untuk ujian akhir.', { title: 'ujian akhir' }],
  ['alarm 2027-01-02 jam 6, ingatkan saya juga pada rapat', { title: 'rapat' }],
  ['Atur alarm besok jam 7 pagi: Minum Obat', { title: 'minum obat' }],
  ['bangunkan saya besok jam 5 ya', { title: 'ya' }],
  ['alarm tanggal 20 jam 7 rapat', { title: 'rapat' }],
  ['alarm jam 7 ... !!', { title: 'Alarm Pilvo' }],
]);

describe('long titles', () => {
  test('are cut to 120 characters', () => {
    const draft = parseAlarm(`alarm jam 7 ${'a'.repeat(200)}`, NOW);
    assert.equal(draft.title, 'a'.repeat(120));
  });

  test('never end in half of a surrogate pair', () => {
    const draft = parseAlarm(`alarm jam 7 ${'b'.repeat(119)}😀😀`, NOW);
    assert.equal(draft.title, 'b'.repeat(119));
    assert.ok(draft.title.length <= 120);
  });
});

describe('now', () => {
  test('is not changed', () => {
    const now = new Date(NOW);
    parseAlarm('alarm besok jam 7', now);
    assert.equal(now.getTime(), NOW.getTime());
  });

  test('moves a day across the year and a leap day', () => {
    assert.equal(parseAlarm('alarm jam 6', new Date(2026, 11, 31, 23, 0)).ringAt, iso(2027, 1, 1, 6));
    assert.equal(parseAlarm('alarm besok jam 6', new Date(2028, 1, 28, 9, 0)).ringAt, iso(2028, 2, 29, 6));
  });
});
