// The review of changes made to one item on two devices, as the account tab
// shows it, in Chromium against `pilvo cloud-dev`.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { callPage, cloudStage, createPin, openCloudPilvo, syncOnce, unlockPin } from '../helpers/cloud-page.mjs';
import { at } from '../helpers/pilvo-page.mjs';

const PASSWORD = 'rahasia-123';
let browser;
let server;
let dev;
let api;

cloudStage((stage) => ({ browser, server, dev, api } = stage));

const edit = (page, id, fields) => page.evaluate(async ([i, f]) => {
  const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
  return db.mutateItem(i, (item) => ({ ...item, ...f, updatedAt: new Date().toISOString(), version: (item.version ?? 1) + 1 }));
}, [id, fields]);

test('a clash names the fields in Indonesian and shows both versions readably, markup as text', async () => {
  const email = 'ulas@contoh.id';
  assert.equal((await api.signUp(email, PASSWORD)).status, 200);
  const now = at('2026-12-15 09:00');
  const devices = [await openCloudPilvo(browser, server, dev, { now }), await openCloudPilvo(browser, server, dev, { now })];
  try {
    const [phone, laptop] = devices;
    await callPage(phone.page, 'cloud', 'signIn', email, PASSWORD);
    await createPin(phone.page);
    const id = await phone.page.evaluate(async () => {
      const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
      const draft = { type: 'reminder', title: 'rapat tim', eventAt: '2026-12-16T03:00:00.000Z', durationMinutes: 60, recurrence: null };
      return (await db.saveItem(db.createItem(draft))).id;
    });
    assert.equal(await syncOnce(phone.page, phone.net), true);
    await callPage(laptop.page, 'cloud', 'signIn', email, PASSWORD);
    await unlockPin(laptop.page);

    // Both devices move the same meeting, each its own way; only the phone's edit reaches the server first.
    await edit(phone.page, id, { title: 'rapat <b>klien</b>', eventAt: '2026-12-16T07:30:00.000Z' });
    assert.equal(await syncOnce(phone.page, phone.net), true);
    await edit(laptop.page, id, { title: 'rapat tim & vendor', eventAt: '2026-12-17T02:00:00.000Z', durationMinutes: 90 });
    assert.equal(await syncOnce(laptop.page, laptop.net), false);

    const { page } = laptop;
    await page.click('#openSettings');
    await page.click('#settings-tab-account');
    await page.waitForSelector('#accountConflicts:not([hidden]) .account-conflict');
    const review = await page.$eval('#accountConflicts', (box) => ({
      heading: box.querySelector('h4').textContent,
      lead: box.querySelector('.account-conflict > p').textContent,
      mine: box.querySelector('.account-conflict-mine').textContent,
      theirs: box.querySelector('.account-conflict-theirs').textContent,
      markup: box.querySelectorAll('b').length,
    }));
    assert.deepEqual(review, {
      heading: 'Perubahan di dua perangkat',
      lead: 'Bagian yang berbeda: Waktu, Judul.',
      mine: 'Waktu: 17 Des 2026, 09.00 · Judul: rapat tim & vendor',
      theirs: 'Waktu: 16 Des 2026, 14.30 · Judul: rapat <b>klien</b>',
      markup: 0,
    });
    for (const device of devices) assert.deepEqual(device.errors.map(String), []);
  } finally {
    for (const device of devices) await device.context.close();
  }
});
