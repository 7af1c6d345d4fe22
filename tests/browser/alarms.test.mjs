// Alarms on a controlled clock: ringing at the time, snooze, stop by the dialog and by a
// key, the daily repeat, a missed call, two pages at once, the editor, the sound that waits
// for a press, and the notification that brings the page forward.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { at, formError, lastReply, ready, saveForm, seed, storedItems, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();

const iso = (text) => new Date(at(text)).toISOString();
const alarm = (title, when, fields = {}) => ({ type: 'alarm', title, ringAt: iso(when), enabled: true, status: 'scheduled', recurrence: null, snoozed: false, leaseOwner: null, leaseUntil: 0, ...fields });
const daily = (title, hour, minute, when) => alarm(title, when, { recurrence: { type: 'daily', hour, minute } });
const stored = async (page, title) => (await storedItems(page)).find((item) => item.title === title);
const ringing = (page) => page.evaluate(() => document.getElementById('alarmDialog')?.open === true);
const waitRinging = (page) => page.waitForFunction(() => document.getElementById('alarmDialog')?.open === true);
const waitQuiet = (page) => page.waitForFunction(() => document.getElementById('alarmDialog')?.open === false);
// The toast follows the list's re-read after the dialog closed.
const waitToast = (page, text) => page.waitForFunction((wanted) => {
  const element = document.getElementById('toast');
  return !element.hidden && element.textContent === wanted;
}, text);

test('an alarm rings at its time; snooze brings it back five minutes later; Escape stops it', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-16 06:59') });
  try {
    await seed(page, [alarm('bangun pagi', '2026-12-16 07:00')]);
    await page.click('#tab-alarms');
    assert.equal(await page.textContent('#alarmCount'), '1');
    await page.clock.runFor(59_000);
    assert.equal(await ringing(page), false);

    await page.clock.runFor(1_000);
    await waitRinging(page);
    assert.equal(await page.textContent('#alarmDialog .alarm-kicker'), 'Pilvo memanggil');
    assert.equal(await page.textContent('#alarmDialogTitle'), 'bangun pagi');
    assert.equal(await page.textContent('#alarmDialogDescription'), 'Rab, 16 Des · Sekali');
    assert.equal(await page.textContent('#alarmCallTime'), '07.00');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'dismissAlarm');
    await lastReply(page, 'Pilvo memanggil. Sudah waktunya bangun pagi. Ayo, waktunya sekarang.');
    const held = await stored(page, 'bangun pagi');
    assert.equal(held.status, 'ringing');
    assert.ok(held.leaseUntil > at('2026-12-16 07:00'));

    await page.click('#snoozeAlarm');
    await waitQuiet(page);
    await waitToast(page, 'Alarm ditunda 5 menit.');
    const snoozed = await stored(page, 'bangun pagi');
    assert.deepEqual([snoozed.status, snoozed.snoozed, snoozed.leaseOwner], ['scheduled', true, null]);
    // Five minutes from the press, made a moment after 07:00.
    const snoozedFor = Date.parse(snoozed.ringAt) - at('2026-12-16 07:05');
    assert.ok(snoozedFor >= 0 && snoozedFor < 1_000, snoozed.ringAt);
    await page.waitForFunction(() => document.querySelector('.alarm-badge')?.textContent === 'Ditunda');

    await page.clock.runFor(5 * 60_000 + 2_000);
    await waitRinging(page);
    // Escape stops a ringing alarm, as Hentikan does.
    await page.keyboard.press('Escape');
    await waitQuiet(page);
    const done = await stored(page, 'bangun pagi');
    assert.deepEqual([done.status, done.enabled, done.lastOutcome], ['done', false, 'dismiss']);
    await page.waitForFunction(() => document.querySelector('.alarm-badge')?.textContent === 'Selesai');
    assert.equal(await page.textContent('#alarmCount'), '0');
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});

test('a daily alarm stopped by the dialog waits for the same time tomorrow', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-31 21:29') });
  try {
    await seed(page, [daily('minum obat', 21, 30, '2026-12-31 21:30')]);
    await page.clock.runFor(60_000);
    await waitRinging(page);
    assert.equal(await page.textContent('#alarmDialogDescription'), 'Kam, 31 Des · Setiap hari');
    await page.click('#dismissAlarm');
    await waitQuiet(page);
    await waitToast(page, 'Alarm dihentikan.');
    const next = await stored(page, 'minum obat');
    assert.deepEqual([next.status, next.enabled, next.ringAt], ['scheduled', true, iso('2027-01-01 21:30')]);

    // A day later, over the year end, it rings again at the same time.
    await page.clock.pauseAt(at('2027-01-01 21:29'));
    await page.clock.runFor(59_000);
    assert.equal(await ringing(page), false);
    await page.clock.runFor(2_000);
    await waitRinging(page);
    assert.equal(await page.textContent('#alarmDialogDescription'), 'Jum, 1 Jan · Setiap hari');
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});

