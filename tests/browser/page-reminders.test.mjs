// Schedule reminders while the page is open, and the notification permission.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { at, bubbles, lastReply, send, storedItems, toast, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();

// Records system notifications instead of showing them; the permission is
// what the test puts in `window.notificationAnswer` (granted by default).
function recordNotifications() {
  window.notificationAnswer = 'granted';
  window.shownNotifications = [];
  window.Notification = class {
    static get permission() {
      return window.notificationAnswer;
    }

    static async requestPermission() {
      return window.notificationAnswer;
    }

    constructor(title, options) {
      window.shownNotifications.push({ title, ...options });
    }
  };
}

const reminders = async (page) => (await bubbles(page)).filter((bubble) => bubble.text.startsWith('Pengingat Pilvo.'));

async function saveSchedule(page, command) {
  await send(page, command);
  await lastReply(page, /^Aku siapkan/);
  await page.click('#saveDraft');
  await lastReply(page, /^Sudah kusimpan/);
}

test('a schedule is announced once, from its lead time until a minute after it starts, and not while typing', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 09:00'), initScript: recordNotifications });
  try {
    assert.equal(await page.textContent('#notificationButton'), 'Notifikasi aktif');
    await saveSchedule(page, 'rapat tim jam 10');
    await saveSchedule(page, 'olahraga jam 11');

    // 09:29:50, then two passes up to 09:30:00 exactly.
    await page.clock.fastForward(29 * 60_000 + 50_000);
    await page.clock.runFor(9_999);
    assert.deepEqual(await reminders(page), []);
    await page.clock.runFor(1);
    await lastReply(page, 'Pengingat Pilvo. rapat tim, pukul 10.00.');
    const before = (await bubbles(page)).at(-2);
    assert.notEqual(before.role, 'user', 'a reminder comes without a user bubble');
    assert.deepEqual(await page.evaluate(() => window.shownNotifications), [
      { title: 'Pilvo mengingatkan', body: 'rapat tim · Sel, 15 Des, 10.00', icon: '/assets/pilvo-icon.svg' },
    ]);
    // The icon is the product's own drawing, not the page that unknown paths fall back to.
    const icon = await page.evaluate(async (path) => {
      const response = await fetch(path);
      return { status: response.status, type: response.headers.get('content-type'), svg: (await response.text()).startsWith('<svg') };
    }, '/assets/pilvo-icon.svg');
    assert.deepEqual(icon, { status: 200, type: 'image/svg+xml', svg: true });
    const rapat = (await storedItems(page)).find((item) => item.title === 'rapat tim');
    assert.deepEqual(rapat.notifiedOccurrences, ['2026-12-15']);

    // Passes until 10:00:59 find it already announced; the next one is still ahead.
    await page.clock.runFor(31 * 60_000);
    assert.equal((await reminders(page)).length, 1);

    // From 10:29:50 the user is typing: no announcement until the line is empty.
    await page.clock.fastForward(28 * 60_000 + 50_000);
    await page.fill('#commandInput', 'catat sesuatu');
    await page.clock.runFor(60_000);
    assert.equal((await reminders(page)).length, 1);
    await page.fill('#commandInput', '');
    await page.clock.runFor(10_000);
    await lastReply(page, 'Pengingat Pilvo. olahraga, pukul 11.00.');

    // A schedule whose minute of grace passes while the user types is not announced late.
    await saveSchedule(page, 'makan siang jam 11.15');
    await page.fill('#commandInput', 'masih mengetik');
    await page.clock.runFor(46 * 60_000);
    await page.fill('#commandInput', '');
    await page.clock.runFor(60_000);
    assert.deepEqual((await reminders(page)).map((bubble) => bubble.text), [
      'Pengingat Pilvo. rapat tim, pukul 10.00.',
      'Pengingat Pilvo. olahraga, pukul 11.00.',
    ]);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});

test('asking for notifications reports the answer', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 09:00'), initScript: recordNotifications });
  try {
    const cases = [
      ['denied', 'Aktifkan notifikasi', 'Izin belum diberikan. Periksa izin notifikasi di browser.', 'Izin notifikasi belum diberikan'],
      ['granted', 'Notifikasi aktif', 'Notifikasi jadwal aktif selama Pilvo terbuka.', 'Notifikasi berhasil diaktifkan'],
    ];
    for (const [answer, button, status, message] of cases) {
      await page.evaluate((value) => { window.notificationAnswer = value; }, answer);
      await page.click('#notificationButton');
      await page.waitForFunction((text) => document.getElementById('notificationStatus').textContent === text, status);
      assert.equal(await page.textContent('#notificationButton'), button);
      assert.equal(await toast(page), message);
    }
    await page.evaluate(() => { delete window.Notification; });
    await page.click('#notificationButton');
    await page.waitForFunction(() => document.getElementById('notificationStatus').textContent === 'Notifikasi tidak didukung browser ini.');
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});
