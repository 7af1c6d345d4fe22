// The store in Chromium against the real IndexedDB: the shared scenarios once, then two pages
// of one origin writing at the same time.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, newPage, startServer } from '../helpers/browser.mjs';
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