test('an alarm found more than five minutes late is missed, not rung', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-16 07:06') });
  try {
    await seed(page, [alarm('sekali', '2026-12-16 07:00'), daily('harian', 7, 0, '2026-12-16 07:00')]);
    await page.click('#tab-alarms');
    await page.clock.runFor(2_000);
    await page.waitForFunction(() => document.querySelectorAll('.alarm-missed').length === 1);
    assert.equal(await ringing(page), false);
    const [once, every] = [await stored(page, 'sekali'), await stored(page, 'harian')];
    assert.deepEqual([once.status, once.enabled, once.lastOutcome], ['missed', false, 'missed']);
    assert.deepEqual([every.status, every.enabled, every.ringAt, every.lastOutcome], ['scheduled', true, iso('2026-12-17 07:00'), 'missed']);
    const badges = await page.$$eval('.alarm-card', (cards) => cards.map((card) => [card.querySelector('strong').textContent, card.querySelector('.alarm-badge').textContent]));
    assert.deepEqual(badges, [['harian', 'Aktif'], ['sekali', 'Terlewat']]);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});

// A second page of the same profile beside `page`, both past an alarm at 07:00 until one rings.
async function secondPageAtAlarm(context, page) {
  await seed(page, [alarm('rapat', '2026-12-16 07:00')]);
  const second = await context.newPage();
  await second.goto(page.url());
  await ready(second);
  await page.clock.runFor(61_000);
  await Promise.any([waitRinging(page), waitRinging(second)]);
  return second;
}

test('two pages: one rings; when it closes the other takes the alarm over within the lease', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-16 06:59') });
  try {
    const second = await secondPageAtAlarm(context, page);
    await page.clock.runFor(3_000);
    const states = [await ringing(page), await ringing(second)];
    assert.equal(states.filter(Boolean).length, 1, 'exactly one page rings');
    const [holder, other] = states[0] ? [page, second] : [second, page];
    await holder.close();
    await other.clock.runFor(16_000);
    await waitRinging(other);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});

test('two pages: when the timer of the ringing page stops, the other takes the alarm after the lease, and the first gives it up when it runs again', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-16 06:59') });
  try {
    const second = await secondPageAtAlarm(context, page);
    const [holder, other] = (await ringing(page)) ? [page, second] : [second, page];

    // The holder's page is put away: its timer stops with the lease still written.
    await holder.evaluate(() => window.dispatchEvent(new Event('pagehide')));
    await other.clock.runFor(8_000);
    assert.equal(await ringing(other), false, 'the lease still holds');
    await other.clock.runFor(9_000);
    await waitRinging(other);

    await holder.evaluate(() => window.dispatchEvent(new Event('pageshow')));
    await holder.clock.runFor(2_000);
    await waitQuiet(holder);
    assert.equal(await ringing(other), true);
    const held = await stored(other, 'rapat');
    assert.equal(held.status, 'ringing');
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});

const alarms = async (page) => (await storedItems(page)).filter((item) => item.kind === 'alarm');
const field = (page, name) => page.inputValue(`#field-${name}`);

