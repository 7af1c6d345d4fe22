// The pull in Chromium against `pilvo cloud-dev`: between full reads a page reads
// only the records changed since its cursor. What it shows must be what a full
// read gives; a back end without change numbers is read in full; windows of one
// account see each other's changes within a tick.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  ACCOUNT_PASSWORD as PASSWORD, accountMaker, addItem, callPage, cloudStage, devicesOn, editItem, queueOf, shownItems, syncOnce,
} from '../helpers/cloud-page.mjs';

let api;

const stage = cloudStage((ready) => ({ api } = ready));
const newAccount = accountMaker(stage);
const NOW = Date.parse('2026-12-16T03:00:00.000Z');

// The newest change number, read before every row is.
const isLatestRead = (r) => r.path.startsWith('/rest/v1/user_records?select=change_seq&');
const isRecordRead = (r) => r.method === 'GET' && r.path.startsWith('/rest/v1/user_records?select=') && !isLatestRead(r);
const isChangeRead = (r) => isRecordRead(r) && /change_seq=gt\.\d+/.test(r.path);
const isFullRead = (r) => isRecordRead(r) && /order=id\.asc/.test(r.path);

const withDevices = devicesOn(stage, { now: NOW });

// Records written by a device that is not a page (another phone), straight through the API.
async function otherDevice(email) {
  const token = (await api.signIn(email, PASSWORD)).json.access_token;
  const revisions = new Map();
  return {
    async put(id, fields, { deleted = false } = {}) {
      const answer = await api.apply(token, {
        id, operationId: crypto.randomUUID(), kind: 'todo', payload: { id, kind: 'todo', type: 'todo', ...fields },
        expectedRevision: revisions.get(id) ?? 0, deletedAt: deleted ? new Date(NOW).toISOString() : null,
      });
      assert.equal(answer.status, 200, answer.text);
      revisions.set(id, answer.json.revision);
    },
    learn(rows) {
      for (const row of Object.values(rows)) revisions.set(row.id, row.cloudRevision);
    },
  };
}

// What a page holds for the account: the items with their revisions, the store's bookkeeping
// of sync state aside.
async function held(page) {
  const items = await callPage(page, 'db', 'listItems');
  return Object.fromEntries(items.map(({ syncStatus, ...item }) => [item.id, item]));
}

// Records `pilvo:cloud` states in the page, newest last.
// Starts a fresh log of the page's cloud states; the listener is added once per page.
const watchStates = (page) => page.evaluate(() => {
  const watched = Array.isArray(window.cloudStates);
  window.cloudStates = [];
  if (watched) return;
  window.addEventListener('pilvo:cloud', (event) => window.cloudStates.push({ state: event.detail.state, changed: event.detail.changed ?? 0 }));
});
const statesOf = (page) => page.evaluate(() => window.cloudStates.splice(0));

