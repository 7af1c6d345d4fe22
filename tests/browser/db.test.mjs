// The store in Chromium against the real IndexedDB: the shared scenarios once, then two pages
// of one origin writing at the same time, and the app opening a store of the earlier version.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, newPage, startServer } from '../helpers/browser.mjs';
import { at, openPilvo } from '../helpers/pilvo-page.mjs';
import { deleteStore, openDbPage, routeDbPage } from '../fixtures/db-page/serve.mjs';

let server;
let browser;

before(async () => {
  server = await startServer({ root: 'interface' });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function openPages(count) {
  const { context, page: first } = await newPage(browser, { timezoneId: 'Asia/Jakarta' });
  await routeDbPage(context, server.origin);
  const pages = [first];
  // Pages of one context share one origin's IndexedDB, like two tabs of the interface.
  while (pages.length < count) pages.push(await context.newPage());
  for (const page of pages) await openDbPage(page, server.origin);
  return pages;
}

test('the store scenarios pass against the real IndexedDB', async () => {
  const [page] = await openPages(1);
  try {
    const results = await page.evaluate(() => window.runScenarios());
    assert.ok(results.length > 0);
    assert.deepEqual(results.filter((result) => !result.ok), []);
  } finally {
    await page.context().close();
  }
});

test('two pages of one origin writing at the same time lose nothing and keep the queue in step', async () => {
  const pages = await openPages(2);
  try {
    await deleteStore(pages[0]);
    const counterId = await pages[0].evaluate(async () => {
      const db = window.pilvoDb;
      await db.configureOwner('user-a', { claimLocal: false });
      return (await db.saveItem(db.createItem({ type: 'goal', title: 'langkah', currentValue: 0 }))).id;
    });
    // Each page increments the shared counter and adds its own items, interleaved.
    await Promise.all(pages.map((page, index) => page.evaluate(async ({ id, tag }) => {
      const db = window.pilvoDb;
      await db.configureOwner('user-a', { claimLocal: false });
      for (let i = 0; i < 40; i += 1) {
        await db.mutateItem(id, (item) => ({ ...item, currentValue: item.currentValue + 1 }));
        await db.transactItems(() => ({ put: [db.createItem({ type: 'todo', title: `${tag}-${i}` })] }));
      }
    }, { id: counterId, tag: `halaman-${index}` })));

    const state = await pages[1].evaluate(async (id) => {
      const db = window.pilvoDb;
      const items = await db.listItems();
      const queue = await db.pendingChanges();
      const strip = ({ blob, ownerId, cloudRevision, syncStatus, ...rest }) => rest;
      return {
        counter: (await db.ownedItem(id)).currentValue,
        items: items.length,
        entries: queue.length,
        keysUnique: new Set(queue.map((entry) => entry.key)).size === queue.length,
        inStep: items.every((item) => {
          const entry = queue.find((candidate) => candidate.id === item.id);
          return entry && JSON.stringify(entry.payload) === JSON.stringify(strip(item));
        }),
      };
    }, counterId);
    assert.deepEqual(state, { counter: 80, items: 81, entries: 81, keysUnique: true, inStep: true });
  } finally {
    await pages[0].context().close();
  }
});

test('two accounts writing the same id at the same time: one holds it, the other is refused', async () => {
  const pages = await openPages(2);
  try {
    await deleteStore(pages[0]);
    const owners = ['user-a', 'user-b'];
    const outcomes = await Promise.all(pages.map((page, index) => page.evaluate(async (owner) => {
      const db = window.pilvoDb;
      await db.configureOwner(owner, { claimLocal: false });
      const codes = [];
      for (let i = 0; i < 20; i += 1) {
        const item = { ...db.createItem({ type: 'shoppingPlan', title: `${owner}-${i}` }), id: 'pilvo-shopping-plan' };
        codes.push(await db.saveItem(item).then(() => 'saved', (error) => error.code));
      }
      const own = await db.pendingChanges();
      return { codes: [...new Set(codes)], queued: own.map((entry) => entry.id) };
    }, owners[index])));

    const winner = outcomes.findIndex((outcome) => outcome.codes.includes('saved'));
    assert.ok(winner >= 0);
    const loser = 1 - winner;
    assert.deepEqual(outcomes[winner], { codes: ['saved'], queued: ['pilvo-shopping-plan'] });
    assert.deepEqual(outcomes[loser], { codes: ['foreign_item'], queued: [] });
    const held = await pages[winner].evaluate(() => window.pilvoDb.ownedItem('pilvo-shopping-plan'));
    assert.equal(held.ownerId, owners[winner]);
    assert.equal(held.title, `${owners[winner]}-19`);
    assert.equal(await pages[loser].evaluate(() => window.pilvoDb.ownedItem('pilvo-shopping-plan')), null);
  } finally {
    await pages[0].context().close();
  }
});

// What the store of version 2 created, with an anonymous schedule, an account's record and
// that account's queue entry in it: run before the page's own scripts, so the app's first
// open finds it. Later loads find a newer database and leave it alone.
function storeOfVersionTwo() {
  const request = indexedDB.open('pilvo-local', 2);
  request.onupgradeneeded = () => {
    const db = request.result;
    const items = db.createObjectStore('items', { keyPath: 'id' });
    items.createIndex('kind', 'kind');
    items.createIndex('createdAt', 'createdAt');
    items.createIndex('ownerId', 'ownerId');
    const queue = db.createObjectStore('syncQueue', { keyPath: 'key' });
    const made = '2026-12-01T00:00:00.000Z';
    items.put({ id: 'rapat', kind: 'reminder', type: 'reminder', title: 'Rapat anggaran', eventAt: '2026-12-16T03:00:00.000Z', durationMinutes: 60, recurrence: null, createdAt: made, updatedAt: made, version: 1, syncStatus: 'local', notified: false, ownerId: null });
    items.put({ id: 'kos', kind: 'reminder', type: 'reminder', title: 'Bayar kos', eventAt: '2026-10-18T02:00:00.000Z', durationMinutes: 30, recurrence: { type: 'monthly', day: 18 }, createdAt: made, updatedAt: made, version: 1, syncStatus: 'local', notified: false, ownerId: null });
    items.put({ id: 'milik-akun', kind: 'todo', type: 'todo', title: 'cuci', createdAt: made, ownerId: 'user-a', syncStatus: 'pending' });
    queue.put({ key: 'user-a:milik-akun', ownerId: 'user-a', id: 'milik-akun', operationId: 'op-1', kind: 'todo', payload: { id: 'milik-akun' }, expectedRevision: 0, deletedAt: null, queuedAt: made, hasLocalFile: false });
  };
  request.onsuccess = () => request.result.close();
  request.onerror = (event) => event.preventDefault();
}

test('the app opens a version 2 store with every record and queue entry, and checks clashes through the new indexes', async () => {
  const { context, page, errors } = await openPilvo(browser, server, { now: at('2026-12-16 08:00'), initScript: storeOfVersionTwo });
  try {
    const seen = await page.evaluate(async () => {
      const [db, { saveNewItem }] = await Promise.all([import('/db.js'), import('/new-item.js')]);
      const refusal = (eventAt) => saveNewItem({ type: 'reminder', title: 'baru', eventAt, durationMinutes: 30, recurrence: null })
        .then(() => null, (error) => error.code);
      // 10:30 WIB runs into the stored meeting; 09:10 WIB on the 18th into the monthly rent.
      const clashes = [await refusal('2026-12-16T03:30:00.000Z'), await refusal('2026-12-18T02:10:00.000Z')];
      const raw = await new Promise((resolve) => {
        const request = indexedDB.open('pilvo-local');
        request.onsuccess = () => {
          const conn = request.result;
          const tx = conn.transaction(['items', 'syncQueue']);
          const queue = tx.objectStore('syncQueue').getAll();
          const store = tx.objectStore('items');
          const indexes = [...store.indexNames].sort();
          const items = store.getAllKeys();
          tx.oncomplete = () => {
            resolve({ version: conn.version, indexes, items: items.result, queue: queue.result.map((entry) => entry.key) });
            conn.close();
          };
        };
      });
      return { clashes, listed: (await db.listItems()).map((item) => item.id).sort(), raw };
    });
    assert.deepEqual(seen.clashes, ['schedule_conflict', 'schedule_conflict']);
    assert.deepEqual(seen.listed, ['kos', 'rapat']);
    assert.equal(seen.raw.version, 3);
    assert.deepEqual(seen.raw.indexes, ['createdAt', 'kind', 'kindEventAt', 'kindRecurrence', 'ownerId']);
    assert.deepEqual(seen.raw.items, ['kos', 'milik-akun', 'rapat']);
    assert.deepEqual(seen.raw.queue, ['user-a:milik-akun']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
