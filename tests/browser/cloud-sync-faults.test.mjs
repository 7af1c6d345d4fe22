// Two devices of one account edit, delete and re-edit items while the network
// drops requests, answers 500, times out and loses acknowledgements. A seeded
// script drives them, so a failing seed replays exactly: CLOUD_SEEDS=7,8 node --test …
// When the network heals and both devices quiesce they must show the same
// items, the server must hold them, and no edit may have vanished without a
// later edit, deletion or choice of the user that replaced it.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { callPage, cloudStage, cloudStateOf, openCloudPilvo, pushes, queueOf, shownItems, syncOnce } from '../helpers/cloud-page.mjs';

const SEEDS = (process.env.CLOUD_SEEDS ?? '1,2,3').split(',').map(Number);
const STEPS = 36;
const FIELDS = ['title', 'note', 'priority'];
// Time-outs come as gateway answers (504) rather than held requests: giving up on a held
// request means moving the page clock, which would also run the polling timers and make a
// seed's run of requests depend on real time.
const FAULTS = ['none', 'none', 'drop', 500, 504, 'lose-ack', 'lose-ack-504'];
const TARGETS = [
  pushes,
  (request, url) => url.pathname === '/rest/v1/user_records',
  () => true,
];
const PASSWORD = 'rahasia-123';

let browser;
let server;
let dev;
let api;
cloudStage((stage) => ({ browser, server, dev, api } = stage));

// mulberry32: small, seedable, the same on every machine.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const create = (page, title) => page.evaluate(async (t) => {
  const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
  return (await db.saveItem(db.createItem({ type: 'todo', title: t }))).id;
}, title);
const edit = (page, id, field, value) => page.evaluate(async ([i, f, v]) => {
  const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
  await db.mutateItem(i, (it) => ({ ...it, [f]: v, updatedAt: new Date().toISOString(), version: (it.version ?? 1) + 1 }));
}, [id, field, value]);

const CONTENT = (item) => Object.fromEntries(FIELDS.map((field) => [field, item[field] ?? null]));

for (const seed of SEEDS) {
  test(`seed ${seed}: two devices converge and no edit vanishes`, async () => {
    const rand = random(seed);
    const pick = (list) => list[Math.floor(rand() * list.length)];
    const email = `dua${seed}@contoh.id`;
    assert.equal((await api.signUp(email, PASSWORD)).status, 200);
    const devices = [await openCloudPilvo(browser, server, dev), await openCloudPilvo(browser, server, dev)];
    const log = [];
    let seq = 0;
    try {
      for (const device of devices) await callPage(device.page, 'cloud', 'signIn', email, PASSWORD);
      for (let step = 0; step < STEPS; step += 1) {
        const which = Math.floor(rand() * 2);
        const { page, net } = devices[which];
        const items = Object.values(await shownItems(page));
        const roll = rand();
        seq += 1;
        if (roll < 0.2 || items.length === 0) {
          const value = `title-${seq}`;
          const id = await create(page, value);
          log.push({ seq, type: 'edit', id, field: 'title', value });
        } else if (roll < 0.6) {
          const item = pick(items);
          const field = pick(FIELDS);
          const value = `${field}-${seq}`;
          await edit(page, item.id, field, value);
          log.push({ seq, type: 'edit', id: item.id, field, value });
        } else if (roll < 0.7) {
          const item = pick(items);
          await callPage(page, 'db', 'deleteItem', item.id);
          log.push({ seq, type: 'delete', id: item.id });
        } else {
          const fault = pick(FAULTS);
          if (fault !== 'none') net.fail(fault, pick(TARGETS), 1 + Math.floor(rand() * 2));
          await syncOnce(page, net);
          net.clear();
        }
      }

      // The network heals; each device settles what waits for its user (a seeded
      // choice) and synchronises until nothing is left to do.
      for (let round = 0; round < 8; round += 1) {
        let busy = false;
        for (const { page, net } of devices) {
          for (const conflict of await callPage(page, 'cloud', 'listConflicts')) {
            const choice = rand() < 0.5 ? 'mine' : 'theirs';
            seq += 1;
            log.push({ seq, type: 'choice', id: conflict.id });
            await callPage(page, 'cloud', 'resolveConflict', conflict.id, choice);
          }
          await syncOnce(page, net);
          if ((await queueOf(page)).length) busy = true;
        }
        if (!busy) break;
      }

      const shown = await Promise.all(devices.map(({ page }) => shownItems(page)));
      for (const [index, { page }] of devices.entries()) {
        assert.deepEqual(await queueOf(page), [], `device ${index} still has queued changes (${JSON.stringify(await cloudStateOf(page))})`);
      }
      // Both devices pull once more so each holds what the other sent last.
      for (const { page, net } of devices) assert.equal(await syncOnce(page, net), true);
      const [first, second] = await Promise.all(devices.map(({ page }) => shownItems(page)));
      void shown;
      const view = (items) => Object.fromEntries(Object.values(items).map((item) => [item.id, CONTENT(item)]));
      assert.deepEqual(view(first), view(second), 'both devices show the same items');
      const token = (await api.signIn(email, PASSWORD)).json.access_token;
      const rows = (await api.readAll(token)).json.filter((row) => !row.deleted_at);
      assert.deepEqual(view(Object.fromEntries(rows.map((row) => [row.id, { id: row.id, ...row.payload }]))), view(first), 'the server holds what the devices show');

      for (const entry of log.filter((e) => e.type === 'edit')) {
        const replaced = log.some((x) => x.seq > entry.seq && x.id === entry.id && (x.type !== 'edit' || x.field === entry.field));
        if (replaced) continue;
        assert.equal(first[entry.id]?.[entry.field], entry.value, `edit ${JSON.stringify(entry)} vanished`);
      }
      for (const device of devices) assert.deepEqual(device.errors.map(String), []);
    } finally {
      for (const device of devices) await device.context.close();
    }
  });
}