test('the editor adds an alarm once however often Simpan is pressed, refuses a time already past with the form kept, and edits in place', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-16 06:00') });
  try {
    await page.click('#tab-alarms');
    await page.click('#addAlarm');
    assert.equal(await page.textContent('#dialogTitle'), 'Tambah alarm');
    assert.equal(await page.textContent('#dialogDescription'), 'Nada dan panggilan suara saat waktunya tiba.');
    assert.deepEqual([await field(page, 'date'), await field(page, 'time'), await field(page, 'repeat')], ['2026-12-16', '06:05', 'once']);

    await page.fill('#field-title', 'mulai belajar');
    await page.fill('#field-time', '05:30');
    assert.equal((await saveForm(page)).error, 'Isi nama dan pilih waktu alarm setelah sekarang.');
    assert.deepEqual([await field(page, 'title'), await field(page, 'time')], ['mulai belajar', '05:30']);
    assert.deepEqual(await alarms(page), []);

    await page.fill('#field-time', '07:30');
    await page.selectOption('#field-repeat', 'daily');
    // Two presses in one moment: the second meets the form busy with the first.
    await page.evaluate(() => {
      const form = document.getElementById('dialogForm');
      form.requestSubmit();
      form.requestSubmit();
    });
    await waitToast(page, 'Alarm tersimpan. Biarkan Pilvo tetap terbuka.');
    const [added] = await alarms(page);
    assert.equal((await alarms(page)).length, 1);
    assert.deepEqual(
      [added.title, added.ringAt, added.recurrence, added.enabled, added.status, added.sourceText],
      ['mulai belajar', iso('2026-12-16 07:30'), { type: 'daily', hour: 7, minute: 30 }, true, 'scheduled', 'mulai belajar'],
    );
    assert.equal(await page.textContent('#alarmList .alarm-time'), '07.30');

    await page.click('[data-alarm-details]');
    await page.click('#detailDialog button:text-is("Ubah")');
    assert.equal(await page.textContent('#dialogTitle'), 'Ubah alarm');
    assert.deepEqual([await field(page, 'title'), await field(page, 'date'), await field(page, 'time'), await field(page, 'repeat')],
      ['mulai belajar', '2026-12-16', '07:30', 'daily']);
    await page.fill('#field-title', 'mulai membaca');
    await page.fill('#field-date', '2026-12-17');
    await page.fill('#field-time', '08:15');
    await page.selectOption('#field-repeat', 'once');
    const saved = await saveForm(page);
    assert.equal(saved.open, false);
    const [edited] = await alarms(page);
    assert.equal((await alarms(page)).length, 1);
    assert.deepEqual([edited.id, edited.title, edited.ringAt, edited.recurrence, edited.version],
      [added.id, 'mulai membaca', iso('2026-12-17 08:15'), null, added.version + 1]);
    await page.waitForFunction(() => document.querySelector('#alarmList strong')?.textContent === 'mulai membaca');
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});

// Counts the tones the page starts and keeps the notifications it shows.
function recordSoundAndNotifications() {
  window.tonesStarted = 0;
  const start = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function countedStart(...args) {
    window.tonesStarted += 1;
    return start.apply(this, args);
  };
  window.shownNotifications = [];
  window.Notification = class {
    static permission = 'granted';
    constructor(title, options) {
      this.title = title;
      this.options = options;
      this.listeners = {};
      this.closed = false;
      window.shownNotifications.push(this);
    }
    addEventListener(type, listener) {
      this.listeners[type] = listener;
    }
    close() {
      this.closed = true;
    }
  };
}

test('no tone before a press allows sound; the tab explains it, Bunyikan lagi starts the chime, and the notification brings the page forward', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-16 06:59'), initScript: recordSoundAndNotifications });
  try {
    await seed(page, [alarm('bangun pagi', '2026-12-16 07:00')]);
    await page.click('#tab-alarms');
    assert.deepEqual(
      [await page.textContent('#alarmReadyStatus'), await page.textContent('#enableAlarmSound'), await page.textContent('#alarmSoundHelp')],
      ['Suara belum aktif', 'Aktifkan suara alarm', 'Browser hanya mengizinkan bunyi setelah kamu menyentuh halaman. Ketuk tombol ini sekali setiap kali membuka Pilvo.'],
    );
    await page.click('.alarm-help summary');
    assert.equal(await page.textContent('.alarm-help p'), 'Alarm memerlukan Pilvo tetap terbuka. Perangkat tidur dapat menunda panggilan.');

    await page.clock.runFor(60_000);
    await waitRinging(page);
    await page.clock.runFor(11_000);
    assert.equal(await page.evaluate(() => window.tonesStarted), 0, 'no tone before a press');

    const [shown] = await page.evaluate(() => window.shownNotifications.map((n) => ({ title: n.title, ...n.options })));
    const alarmId = (await stored(page, 'bangun pagi')).id;
    assert.deepEqual(shown, { title: 'Pilvo memanggil', body: 'bangun pagi', tag: `pilvo-alarm-${alarmId}`, icon: '/assets/pilvo-icon.svg' });
    const focused = await page.evaluate(() => {
      let calls = 0;
      window.focus = () => {
        calls += 1;
      };
      const [notification] = window.shownNotifications;
      notification.listeners.click();
      return { calls, closed: notification.closed };
    });
    assert.deepEqual(focused, { calls: 1, closed: true });

    await page.click('#playAlarm');
    await page.waitForFunction(() => window.tonesStarted === 3);
    assert.deepEqual([await page.textContent('#alarmReadyStatus'), await page.textContent('#enableAlarmSound')], ['Suara aktif', 'Tes nada alarm']);
    // The chime comes again every five seconds while the alarm rings.
    await page.clock.runFor(5_000);
    await page.waitForFunction(() => window.tonesStarted === 6);
    await page.click('#dismissAlarm');
    await waitQuiet(page);
    await page.clock.runFor(10_000);
    assert.equal(await page.evaluate(() => window.tonesStarted), 6);

    // The tab's button now plays one test chime.
    await page.click('#enableAlarmSound');
    await page.waitForFunction(() => window.tonesStarted === 9);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});
