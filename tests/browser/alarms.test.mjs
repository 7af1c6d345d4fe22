// Alarms on a controlled clock: ringing at the time, snooze, stop by the dialog and by a
// key, the daily repeat, a missed call, and two pages at once.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { at, lastReply, ready, seed, storedItems, usePilvo } from '../helpers/pilvo-page.mjs';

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

test('two pages: one rings; when it closes the other takes the alarm over within the lease', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-16 06:59') });
  try {
    await seed(page, [alarm('rapat', '2026-12-16 07:00')]);
    const second = await context.newPage();
    await second.goto(page.url());
    await ready(second);
    await page.clock.runFor(61_000);
    await Promise.any([waitRinging(page), waitRinging(second)]);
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