describe('a quiet tick', () => {
  test('reads only what changed since the cursor, in one request; edits and deletions from elsewhere arrive', () => withDevices(1, async ({ page, net }) => {
    const account = await newAccount();
    const phone = await otherDevice(account.email);
    const ids = Array.from({ length: 40 }, () => crypto.randomUUID());
    for (const [i, id] of ids.entries()) await phone.put(id, { title: `tugas ${i}` });
    await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
    assert.equal(Object.keys(await shownItems(page)).length, 40);
    assert.ok(net.requests.some(isFullRead), 'the first synchronisation reads every row');

    for (let tick = 0; tick < 2; tick += 1) {
      const before = net.requests.length;
      assert.equal(await syncOnce(page, net, { quiet: true }), true);
      const made = net.requests.slice(before);
      assert.equal(made.length, 1, JSON.stringify(made));
      assert.ok(isChangeRead(made[0]), made[0].path);
    }

    await phone.put(ids[3], { title: 'diubah di ponsel' });
    await phone.put(ids[7], { title: 'tugas 7' }, { deleted: true });
    await phone.put('7c1f0b5e-0000-4000-8000-000000000001', { title: 'baru dari ponsel' });
    const before = net.requests.length;
    await watchStates(page);
    assert.equal(await syncOnce(page, net, { quiet: true }), true);
    assert.deepEqual(net.requests.slice(before).map(isChangeRead), [true]);
    const shown = await shownItems(page);
    assert.equal(shown[ids[3]].title, 'diubah di ponsel');
    assert.equal(shown[ids[7]], undefined);
    assert.equal(shown['7c1f0b5e-0000-4000-8000-000000000001'].title, 'baru dari ponsel');
    assert.deepEqual((await statesOf(page)).filter((s) => s.state === 'updated'), [{ state: 'updated', changed: 3 }]);
  }));

  test('coming back online, and every five minutes, the pull reads every row again', () => withDevices(1, async ({ page, net }) => {
    const account = await newAccount();
    await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
    const reads = async () => {
      const before = net.requests.length;
      assert.equal(await syncOnce(page, net, { quiet: true }), true);
      return net.requests.slice(before).filter(isRecordRead).map((r) => (isFullRead(r) ? 'full' : isChangeRead(r) ? 'changes' : r.path));
    };
    assert.deepEqual(await reads(), ['changes']);
    await page.evaluate(() => window.dispatchEvent(new Event('online')));
    assert.deepEqual(await reads(), ['full'], 'on resuming');
    assert.deepEqual(await reads(), ['changes']);
    await page.clock.setSystemTime(NOW + 5 * 60_000 + 1000);
    assert.deepEqual(await reads(), ['full'], 'after five minutes');
    assert.deepEqual(await reads(), ['changes']);
  }));
});

describe('the changes agree with a full read', () => {
  test('after edits, field merges, a clash, deletions and records from elsewhere, a full read changes nothing', () => withDevices(2, async (laptop, phone) => {
    const account = await newAccount();
    const tablet = await otherDevice(account.email);
    for (const device of [laptop, phone]) await callPage(device.page, 'cloud', 'signIn', account.email, PASSWORD);
    const merged = await addItem(laptop.page, { title: 'rapat', note: 'ruang 2', priority: 'sedang' });
    const clashed = await addItem(laptop.page, { title: 'laporan' });
    const deletedHere = await addItem(laptop.page, { title: 'hapus di laptop' });
    const deletedThere = await addItem(laptop.page, { title: 'hapus di tablet' });
    assert.equal(await syncOnce(laptop.page, laptop.net), true);
    assert.equal(await syncOnce(phone.page, phone.net, { quiet: true }), true);
    tablet.learn(await held(phone.page));

    // Different fields of one record on two devices merge; the same field clashes.
    await editItem(laptop.page, merged, { note: 'ruang 5' });
    await editItem(phone.page, merged, { priority: 'tinggi' });
    await editItem(laptop.page, clashed, { title: 'laporan bulanan' });
    await editItem(phone.page, clashed, { title: 'laporan tahunan' });
    await callPage(laptop.page, 'db', 'deleteItem', deletedHere);
    await tablet.put(deletedThere, { title: 'hapus di tablet' }, { deleted: true });
    await tablet.put('7c1f0b5e-0000-4000-8000-000000000002', { title: 'dari tablet' });
    assert.equal(await syncOnce(laptop.page, laptop.net, { quiet: true }), true);
    assert.equal(await syncOnce(phone.page, phone.net, { quiet: true }), false, 'the clash waits for the user');
    const [conflict] = await callPage(phone.page, 'cloud', 'listConflicts');
    assert.equal(conflict.id, clashed);
    await callPage(phone.page, 'cloud', 'resolveConflict', clashed, 'mine');
    for (let round = 0; round < 2; round += 1) {
      for (const device of [phone, laptop]) assert.equal(await syncOnce(device.page, device.net, { quiet: true }), true);
    }
    for (const device of [laptop, phone]) assert.deepEqual(await queueOf(device.page), []);

    const expected = {
      [merged]: { title: 'rapat', note: 'ruang 5', priority: 'tinggi' },
      [clashed]: { title: 'laporan tahunan' },
      '7c1f0b5e-0000-4000-8000-000000000002': { title: 'dari tablet' },
    };
    for (const device of [laptop, phone]) {
      const incremental = await held(device.page);
      for (const [id, fields] of Object.entries(expected)) {
        for (const [field, value] of Object.entries(fields)) assert.equal(incremental[id]?.[field], value, `${id} ${field}`);
      }
      assert.equal(incremental[deletedHere], undefined);
      assert.equal(incremental[deletedThere], undefined);
      await watchStates(device.page);
      await callPage(device.page, 'cloud-sync', 'requestFullRead');
      const before = device.net.requests.length;
      assert.equal(await syncOnce(device.page, device.net, { quiet: true }), true);
      assert.ok(device.net.requests.slice(before).some(isFullRead));
      assert.deepEqual(await held(device.page), incremental, 'a full read finds nothing to change');
      assert.deepEqual((await statesOf(device.page)).filter((s) => s.state === 'updated'), []);
    }
    assert.deepEqual(await held(laptop.page), await held(phone.page));
  }));
});

describe('a back end without change numbers', () => {
  test('is read in full on every pull, and synchronises as before', () => withDevices(1, async ({ page, net }) => {
    const account = await newAccount();
    const phone = await otherDevice(account.email);
    // The answer of a REST layer whose table has no such column.
    net.fail({ status: 400, body: { code: '42703', details: null, hint: null, message: 'column user_records.change_seq does not exist' } },
      (request, url) => url.search.includes('change_seq'), 1000);
    await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
    const id = await addItem(page, { title: 'dari laptop' });
    assert.equal(await syncOnce(page, net), true);
    await phone.put('7c1f0b5e-0000-4000-8000-000000000003', { title: 'dari ponsel' });
    const before = net.requests.length;
    assert.equal(await syncOnce(page, net, { quiet: true }), true);
    const made = net.requests.slice(before);
    assert.deepEqual(made.filter(isRecordRead).map(isFullRead), [true]);
    assert.equal(net.count(/change_seq/), 1, 'asked once, then never again on this page');
    const shown = await shownItems(page);
    assert.equal(shown[id].title, 'dari laptop');
    assert.equal(shown['7c1f0b5e-0000-4000-8000-000000000003'].title, 'dari ponsel');
    assert.deepEqual(await queueOf(page), []);
  }));
});

describe('two windows of one account', () => {
  test('a change one window saves or pulls shows in the other within one tick', () => withDevices(1, async ({ context, page, net }) => {
    const account = await newAccount();
    const phone = await otherDevice(account.email);
    await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
    // The second window of the same browser profile: the same store and the same session.
    const second = await context.newPage();
    await second.goto(page.url());
    await second.waitForFunction(() => window.__PILVO_APP_READY === true);
    assert.equal(await syncOnce(second, net, { quiet: true }), true);

    const cases = [
      ['saved in the first window', async () => {
        const id = await addItem(page, { title: 'dari jendela pertama' });
        assert.equal(await syncOnce(page, net), true);
        return [id, 'dari jendela pertama'];
      }],
      ['pulled by the first window from another device', async () => {
        await phone.put('7c1f0b5e-0000-4000-8000-000000000004', { title: 'dari ponsel' });
        assert.equal(await syncOnce(page, net, { quiet: true }), true);
        return ['7c1f0b5e-0000-4000-8000-000000000004', 'dari ponsel'];
      }],
    ];
    for (const [name, change] of cases) {
      await watchStates(second);
      const [id, title] = await change();
      assert.equal(await syncOnce(second, net, { quiet: true }), true, name);
      const updated = (await statesOf(second)).filter((s) => s.state === 'updated');
      assert.equal(updated.length, 1, `${name}: the second window re-reads its items`);
      assert.ok(updated[0].changed >= 1, name);
      assert.equal((await shownItems(second))[id]?.title, title, name);
    }
  }));
});
